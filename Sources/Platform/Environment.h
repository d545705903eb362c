// Read access to the process environment, behind an interface so tests can pin the variables the
// core looks at (VELLOQUIN_DB, XDG_DATA_HOME, HOME).
#pragma once

#include <map>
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

// A fixed set of variables for tests.
class FakeEnvironment final : public Environment {
public:
  FakeEnvironment() = default;
  FakeEnvironment(std::initializer_list<std::pair<const std::string, std::string>> values)
      : values_(values) {}
  std::optional<std::string> get(std::string_view name) const override {
    auto it = values_.find(std::string(name));
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void set(const std::string& name, std::string value) { values_[name] = std::move(value); }

private:
  std::map<std::string, std::string> values_;
};

} // namespace platform
