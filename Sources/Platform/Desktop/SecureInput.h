// Secure keyboard input: on while the user types where no other program may watch, such as a
// password field (on Linux: while the focused accessible object is a password text) or a prompt
// that grabs the keyboard. The engine does nothing by itself then. Main loop's thread only.
//
// Some of it is found only by looking (another client's keyboard grab on X11): lookAtBoundary()
// looks with what is cheap enough for the key path, poll() also with what is not (finding the
// accessibility bus again). isSecureInputOn() answers from what was last seen.
#pragma once

#include <optional>
#include <string>

namespace platform::desktop {

class SecureInput {
public:
  // Why password fields may go unseen.
  enum class Gap {
    none,
    noAccessibilityBus,   // nobody tells which object has the focus
    accessibilityBusLost, // the bus went away or was replaced: found again at the next start
    frontmostNotOnBus,  // the application in front does not export its widgets
  };

  virtual ~SecureInput() = default;

  virtual bool isSecureInputOn() const = 0;
  // Who holds it, for display; none when it is off or the holder cannot be named.
  virtual std::optional<std::string> secureInputOwner() const = 0;

  // At a word's start and end, inside the key path: a round trip at most.
  virtual void lookAtBoundary() {}
  // Every few seconds, off the key path.
  virtual void poll() {}
  // As of the last poll().
  virtual Gap gap() const { return Gap::none; }
};

} // namespace platform::desktop
