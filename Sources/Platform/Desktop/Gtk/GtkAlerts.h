// Alerts as GTK message dialogs: the message in bold, the informative text under it, and one
// button ("OK") that closes it. The dialog does not hold up the main loop (the keyboard is served
// while it is shown). Each alert also goes to `fallback` (a line on standard error), which is all
// there is when GTK cannot open the display. Main loop's thread only; nothing throws.
#pragma once

#include "Platform/Desktop/Alerts.h"

namespace platform::gtk {

class GtkAlerts final : public desktop::Alerts {
public:
  explicit GtkAlerts(desktop::Alerts& fallback) : fallback_(fallback) {}
  void show(const std::string& message, const std::string& informative) override;

private:
  desktop::Alerts& fallback_;
};

} // namespace platform::gtk
