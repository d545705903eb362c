#include "Text/PathComponents.h"

namespace zarn::path {

std::string_view lastPathComponent(std::string_view path) noexcept {
  std::size_t end = path.find_last_not_of('/');
  if (end == std::string_view::npos) return path.empty() ? path : path.substr(0, 1); // "" or "/"
  std::string_view trimmed = path.substr(0, end + 1);
  std::size_t slash = trimmed.rfind('/');
  return slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
}

} // namespace zarn::path
