// ISO 8601 date-times come from outside files (a packaged model's header, the learned weights):
// any text must read without a crash, a date that reads is whole seconds and formats to a text
// that reads back to it (the same text for a UTC one), and formatting any number gives a text
// that reads.
#include "Platform/Iso8601.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (std::optional<double> seconds = platform::parseISO8601(text)) {
    if (*seconds != std::floor(*seconds)) __builtin_trap();
    const std::string formatted = platform::formatISO8601(*seconds);
    if (platform::parseISO8601(formatted) != seconds) __builtin_trap();
    if (text.size() == 20 && text[10] == 'T' && text[19] == 'Z' && formatted != text) __builtin_trap();
  }
  if (size >= 8) {
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    if (!platform::parseISO8601(platform::formatISO8601(value))) __builtin_trap();
  }
  return 0;
}
