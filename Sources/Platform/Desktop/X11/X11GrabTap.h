// The seam's event tap on X11 that can swallow, without root: an active XInput 2 grab of every
// enabled physical keyboard (each attached slave keyboard but the server's XTEST devices), on a
// connection of its own. A grabbed key reaches no application: the callback sees it first, and
// what passes is posted again through XTest at once, in order, so the focused window gets it
// from the XTEST keyboard. The re-typer's keys and other programs' XTest keys do not pass the
// grab and are not shown (the engine lets its own pass anyway).
//
// Falls back to the observe-only tap (X11EventTap) while no keyboard can be grabbed; canSwallow()
// says which one runs. Mouse buttons always come from the observer's raw events.
//
// - Layout and Caps Lock come from the core keyboard's XKB state: a grabbed slave is floated,
//   and its events carry its own stale group and modifiers. Flags are the modifiers the user
//   holds on the grabbed keyboards, with Caps Lock.
// - The grabbed keyboards get the core keyboard's keymap whenever it changes and before they are
//   let go (a floated slave misses map changes, and the master takes the slave's map back
//   after the grab).
// - Autorepeat: the XTEST keyboard's own repeat is off while the grab runs; each repeat of a
//   grabbed key is shown as one more key press and, when it passes, typed as a release and a
//   press, so the application gets exactly the presses the engine counted.
// - A key whose press was kept (held by the engine) is released only when it was typed; held
//   presses handed back (redeliver) are shown again before any later key, with the modifiers
//   they were typed with. When a key is kept, the keys still down (rollover) come up on the XTEST
//   keyboard, so that the correction can type them again.
// - Hot-plug: keyboards enabled or added later are grabbed too.
// - A watchdog process (its own session and connection) ends the grab when the program stops
//   answering, and types the keys it had not passed on (TapWatchdogProtocol.h). When the grab
//   connection was cut, the tap connects again and grabs again.
//
// Main loop's thread only. Nothing throws: start() is true when either tap runs.
#pragma once

#include "Platform/Desktop/EventTap.h"
#include "Platform/Desktop/MainLoop.h"
#include "Platform/Desktop/X11/Connection.h"
#include "Platform/Desktop/X11/X11EventTap.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform::x11 {

class X11GrabTap final : public desktop::EventTap {
public:
  struct Options {
    std::string display;  // "" for $DISPLAY
    std::string watchdog; // the watchdog program; empty: none
    bool grab = true;     // false: only the observe-only tap runs
  };

  // `connection` is the desktop's main connection (XKB state, keymaps); `observer` the
  // observe-only tap on it. Both must outlive the tap.
  X11GrabTap(Connection& connection, X11EventTap& observer, desktop::MainLoop& loop, Options options);
  ~X11GrabTap() override;
  X11GrabTap(const X11GrabTap&) = delete;
  X11GrabTap& operator=(const X11GrabTap&) = delete;

  bool canSwallow() const override { return grabbing(); }
  bool start(Callback callback) override;
  bool isEnabled() const override { return started_; }
  void enable() override {}
  bool redeliver(std::vector<desktop::DesktopEvent> events) override;
  std::string name() const override;

  // Lets the keyboards go until resume(): keys reach applications directly and the observer
  // reports them (for a program that holds a keyboard grab of its own).
  void suspend();
  void resume();

  bool grabbing() const { return !grabbed_.empty(); }
  const std::set<int>& grabbedDevices() const { return grabbed_; }

private:
  struct Grab;
  void connect();
  void disconnect(bool cut);
  void grabKeyboards();
  void releaseKeyboards();
  void readEvents();
  void handleGrabbed(int type, const void* event);
  void handleKey(unsigned keycode, bool down, bool repeat, unsigned long time);
  desktop::DesktopEvent eventFor(unsigned keycode, bool down, bool& made);
  void drainRedelivered();
  void press(unsigned keycode);
  void release(unsigned keycode);
  void releaseHeldKeys();
  void flushPosts();
  void setXTestRepeat(bool on);
  void copyKeymap();
  void scheduleKeymapCopy();
  void handleXkb(const XEvent& event);
  std::uint64_t flags() const;
  void startWatchdog();
  void tellWatchdog(std::uint32_t kind, std::uint32_t a, std::uint32_t b);
  bool watchdogCut();
  void scheduleRetry(double delay);

  Connection& connection_;
  X11EventTap& observer_;
  desktop::MainLoop& loop_;
  Options options_;
  Callback callback_;
  bool started_ = false;
  bool suspended_ = false;
  std::unique_ptr<Grab> grab_;
  std::set<int> grabbed_;
  std::set<int> xtest_;               // the XTEST slave keyboards
  std::set<unsigned> physicallyDown_; // X key codes down on the grabbed keyboards
  std::set<unsigned> postedDown_;     // X key codes this tap holds down on the XTEST keyboard
  std::set<std::uint16_t> modifiers_; // virtual keys of the modifiers the user holds
  bool capsLocked_ = false;
  std::deque<desktop::DesktopEvent> redelivered_;
  bool draining_ = false;
  unsigned long lastTime_ = 0; // of the last handled physical key event
  std::uint32_t sameTime_ = 0; // handled events with that time
  int xkbEvent_ = -1;
  int listener_ = 0;
  desktop::MainLoop::TimerID keymapTimer_ = 0;
  desktop::MainLoop::TimerID retryTimer_ = 0;
  int watchdogSocket_ = -1;
  int watchdogPid_ = -1;
  std::shared_ptr<X11GrabTap*> self_;
};

} // namespace platform::x11
