#include "Platform/Compression.h"

#include "Platform/Lzfse.h"

namespace platform {

Compression::~Compression() = default;

namespace {

class LzfseCompression final : public Compression {
public:
  std::vector<std::uint8_t> compress(std::span<const std::uint8_t> input) const override {
    return lzfseEncode(input);
  }
  std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> input,
                                       std::size_t maxOutput) const override {
    return lzfseDecode(input, maxOutput);
  }
};

} // namespace

const Compression& lzfse() {
  static const LzfseCompression codec;
  return codec;
}

} // namespace platform
