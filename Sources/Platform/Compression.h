// The compression seam of the platform layer: the core compresses and decompresses whole buffers
// through `Compression`, so tests can substitute a fake. `lzfse()` is the real codec.
// decompress() takes one whole stream: it throws CompressionError on a damaged stream, on bytes
// after the stream's end marker, or when the output would pass the cap; callers treat every such
// failure as one error kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace platform {

// Largest output a decompression may produce unless the caller asks for another cap.
inline constexpr std::size_t kDefaultMaxOutput = std::size_t{1} << 30; // the codec's own default too

class CompressionError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class Compression {
public:
  virtual ~Compression();
  virtual std::vector<std::uint8_t> compress(std::span<const std::uint8_t> input) const = 0;
  virtual std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> input,
                                               std::size_t maxOutput = kDefaultMaxOutput) const = 0;
};

// The process-wide LZFSE codec (stateless, safe from any thread).
const Compression& lzfse();

} // namespace platform
