#include "Platform/Compression.h"

#include "Lzfse/Lzfse.h"

namespace platform {

Compression::~Compression() = default;

namespace {

class LzfseCompression final : public Compression {
public:
  std::vector<std::uint8_t> compress(std::span<const std::uint8_t> input) const override {
    return lzfse::encode(input);
  }
  std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> input,
                                       std::size_t maxOutput) const override {
    try {
      return lzfse::decode(input, maxOutput);
    } catch (const lzfse::Error& e) {
      throw CompressionError(e.what());
    }
  }
};

} // namespace

const Compression& lzfse() {
  static const LzfseCompression codec;
  return codec;
}

} // namespace platform
