#include "Platform/Environment.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> ProcessEnvironment::get(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

const ProcessEnvironment& ProcessEnvironment::shared() {
  static const ProcessEnvironment instance;
  return instance;
}

} // namespace platform
