// What belongs to the program's life in an X session, without X11 types in the header (the
// programs include it without Xlib).
//
// One instance per display: the claim is the ownership of the selection "VELLOQUIN_SESSION" on
// the display, taken under a server grab so that two programs starting at once cannot both take
// it. The server gives a selection up when its owner's connection closes, however the process
// ended, so a crash leaves no stale claim behind.
//
// The display going away (the session ends, the server dies) makes Xlib end the process. With
// onDisplayLost() the program is told first, on the main thread (the thread that called it), and
// then ends with status 0; another thread that sees it leaves the ending to the main thread,
// and ends the process itself only when the main thread has not done so within 2 s.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform::x11 {

class SessionClaim {
public:
  virtual ~SessionClaim() = default;
};

// The claim of this display ($DISPLAY when empty); none when another process holds it. Throws
// X11Error when the display cannot be opened.
std::unique_ptr<SessionClaim> claimSession(const std::string& display = {});

// `beforeExit` runs once when an X connection of this process breaks, then the process ends with
// status 0 (a line on standard error says why). Call on the main thread; a later call replaces
// the function.
void onDisplayLost(std::function<void()> beforeExit);

} // namespace platform::x11
