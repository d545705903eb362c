// The virtual key codes of the typing engine and the tool (a US keyboard's positions) against
// the physical keys of Linux (evdev KEY_* codes; the X key code is evdev + 8). Modifiers: the
// Linux Control keys stand for Command (the shortcut modifier), Alt for Option and Super for
// Control. A code with no row has no key.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::x11 {

std::optional<unsigned> evdevForVirtualKey(std::uint16_t virtualKey);
std::optional<std::uint16_t> virtualKeyForEvdev(unsigned evdev);

inline constexpr unsigned kEvdevToX11 = 8;

} // namespace platform::x11
