// Encodes arbitrary bytes and decodes them again: the result must be the input.
#include "Lzfse/Lzfse.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto encoded = lzfse::encode(std::span(data, size));
  const auto decoded = lzfse::decode(encoded);
  if (decoded.size() != size || (size != 0 && std::memcmp(decoded.data(), data, size) != 0)) __builtin_trap();
  return 0;
}
