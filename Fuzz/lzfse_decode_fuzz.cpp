// Decodes arbitrary bytes with a small output cap: only lzfse::Error may come out, and the
// sanitizers watch every read and write.
#include "Lzfse/Lzfse.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto out = lzfse::decode(std::span(data, size), 16u << 20);
    if (out.size() > (16u << 20)) __builtin_trap();
  } catch (const lzfse::Error&) {
  }
  return 0;
}
