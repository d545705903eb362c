// The seam's event tap on XInput 2.2 raw events: it observes and cannot swallow (canSwallow is
// false), so every event it reports has already reached the application in front. Key events
// become virtual keys through the key table; modifier keys become flagsChanged events and Caps
// Lock one on its press (the lock's new state read from the server). Provenance: an event of the
// XTEST device that matches the head of the posted-key log has the provenance the log gives
// (`ours` for the re-typer's keys); every other event is the user's, the tool's keys included
// (another process's XTest events are not in our log).
//
// Autorepeat: raw events carry no repeats, so a key's release tells, from the server's times of
// its press and release and the keyboard's repeat controls (delay, whether repeat is on and
// which keys repeat, read from XKB and again whenever they change), whether the application
// got repeats of it while it was held (DesktopEvent::repeated).
//
// Flags: the modifier keys down after the event, with their device bits, and Caps Lock. The
// user's events carry the modifiers the user holds (a modifier the re-typer released for a job
// still counts); ours carry what the server holds. Mouse events carry the pointer's position
// (read when the event is handled) and the click count: a left press within 400 ms and 4 points of
// the last one counts on. Buttons other than the left one come as otherMouseDown/Up.
//
// Main loop's thread only; the connection must be dispatched there. Nothing throws: start() is
// false when the server lacks XInput 2.2.
#pragma once

#include "Platform/Desktop/EventTap.h"
#include "Platform/Desktop/KeyRepeatTracker.h"
#include "Platform/Desktop/X11/Connection.h"
#include "Platform/Desktop/X11/PostedKeyLog.h"
#include "Platform/Desktop/X11/RawInputObserver.h"

#include <cstdint>
#include <memory>
#include <set>

namespace platform::x11 {

class X11EventTap final : public desktop::EventTap {
public:
  X11EventTap(Connection& connection, std::shared_ptr<PostedKeyLog> log);
  ~X11EventTap() override;
  X11EventTap(const X11EventTap&) = delete;
  X11EventTap& operator=(const X11EventTap&) = delete;

  bool canSwallow() const override { return false; }
  bool start(Callback callback) override;
  bool isEnabled() const override { return observer_ != nullptr; }
  // The server never disables raw events: nothing to do.
  void enable() override {}

private:
  void handle(const RawInputEvent& raw);
  void handleXkb(const XEvent& event);
  void readState();
  bool readCapsLock();
  void readRepeatControls();
  std::uint64_t flags(const std::set<std::uint16_t>& modifiers) const;

  Connection& connection_;
  std::shared_ptr<PostedKeyLog> log_;
  std::unique_ptr<RawInputObserver> observer_;
  Callback callback_;
  int xkbEvent_ = -1;
  int listener_ = 0;
  std::set<std::uint16_t> userModifiers_; // virtual keys of the modifiers the user holds
  std::set<std::uint16_t> modifiers_;     // … and those the server holds
  bool capsLocked_ = false;
  desktop::KeyRepeatTracker repeats_;
  struct Click {
    unsigned long time = 0; // server milliseconds
    desktop::Point at;
    std::int64_t count = 0;
  } lastClick_;
};

} // namespace platform::x11
