// One event of the user's session as the event tap delivers it: a key press or release, a change
// of the modifier keys, a press or release of the left button or of another one (middle, right,
// side buttons; wheel steps are no clicks), or the notice that the system disabled the tap. Key codes and
// flags are the application's (VirtualKeys.h); the physical key travels along so that a copy can be posted
// again as the same key. A plain value: copying an event is how the engine holds it back.
#pragma once

#include "Platform/Desktop/VirtualKeys.h"

#include <cstdint>
#include <string>

namespace platform::desktop {

// Who made an event. Every delivered event carries one. (Where the other desktop writes a 32-bit
// marker into the events it posts, X has no field to carry it: the simulated desktop knows the
// provenance, and the X11 backend derives it from a queue of the key presses it posted itself.)
enum class Provenance {
  user, // the keyboard or mouse, and events reposted unchanged for the user (held-back keys)
  ours, // posted by this process's re-typer
  tool, // posted by another program (the tool's test typing): handled as the user's
};

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct DesktopEvent {
  enum class Type {
    keyDown,
    keyUp,
    flagsChanged,
    leftMouseDown,
    leftMouseUp,
    otherMouseDown,
    otherMouseUp,
    tapDisabled
  };

  Type type = Type::keyDown;
  std::uint16_t keyCode = kNoVirtualKey; // the virtual key; of the modifier for flagsChanged
  std::uint16_t physicalKey = 0;         // evdev code; 0 when the event has none
  std::uint64_t flags = 0;               // modifiers down after this event, with device bits and Caps Lock
  Provenance provenance = Provenance::user;
  std::string text;            // a posted Unicode character (then keyCode is kNoVirtualKey); else empty
  Point location;              // mouse events: where, in screen points
  std::int64_t clickState = 0; // mouse events: 1 for a single click, 2 for a double click, …
  // keyUp: the key was held past the autorepeat delay, so the application got more presses of it
  // than the tap reported (an observe-only tap sees no repeats).
  bool repeated = false;

  bool isKey() const { return type == Type::keyDown || type == Type::keyUp; }

  friend bool operator==(const DesktopEvent&, const DesktopEvent&) = default;
};

} // namespace platform::desktop
