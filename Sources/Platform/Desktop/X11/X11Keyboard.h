// The keyboard of an X display as a test typist drives it (the tool's `layout` and `type`),
// behind a header without X11 types, on the backend's own pieces: keys go through the seam's
// poster on XTest (X11EventPoster, with nothing logged: to the application they are the user's),
// groups are the XKB groups with their languages, and the frontmost application is the active
// window named by the seam's identity rules. Every call returns once the server has handled it.
// Keys still held when it ends are released.
// Throws X11Error when the display cannot be opened or lacks XTest or XKB.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::x11 {

class X11Keyboard {
public:
  // `display` empty: $DISPLAY.
  explicit X11Keyboard(const std::string& display = {});
  ~X11Keyboard();
  X11Keyboard(const X11Keyboard&) = delete;
  X11Keyboard& operator=(const X11Keyboard&) = delete;

  // A key event whose modifier state is exactly `flags`; a key with no X key skips silently.
  void postKey(std::uint16_t virtualKey, bool down, std::uint64_t flags);
  // A modifier key on its own (a flags-changed event).
  void postModifier(std::uint16_t virtualKey, bool down);

  // The language list of each group, in group order.
  std::vector<std::vector<std::string>> groupLanguages();
  unsigned currentGroup();
  void lockGroup(unsigned group);

  // The application id of the active window; "" when no window is in front or it gives none.
  std::string frontmostApplicationId();

private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

} // namespace platform::x11
