// The application's identity, shared by the application and the command-line tool: its bundle
// identifier also names the user-defaults suite that holds the application's settings, which the
// tool reads.
#pragma once

#include <string_view>

namespace platform {

inline constexpr std::string_view kApplicationBundleIdentifier = "org.velloquin.Velloquin";

} // namespace platform
