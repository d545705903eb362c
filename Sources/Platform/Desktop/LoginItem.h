// Whether the application starts when the user logs in, and switching that on and off (on Linux
// an XDG autostart entry, AutostartLoginItem.h). A failed change leaves things as they were and
// says why in one line, for the alert the menu shows. Main loop's thread only; nothing throws.
#pragma once

#include <optional>
#include <string>

namespace platform::desktop {

class LoginItem {
public:
  virtual ~LoginItem() = default;

  virtual bool isEnabled() const = 0;
  // None on success, else the reason it failed.
  [[nodiscard]] virtual std::optional<std::string> enable() = 0;
  [[nodiscard]] virtual std::optional<std::string> disable() = 0;
};

} // namespace platform::desktop
