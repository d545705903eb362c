// Read access to the process environment, behind an interface so tests can pin the variables the
// core looks at (VELLOQUIN_DB, XDG_DATA_HOME, HOME).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Environment {
public:
  virtual ~Environment() = default;
  // The variable's value, or none when it is not set (set to the empty text is a value).
  virtual std::optional<std::string> get(std::string_view name) const = 0;
};

// The environment of this process.
class ProcessEnvironment final : public Environment {
public:
  std::optional<std::string> get(std::string_view name) const override;
  static const ProcessEnvironment& shared();
};

} // namespace platform
