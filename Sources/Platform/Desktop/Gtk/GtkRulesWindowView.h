// The rules window in GTK 3: a window of 640 × 480 with a notebook of three tabs (word rules,
// application exceptions, the journal). It runs on the GLib default main context, which is the
// main loop's, so GTK's events and the application's tasks share one thread. The window is made
// on the first show() and kept: closing it only hides it, and the next show() brings it back at
// the size and place it was left.
//
// Lists are rebuilt only when their contents change; the rows' pickers always show the value
// the contents give, so a change the application refused does not stay on screen. Main loop's
// thread only; nothing throws.
#pragma once

#include "Platform/Desktop/RulesWindowView.h"

#include <memory>

namespace platform::gtk {

// Initialises GTK on the X display of $DISPLAY (once per process, leaving the process's locale
// as it is and the X errors of other connections to the handler they had) and makes the view;
// none when GTK cannot open the display.
std::unique_ptr<desktop::RulesWindowView> makeRulesWindowView();

// The initialisation above alone (once per process); whether GTK could open the display. A
// handler of a lost display that the program set before stays in place.
bool initialiseGtk();

} // namespace platform::gtk
