// The tool's keyboard tables for test typing: where each character sits on a US keyboard, the
// three modifier keys it taps, and the event source its synthetic key events come from. On X11
// the events need no source of their own (the typing commands post them through their own
// display connection, TestKeyboard.h), so none is created and start-up never reaches for a
// display.
#pragma once

#include "Text/StringMap.h"

#include <cstdint>
#include <memory>

namespace cli {

struct UsKey {
  std::uint16_t code = 0; // virtual key code
  bool needsShift = false;
  friend bool operator==(const UsKey&, const UsKey&) = default;
};

// 97 characters: four keyboard rows, unshifted then shifted, plus space, line feed and tab.
const zarn::StringMap<UsKey>& usKeys();

struct ModifierKey {
  std::uint16_t code;   // virtual key code
  std::uint64_t flags;  // the event-flags mask of the modifier
  std::uint64_t device; // the device-dependent bit of this physical key
};

inline constexpr ModifierKey leftShift{56, 0x20000, 0x2};
inline constexpr ModifierKey rightShift{60, 0x20000, 0x4};
inline constexpr ModifierKey leftOption{58, 0x80000, 0x20};

// The source of the tool's synthetic key events.
class KeyEventSource {
public:
  // None: creating one must never reach for a display, so every command stays usable without one.
  static std::shared_ptr<KeyEventSource> create() { return nullptr; }
};

} // namespace cli
