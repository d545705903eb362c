// The window in front and the properties that name its application (the naming itself is the
// seam's, ApplicationIdentity.h). With an EWMH window manager the root's _NET_ACTIVE_WINDOW
// names it, and `onChange` fires on every change of that property; without one, the input focus
// is walked up to its top-level window, and `onChange` fires when that window changes: focus
// events are selected on every top-level window (FocusIn arrives on the top-level of the window
// that takes the focus), and a top-level window mapped or gone is looked at as well. A window
// that vanishes while it is read gives what could be read before it went.
#pragma once

#include "Platform/Desktop/ApplicationIdentity.h"
#include "Platform/Desktop/X11/Connection.h"

#include <functional>
#include <optional>
#include <string>

namespace platform::x11 {

struct WindowInfo {
  unsigned long window = 0;
  desktop::WindowProperties properties;
  std::string title; // _NET_WM_NAME, else WM_NAME
};

class ActiveWindow {
public:
  explicit ActiveWindow(Connection& connection);
  ~ActiveWindow();
  ActiveWindow(const ActiveWindow&) = delete;
  ActiveWindow& operator=(const ActiveWindow&) = delete;

  // Whether an EWMH window manager runs (it names the active window).
  bool hasWindowManager();
  // The frontmost window, none when no window is in front.
  std::optional<WindowInfo> current();
  // Reads the properties of one window.
  WindowInfo describe(unsigned long window);

  std::function<void()> onChange;

private:
  void handle(const XEvent& event);
  void watchFocus(unsigned long window);
  void focusMayHaveMoved();
  std::optional<unsigned long> focusedTopLevel();
  std::string text(unsigned long window, const char* property);

  Connection& connection_;
  int listener_ = 0;
  std::optional<unsigned long> focusedTop_; // without a window manager: the last one reported
};

} // namespace platform::x11
