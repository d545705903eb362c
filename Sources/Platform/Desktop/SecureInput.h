// Secure keyboard input: on while the user types where no other program may watch, such as a
// password field (on Linux: while the focused accessible object is a password text) or a prompt
// that grabs the keyboard. The engine does nothing by itself then. Main loop's thread only.
#pragma once

#include <optional>
#include <string>

namespace platform::desktop {

class SecureInput {
public:
  virtual ~SecureInput() = default;

  virtual bool isSecureInputOn() const = 0;
  // Who holds it, for display; none when it is off or the holder cannot be named.
  virtual std::optional<std::string> secureInputOwner() const = 0;
};

} // namespace platform::desktop
