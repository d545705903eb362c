#include "Platform/Desktop/X11/ActiveWindow.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace platform::x11 {

namespace {

// One property of a window as raw items; empty when it is missing or the window is gone.
struct Property {
  Atom type = None;
  int format = 0;
  std::vector<unsigned char> bytes; // format 8
  std::vector<unsigned long> items; // format 32, as Xlib gives them (longs)
};

Property readProperty(Connection& connection, Window window, Atom name, long maxLongs = 4096) {
  Property result;
  Connection::ErrorTrap trap(connection);
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(connection.display(), window, name, 0, maxLongs, False, AnyPropertyType,
                                  &result.type, &result.format, &count, &after, &data);
  if (status == Success && data) {
    if (result.format == 8) result.bytes.assign(data, data + count);
    if (result.format == 32) {
      auto* longs = reinterpret_cast<unsigned long*>(data);
      result.items.assign(longs, longs + count);
    }
  }
  if (data) XFree(data);
  if (trap.failed() || status != Success) return {};
  return result;
}

} // namespace

ActiveWindow::ActiveWindow(Connection& connection) : connection_(connection) {
  // New top-level windows are announced first, so none is missed between the two steps.
  connection_.selectRootInput(PropertyChangeMask | SubstructureNotifyMask);
  listener_ = connection_.listen([this](const XEvent& event) { handle(event); });
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(connection_.display(), connection_.root(), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) watchFocus(children[i]);
  }
  if (children) XFree(children);
  focusedTop_ = focusedTopLevel();
  connection_.flush();
}

ActiveWindow::~ActiveWindow() { connection_.unlisten(listener_); }

void ActiveWindow::watchFocus(unsigned long window) {
  // Added to what this connection already selects there (one of its own windows, say).
  Connection::ErrorTrap trap(connection_);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(connection_.display(), window, &attributes) || attributes.override_redirect)
    return;
  XSelectInput(connection_.display(), window, attributes.your_event_mask | FocusChangeMask);
}

void ActiveWindow::focusMayHaveMoved() {
  if (hasWindowManager()) return; // _NET_ACTIVE_WINDOW tells
  std::optional<unsigned long> now = focusedTopLevel();
  if (now == focusedTop_) return;
  focusedTop_ = now;
  if (onChange) onChange();
}

void ActiveWindow::handle(const XEvent& event) {
  const Window root = connection_.root();
  switch (event.type) {
  case PropertyNotify:
    if (event.xproperty.window == root && event.xproperty.atom == connection_.atom("_NET_ACTIVE_WINDOW") &&
        onChange)
      onChange();
    return;
  case CreateNotify:
    if (event.xcreatewindow.parent == root && !event.xcreatewindow.override_redirect)
      watchFocus(event.xcreatewindow.window);
    return;
  case FocusIn:
  case FocusOut:
    // The pointer's own moves (focus following the pointer) change no top-level window.
    if (event.xfocus.detail != NotifyPointer) focusMayHaveMoved();
    return;
  case MapNotify:
    if (event.xmap.event == root && !event.xmap.override_redirect) focusMayHaveMoved();
    return;
  case UnmapNotify:
    if (event.xunmap.event == root) focusMayHaveMoved();
    return;
  case DestroyNotify:
    if (event.xdestroywindow.event == root) focusMayHaveMoved();
    return;
  default: return;
  }
}

bool ActiveWindow::hasWindowManager() {
  Property check =
      readProperty(connection_, connection_.root(), connection_.atom("_NET_SUPPORTING_WM_CHECK"), 1);
  if (check.type != XA_WINDOW || check.items.empty()) return false;
  // The check window must exist and name itself, or the manager that set it is gone.
  Property self = readProperty(connection_, check.items[0], connection_.atom("_NET_SUPPORTING_WM_CHECK"), 1);
  return self.type == XA_WINDOW && !self.items.empty() && self.items[0] == check.items[0];
}

std::optional<WindowInfo> ActiveWindow::current() {
  if (hasWindowManager()) {
    Property active =
        readProperty(connection_, connection_.root(), connection_.atom("_NET_ACTIVE_WINDOW"), 1);
    if (active.type != XA_WINDOW || active.items.empty() || active.items[0] == None) return std::nullopt;
    return describe(active.items[0]);
  }
  std::optional<unsigned long> window = focusedTopLevel();
  if (!window) return std::nullopt;
  return describe(*window);
}

std::optional<unsigned long> ActiveWindow::focusedTopLevel() {
  Display* display = connection_.display();
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == None || focus == PointerRoot || focus == connection_.root()) return std::nullopt;
  Window window = focus;
  for (;;) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    Connection::ErrorTrap trap(connection_);
    Status status = XQueryTree(display, window, &root, &parent, &children, &count);
    if (children) XFree(children);
    if (trap.failed() || !status) return std::nullopt;
    if (parent == root || parent == None) return window;
    window = parent;
  }
}

std::string ActiveWindow::text(unsigned long window, const char* property) {
  Property value = readProperty(connection_, window, connection_.atom(property));
  if (value.format != 8) return {};
  std::string result(value.bytes.begin(), value.bytes.end());
  while (!result.empty() && result.back() == '\0') result.pop_back();
  return result;
}

WindowInfo ActiveWindow::describe(unsigned long window) {
  WindowInfo info;
  info.window = window;
  auto given = [](std::string value) {
    return value.empty() ? std::nullopt : std::optional(std::move(value));
  };
  desktop::WindowProperties& properties = info.properties;
  properties.gtkApplicationID = given(text(window, "_GTK_APPLICATION_ID"));
  properties.kdeDesktopFile = given(text(window, "_KDE_NET_WM_DESKTOP_FILE"));
  Property wmClass = readProperty(connection_, window, XA_WM_CLASS);
  if (wmClass.format == 8) {
    std::string both(wmClass.bytes.begin(), wmClass.bytes.end());
    std::size_t zero = both.find('\0');
    properties.wmClassInstance = given(both.substr(0, zero));
    if (zero != std::string::npos) {
      std::string rest = both.substr(zero + 1);
      properties.wmClassClass = given(rest.substr(0, rest.find('\0')));
    }
  }
  info.title = text(window, "_NET_WM_NAME");
  if (info.title.empty()) info.title = text(window, "WM_NAME");
  Property pid = readProperty(connection_, window, connection_.atom("_NET_WM_PID"), 1);
  if (pid.type == XA_CARDINAL && !pid.items.empty() && pid.items[0] > 0 && pid.items[0] <= 0x7FFFFFFF)
    properties.pid = static_cast<long>(pid.items[0]);
  return info;
}

} // namespace platform::x11
