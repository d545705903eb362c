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
    std::size_t consumed = 0;
    std::vector<std::uint8_t> output;
    try {
      output = lzfse::decode(input, maxOutput, consumed);
    } catch (const lzfse::Error& e) {
      throw CompressionError(e.what());
    }
    // Whatever follows the end marker is no part of the data: a damaged or padded file.
    if (consumed != input.size()) throw CompressionError("bytes after the end of the stream");
    return output;
  }
};

} // namespace

const Compression& lzfse() {
  static const LzfseCompression codec;
  return codec;
}

} // namespace platform
