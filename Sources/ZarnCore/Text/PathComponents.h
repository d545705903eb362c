// Path components as the platform's path rules give them, which the application's paths follow:
// trailing "/" are ignored, "/" alone stays "/", the empty path has the empty component.
// std::filesystem answers differently ("/usr/bin/" has the empty filename there). Nothing throws.
#pragma once

#include <string_view>

namespace zarn::path {

// "/usr/local/bin/tool" → "tool", "/usr/local/bin/" → "bin", "/" → "/", "tool" → "tool", "" → "".
std::string_view lastPathComponent(std::string_view path) noexcept;

} // namespace zarn::path
