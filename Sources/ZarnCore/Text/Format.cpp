#include "Text/Format.h"

#include <charconv>

namespace zarn::format {

std::string fixed(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  // Room for the 309 integer digits of the largest double, the sign, the point and the decimals.
  std::string out(static_cast<std::size_t>(decimals) + 320, '\0');
  auto result = std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed, decimals);
  out.resize(result.ec == std::errc() ? static_cast<std::size_t>(result.ptr - out.data()) : 0);
  return out;
}

std::string shortest(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string integer(std::int64_t value) { return std::to_string(value); }

std::string unsignedInteger(std::uint64_t value) { return std::to_string(value); }

} // namespace zarn::format
