// The one table between the physical keys of Linux (evdev KEY_* codes; an X11 key code is the
// evdev code + 8) and the application's virtual key codes (VirtualKeys.h). Every backend
// translates through it, both ways. The table is a bijection over its rows; a physical key
// without a row has no virtual key, and a virtual key without a row has no physical key.
// Constant data, safe from any thread; nothing throws.
#pragma once

#include "Platform/Desktop/VirtualKeys.h"

#include <cstdint>
#include <optional>
#include <span>

namespace platform::desktop {

class KeyTable {
public:
  struct Row {
    std::uint16_t physicalKey; // evdev KEY_* code
    std::uint16_t keyCode;     // virtual key code
  };

  KeyTable() = delete;

  static std::span<const Row> rows();
  // kNoVirtualKey for a physical key without a row.
  static std::uint16_t keyCode(std::uint16_t physicalKey);
  static std::optional<std::uint16_t> physicalKey(std::uint16_t keyCode);
};

} // namespace platform::desktop
