// Whether another client holds the keyboard. Password prompts that export nothing to the
// accessibility bus (pinentry, polkit and keyring prompts, screen lockers, ssh-askpass) grab the
// keyboard instead, and the grab is itself the sign that a secret is being typed.
//
// The look is a grab of our own, released at once: it fails with AlreadyGrabbed (or GrabFrozen)
// while another client holds one. It is taken in synchronous keyboard mode, so that a key pressed
// in the meantime is held by the server and delivered to the focus as usual once it is released,
// on the window that has the focus. Even so the focused window is told that it lost and regained
// the focus (mode NotifyGrab, then NotifyUngrab), which toolkits pass on as a focus change: look
// only where that does no harm, as when a window has just come to the front (KeyboardGrabWatch).
// Two round trips (the focus, the grab). Main loop's thread only; nothing throws.
#pragma once

#include "Platform/Desktop/X11/Connection.h"

namespace platform::x11 {

class KeyboardGrabProbe {
public:
  explicit KeyboardGrabProbe(Connection& connection) : connection_(connection) {}

  bool heldByAnother();

private:
  Connection& connection_;
};

} // namespace platform::x11
