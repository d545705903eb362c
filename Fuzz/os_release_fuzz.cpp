// /etc/os-release is an outside file: any bytes must give a name without a crash, one line of
// text (no control character) and never empty.
#include "VelloquinApp/SystemDescription.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name =
      velloquin::SystemDescription::prettyName(std::string_view(reinterpret_cast<const char*>(data), size));
  if (name.empty()) __builtin_trap();
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();
  return 0;
}
