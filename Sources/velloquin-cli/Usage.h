// The usage text the tool prints when no command matches: 29 lines, UTF-8, without a line break
// after the last line (printing it adds one).
#pragma once

#include <string_view>

namespace cli {

extern const std::string_view usage;

} // namespace cli
