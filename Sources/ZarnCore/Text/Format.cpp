#include "Text/Format.h"

#include <charconv>
#include <cmath>

namespace zarn::format {

std::string fixed(double value, int decimals) {
  char buffer[512];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return std::isnan(value) ? "nan" : "inf";
  return std::string(buffer, result.ptr);
}

std::string shortest(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string integer(std::int64_t value) { return std::to_string(value); }

std::string unsignedInteger(std::uint64_t value) { return std::to_string(value); }

} // namespace zarn::format
