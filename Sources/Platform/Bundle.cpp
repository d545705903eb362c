#include "Platform/Bundle.h"

#include <system_error>

namespace platform {

std::optional<std::filesystem::path> executablePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

std::filesystem::path resourceDirectory(const std::filesystem::path& executable) {
  return executable.parent_path().parent_path() / "share" / "velloquin";
}

std::optional<std::filesystem::path> resourceDirectory() {
  std::optional<std::filesystem::path> executable = executablePath();
  if (!executable) return std::nullopt;
  return resourceDirectory(*executable);
}

} // namespace platform
