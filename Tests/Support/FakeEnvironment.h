// A fixed set of environment variables for tests.
#pragma once

#include "Platform/Environment.h"

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace testing_support {

class FakeEnvironment final : public platform::Environment {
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

} // namespace testing_support
