// Secure input on an X11 session, from everything that can tell: a password field with the focus
// (AT-SPI), and another client's keyboard grab (KeyboardGrabWatch), which is read at each word
// boundary and at every poll. The owner is the application of the password field, or for a
// grab the application of the window in front (the prompt that took it, as a rule).
//
// poll() also finds the accessibility bus again (AtSpiAccessibility::reconnect) and says when
// password fields cannot be seen: no accessibility bus, or an application in front that is not
// on it (a toolkit without its bridge, plain Xlib programs). Main loop's thread only.
#pragma once

#include "Platform/Desktop/AtSpi/AccessibilityBusLocator.h"
#include "Platform/Desktop/AtSpi/AtSpiAccessibility.h"
#include "Platform/Desktop/SecureInput.h"
#include "Platform/Desktop/X11/ActiveWindow.h"
#include "Platform/Desktop/X11/KeyboardGrabWatch.h"

#include <functional>
#include <optional>
#include <string>

namespace platform::x11 {

// The root window's AT_SPI_BUS, where the bus launcher leaves the accessibility bus's address.
std::optional<std::string> rootBusProperty(Connection& connection);

class X11SecureInput final : public desktop::SecureInput {
public:
  // `frontmostName`: the display name of the application in front, none when unknown. `bus`
  // finds the accessibility bus (its root-window way is filled in here when empty).
  // The grab watch's connection goes on the main loop of `context`.
  X11SecureInput(Connection& connection, GMainContext* context, atspi::AtSpiAccessibility& accessibility,
                 std::function<std::optional<std::string>()> frontmostName,
                 atspi::AccessibilityBusLocator bus);

  bool isSecureInputOn() const override;
  std::optional<std::string> secureInputOwner() const override;
  void lookAtBoundary() override;
  void poll() override;
  Gap gap() const override { return gap_; }

private:
  KeyboardGrabWatch grabs_;
  atspi::AtSpiAccessibility& accessibility_;
  ActiveWindow active_;
  std::function<std::optional<std::string>()> frontmostName_;
  atspi::AccessibilityBusLocator bus_;
  bool grabbed_ = false;
  Gap gap_ = Gap::none;
};

} // namespace platform::x11
