#include "Platform/Desktop/X11/KeyboardGrabProbe.h"

namespace platform::x11 {

bool KeyboardGrabProbe::heldByAnother() {
  Display* display = connection_.display();
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  // With the focus following the pointer (or nowhere) any grab sends focus events: the root's
  // are the fewest.
  if (focus == None || focus == PointerRoot) focus = connection_.root();
  // A focus window that went away meanwhile draws an error, which Xlib reports as success.
  int status = XGrabKeyboard(display, focus, False, GrabModeAsync, GrabModeSync, CurrentTime);
  if (status == GrabNotViewable && focus != connection_.root())
    status = XGrabKeyboard(display, connection_.root(), False, GrabModeAsync, GrabModeSync, CurrentTime);
  if (status == GrabSuccess) {
    XUngrabKeyboard(display, CurrentTime);
    connection_.flush();
  }
  return status == AlreadyGrabbed || status == GrabFrozen;
}

} // namespace platform::x11
