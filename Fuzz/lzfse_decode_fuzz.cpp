// Decodes arbitrary bytes with a small output cap: only CompressionError may come out, and the
// sanitizers watch every read and write.
#include "Platform/Lzfse.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto out = platform::lzfseDecode(std::span(data, size), 16u << 20);
    if (out.size() > (16u << 20)) __builtin_trap();
  } catch (const platform::CompressionError&) {
  }
  return 0;
}
