// The login item of tests: a switch, and a failure the test can arrange (every change then fails
// with that reason and changes nothing, until the test clears it).
#pragma once

#include "Platform/Desktop/LoginItem.h"

namespace platform::desktop {

class SimulatedLoginItem final : public LoginItem {
public:
  bool isEnabled() const override { return enabled_; }
  std::optional<std::string> enable() override { return change(true); }
  std::optional<std::string> disable() override { return change(false); }

  void setEnabled(bool enabled) { enabled_ = enabled; }
  void failWith(std::optional<std::string> reason) { failure_ = std::move(reason); }

private:
  std::optional<std::string> change(bool enabled) {
    if (failure_) return failure_;
    enabled_ = enabled;
    return std::nullopt;
  }

  bool enabled_ = false;
  std::optional<std::string> failure_;
};

} // namespace platform::desktop
