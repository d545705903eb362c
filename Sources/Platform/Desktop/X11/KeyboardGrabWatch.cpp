#include "Platform/Desktop/X11/KeyboardGrabWatch.h"

namespace platform::x11 {

KeyboardGrabWatch::KeyboardGrabWatch(const std::string& display, GMainContext* context)
    : connection_(display), context_(context) {
  active_.onChange = [this] { frontChanged(); };
  listener_ = connection_.listen([this](const XEvent& event) { handle(event); });
  if (context_) {
    source_.emplace(connection_, context_);
    frontChanged();
  }
}

KeyboardGrabWatch::~KeyboardGrabWatch() {
  if (followSoon_) {
    g_source_destroy(followSoon_);
    g_source_unref(followSoon_);
  }
  source_.reset();
  connection_.unlisten(listener_);
}

void KeyboardGrabWatch::frontChanged() {
  frontChanged_ = true;
  // Not from inside the connection's dispatch: following reads the connection again.
  if (!context_ || followSoon_) return;
  followSoon_ = g_idle_source_new();
  g_source_set_priority(followSoon_, G_PRIORITY_HIGH);
  g_source_set_callback(followSoon_, &KeyboardGrabWatch::followNow, this, nullptr);
  g_source_attach(followSoon_, context_);
}

gboolean KeyboardGrabWatch::followNow(gpointer self) {
  auto* watch = static_cast<KeyboardGrabWatch*>(self);
  g_source_unref(watch->followSoon_);
  watch->followSoon_ = nullptr;
  if (watch->frontChanged_) watch->follow();
  return G_SOURCE_REMOVE;
}

void KeyboardGrabWatch::handle(const XEvent& event) {
  if (event.type != FocusIn && event.type != FocusOut) return;
  if (event.xfocus.window != followed_) return;
  // Another client's grab takes the focus away (NotifyGrab) and its end gives it back
  // (NotifyUngrab); a grab on the focused window itself sends both in each pair.
  if (event.type == FocusOut && event.xfocus.mode == NotifyGrab) held_ = true;
  if (event.type == FocusIn && event.xfocus.mode == NotifyUngrab) held_ = false;
  // The focus moved on: without a window manager nothing else says so.
  if (event.type == FocusOut && event.xfocus.mode == NotifyNormal && event.xfocus.detail != NotifyInferior)
    frontChanged();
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
