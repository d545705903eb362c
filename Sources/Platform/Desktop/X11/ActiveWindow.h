// The window in front and what it says about its application. With an EWMH window manager the
// root's _NET_ACTIVE_WINDOW names it, and `onChange` fires on every change of that property;
// without one, the input focus is walked up to its top-level window (no change is reported
// then). A window that vanishes while it is read gives what could be read before it went.
#pragma once

#include "Platform/Desktop/X11/Connection.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace platform::x11 {

struct WindowInfo {
  unsigned long window = 0;
  std::string gtkApplicationId; // _GTK_APPLICATION_ID
  std::string kdeDesktopFile;   // _KDE_NET_WM_DESKTOP_FILE
  std::string instance;         // WM_CLASS, first part
  std::string className;        // WM_CLASS, second part
  std::string title;            // _NET_WM_NAME, else WM_NAME
  pid_t pid = 0;                // _NET_WM_PID, 0 when unknown
  std::string executable;       // /proc/PID/exe, "" when unknown or unreadable
};

// The application id: the desktop-file id the window gives (GTK's first, then KDE's, without a
// ".desktop" ending), else the WM_CLASS class, else its instance; "" when none.
std::string applicationId(const WindowInfo& window);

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
  std::optional<unsigned long> focusedTopLevel();
  std::string text(unsigned long window, const char* property);

  Connection& connection_;
  int listener_ = 0;
};

} // namespace platform::x11
