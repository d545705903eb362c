#include "Platform/Desktop/X11/KeyboardGrabWatch.h"

namespace platform::x11 {

KeyboardGrabWatch::KeyboardGrabWatch(const std::string& display) : connection_(display) {
  active_.onChange = [this] { frontChanged_ = true; };
  listener_ = connection_.listen([this](const XEvent& event) { handle(event); });
}

KeyboardGrabWatch::~KeyboardGrabWatch() { connection_.unlisten(listener_); }

void KeyboardGrabWatch::handle(const XEvent& event) {
  if (event.type != FocusIn && event.type != FocusOut) return;
  if (event.xfocus.window != followed_) return;
  // Another client's grab takes the focus away (NotifyGrab) and its end gives it back
  // (NotifyUngrab); a grab on the focused window itself sends both in each pair.
  if (event.type == FocusOut && event.xfocus.mode == NotifyGrab) held_ = true;
  if (event.type == FocusIn && event.xfocus.mode == NotifyUngrab) held_ = false;
  // The focus moved on: without a window manager nothing else says so.
  if (event.type == FocusOut && event.xfocus.mode == NotifyNormal && event.xfocus.detail != NotifyInferior)
    frontChanged_ = true;
}

void KeyboardGrabWatch::follow() {
  frontChanged_ = false;
  std::optional<WindowInfo> front = active_.current();
  const unsigned long window = front ? front->window : 0;
  if (window != followed_) {
    Connection::ErrorTrap trap(connection_);
    if (followed_) XSelectInput(connection_.display(), followed_, NoEventMask);
    if (window) XSelectInput(connection_.display(), window, FocusChangeMask);
    trap.failed(); // a window gone meanwhile
    followed_ = window;
  }
  // The new window may have grabbed before its events were selected. The look's own focus
  // events are let in (one more round trip) and read before its answer counts.
  const bool held = probe_.heldByAnother();
  connection_.sync();
  connection_.dispatchPending();
  held_ = held;
}

bool KeyboardGrabWatch::heldByAnother() {
  connection_.dispatchPending();
  if (frontChanged_) follow();
  return held_;
}

} // namespace platform::x11
