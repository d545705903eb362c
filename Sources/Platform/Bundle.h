// The application's own read-only resources. On this platform an installed program lives in
// <prefix>/bin and its resources in <prefix>/share/velloquin, so the resource folder is
// share/velloquin beside the folder that holds the executable.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// This process's executable (through /proc/self/exe); none when the system does not say.
std::optional<std::filesystem::path> executablePath();
// The resource folder that belongs to an executable at `executable`.
std::filesystem::path resourceDirectory(const std::filesystem::path& executable);
// The resource folder of this process; none when its executable is unknown.
std::optional<std::filesystem::path> resourceDirectory();

} // namespace platform
