// What the model file fuzz targets share: an abort on a broken expectation, and the real codec
// with a smaller cap so that one input stays inside the fuzzer's memory limit.
#pragma once

#include "Platform/Compression.h"

#include <algorithm>
#include <cstdlib>

namespace fuzzing {

inline void check(bool condition) {
  if (!condition) std::abort();
}

class CappedLzfse final : public platform::Compression {
public:
  std::vector<std::uint8_t> compress(std::span<const std::uint8_t> input) const override {
    return platform::lzfse().compress(input);
  }
  std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> input, std::size_t cap) const override {
    return platform::lzfse().decompress(input, std::min<std::size_t>(cap, 32u << 20));
  }
};

} // namespace fuzzing
