// Desktop files are outside files: any bytes must parse without a crash, a name found must be
// non-empty UTF-8 no longer than the text it came from, and so must any value be no longer (the
// keys an autostart entry is read for).
#include "Platform/Desktop/ApplicationIdentity.h"
#include "Platform/Desktop/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> name = platform::desktop::DesktopEntries::parseName(text);
  if (name && (name->empty() || name->size() > size || !platform::desktop::utf8::isValid(*name))) __builtin_trap();
  for (std::string_view key : {"Hidden", "X-GNOME-Autostart-enabled", "Exec"})
    if (auto value = platform::desktop::DesktopEntries::parseValue(text, key); value && value->size() > size)
      __builtin_trap();
  // The decoder takes any bytes too, and every scalar is one.
  for (char32_t c : platform::desktop::utf8::decode(text))
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) __builtin_trap();
  return 0;
}
