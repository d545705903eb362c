// The alerts of tests: each one shown, as "<message>\n<informative>", in order.
#pragma once

#include "Platform/Desktop/Alerts.h"

#include <string>
#include <vector>

namespace platform::desktop {

class SimulatedAlerts final : public Alerts {
public:
  void show(const std::string& message, const std::string& informative) override {
    shown_.push_back(message + "\n" + informative);
  }
  const std::vector<std::string>& shown() const { return shown_; }

private:
  std::vector<std::string> shown_;
};

} // namespace platform::desktop
