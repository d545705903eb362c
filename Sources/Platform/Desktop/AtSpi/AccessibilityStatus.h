// Asks the toolkits to export their widgets to the accessibility bus, as an assistive technology
// does: the session bus's org.a11y.Bus object has the property org.a11y.Status.IsEnabled, which
// Qt, Chromium/Electron and Firefox read before they show their windows (and their password
// fields) on the bus; GTK exports them anyway. Setting it also starts the accessibility bus when
// it is not running yet. At destruction it goes back to false, only when this object set it.
//
// Without a session bus, or without the accessibility bus service, it does nothing. Every call
// waits at most `timeout`. Nothing throws.
#pragma once

#include <chrono>
#include <optional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace platform::atspi {

class AccessibilityStatus {
public:
  // `sessionBus`: the session bus's address (DBUS_SESSION_BUS_ADDRESS); empty: none.
  explicit AccessibilityStatus(const std::string& sessionBus,
                               std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
  ~AccessibilityStatus();
  AccessibilityStatus(const AccessibilityStatus&) = delete;
  AccessibilityStatus& operator=(const AccessibilityStatus&) = delete;

  // Whether this object turned IsEnabled on (and so turns it off again).
  bool setByUs() const { return setByUs_; }
  // The accessibility bus's address as org.a11y.Bus gives it; none without a session bus or an
  // answer.
  std::optional<std::string> busAddress() const;

  // A new connection to the session bus at `address`; null when it cannot be made.
  static GDBusConnection* connectSessionBus(const std::string& address);
  // The property as the session bus says it now; none without an answer.
  static std::optional<bool> isEnabled(GDBusConnection* session, std::chrono::milliseconds timeout);
  static bool setEnabled(GDBusConnection* session, bool enabled, std::chrono::milliseconds timeout);

private:
  GDBusConnection* session_ = nullptr;
  std::chrono::milliseconds timeout_;
  bool setByUs_ = false;
};

} // namespace platform::atspi
