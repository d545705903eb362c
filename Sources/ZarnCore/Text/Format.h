// Locale-independent number printing: the output never depends on the user's locale
// ("0.4200", never "0,4200").
#pragma once

#include <cstdint>
#include <string>

namespace zarn::format {

// As printf("%.<decimals>f"), in the C locale.
std::string fixed(double value, int decimals);
// Shortest text that reads back to the same double, as C++ to_chars gives it.
std::string shortest(double value);
std::string integer(std::int64_t value);
std::string unsignedInteger(std::uint64_t value);

} // namespace zarn::format
