// Observes every key press and release and every button press and release (wheel steps aside)
// of the X display through XInput 2.2 raw events, selected on the root window for all master devices, so
// each physical event arrives once. Raw events are passive: they cannot be swallowed, and they
// still arrive while another client grabs the keyboard. Each event names its source device and
// whether that is the server's XTEST slave, through which every synthetic key arrives (from any
// client: it tells "synthetic", not "ours").
// Throws X11Error when the server lacks XInput 2.2.
#pragma once

#include "Platform/Desktop/X11/Connection.h"

#include <functional>
#include <set>

namespace platform::x11 {

struct RawInputEvent {
  enum class Kind { keyDown, keyUp, buttonDown, buttonUp };
  Kind kind = Kind::keyDown;
  unsigned detail = 0; // the X key code (evdev + 8), or the button (1 left, 2 middle, 3 right, 8 and up side)
  int deviceId = 0;    // the master device
  int sourceId = 0;    // the slave device the event came from
  bool fromXTest = false;
  unsigned long time = 0; // server time, milliseconds
};

// Whether the server speaks XInput 2.2, which the observer needs.
bool hasXInput22(Connection& connection);

class RawInputObserver {
public:
  using Handler = std::function<void(const RawInputEvent&)>;

  RawInputObserver(Connection& connection, Handler handler);
  ~RawInputObserver();
  RawInputObserver(const RawInputObserver&) = delete;
  RawInputObserver& operator=(const RawInputObserver&) = delete;

  // The XTEST slave devices (keyboard and pointer) as last read.
  const std::set<int>& xtestDevices() const { return xtest_; }

private:
  void readDevices();
  void handle(const XEvent& event);

  Connection& connection_;
  Handler handler_;
  int opcode_ = 0;
  int listener_ = 0;
  std::set<int> xtest_;
};

} // namespace platform::x11
