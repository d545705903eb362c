// Alerts as lines on a stream (standard error), for desktops without a dialog of our own:
// "velloquin: <message>: <informative>", line breaks of the informative text as spaces.
#pragma once

#include "Platform/Desktop/Alerts.h"

#include <ostream>

namespace velloquin {

class StreamAlerts final : public platform::desktop::Alerts {
public:
  explicit StreamAlerts(std::ostream& out) : out_(out) {}
  void show(const std::string& message, const std::string& informative) override {
    std::string text = informative;
    for (char& c : text)
      if (c == '\n') c = ' ';
    out_ << "velloquin: " << message << ": " << text << '\n' << std::flush;
  }

private:
  std::ostream& out_;
};

} // namespace velloquin
