// Follows whether another client holds the keyboard, for secure input, without disturbing the
// application in front: when a client grabs the keyboard the window with the focus is told so
// (FocusOut, mode NotifyGrab) and told again when the grab ends (FocusIn, mode NotifyUngrab). The
// watch selects those events on the window in front, on a connection of its own (a selection on
// another client's window is per connection: the clipboard's would replace it), and reads them
// whenever it is asked, which costs no round trip. A grab taken before the watch followed the
// window (a prompt that grabs as soon as it comes to the front) is found by one look with
// KeyboardGrabProbe each time another window comes to the front: on a main loop (`context`) at
// once, before the user can be doing anything there that a focus change would end (editing a
// cell, an open completion); without one, at the next question.
//
// A grab taken on a window inside the one in front, away from the focus, sends it nothing and is
// not seen. Main loop's thread only; nothing throws after construction (X11Error when the display
// cannot be opened).
#pragma once

#include "Platform/Desktop/X11/ActiveWindow.h"
#include "Platform/Desktop/X11/Connection.h"
#include "Platform/Desktop/X11/GlibEventSource.h"
#include "Platform/Desktop/X11/KeyboardGrabProbe.h"

#include <optional>
#include <string>

namespace platform::x11 {

class KeyboardGrabWatch {
public:
  explicit KeyboardGrabWatch(const std::string& display, GMainContext* context = nullptr);
  ~KeyboardGrabWatch();
  KeyboardGrabWatch(const KeyboardGrabWatch&) = delete;
  KeyboardGrabWatch& operator=(const KeyboardGrabWatch&) = delete;

  // Whether another client holds the keyboard, from the events that have arrived.
  bool heldByAnother();

private:
  void follow();
  void frontChanged();
  static gboolean followNow(gpointer self);
  void handle(const XEvent& event);

  Connection connection_;
  std::optional<GlibEventSource> source_;
  GMainContext* context_;
  GSource* followSoon_ = nullptr;
  KeyboardGrabProbe probe_{connection_};
  ActiveWindow active_{connection_};
  int listener_ = 0;
  unsigned long followed_ = 0; // the window whose focus events are selected
  bool frontChanged_ = true;
  bool held_ = false;
};

} // namespace platform::x11
