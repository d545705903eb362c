// The key codes and modifier flags the application works in: the virtual key codes of an ANSI
// keyboard and the flag masks of its event services, so the typing engine, the re-typer and the
// tool's US key table stay as their algorithms are written. Each backend translates at the seam
// through KeyTable (keyed by the Linux evdev code). On Linux the Control key is the shortcut
// modifier and so maps to Command; Alt is Option and Super is Control.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::desktop {

// A physical key that has no row in KeyTable: the engine treats it as a key without a character.
inline constexpr std::uint16_t kNoVirtualKey = 0xFFFF;

namespace vk {
inline constexpr std::uint16_t a = 0, c = 8, v = 9, x = 7;
inline constexpr std::uint16_t returnKey = 36, tab = 48, space = 49, backspace = 51, escape = 53;
inline constexpr std::uint16_t rightCommand = 54, command = 55, shift = 56, capsLock = 57, option = 58,
                               control = 59, rightShift = 60, rightOption = 61, rightControl = 62;
inline constexpr std::uint16_t home = 115, pageUp = 116, forwardDelete = 117, end = 119, pageDown = 121;
inline constexpr std::uint16_t left = 123, right = 124, down = 125, up = 126;
} // namespace vk

namespace flag {
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t modifiers = shift | control | option | command;
// Device bits: which physical key of a pair is down.
inline constexpr std::uint64_t leftControl = 0x1, leftShift = 0x2, rightShift = 0x4, leftCommand = 0x8,
                               rightCommand = 0x10, leftOption = 0x20, rightOption = 0x40,
                               rightControl = 0x2000;
} // namespace flag

// A modifier key: the flag it sets while down and the device bit of this physical key.
struct ModifierFlags {
  std::uint64_t flag;
  std::uint64_t device;
};

// The flags of a modifier key (Shift, Control, Option, Command, left or right); none for every
// other key. Caps Lock is a lock, not a held modifier, and gives none.
constexpr std::optional<ModifierFlags> modifierFlags(std::uint16_t keyCode) {
  switch (keyCode) {
  case vk::shift: return ModifierFlags{flag::shift, flag::leftShift};
  case vk::rightShift: return ModifierFlags{flag::shift, flag::rightShift};
  case vk::control: return ModifierFlags{flag::control, flag::leftControl};
  case vk::rightControl: return ModifierFlags{flag::control, flag::rightControl};
  case vk::option: return ModifierFlags{flag::option, flag::leftOption};
  case vk::rightOption: return ModifierFlags{flag::option, flag::rightOption};
  case vk::command: return ModifierFlags{flag::command, flag::leftCommand};
  case vk::rightCommand: return ModifierFlags{flag::command, flag::rightCommand};
  default: return std::nullopt;
  }
}

// Key events of these keys arrive as modifier changes, not as key presses.
constexpr bool isModifierKey(std::uint16_t keyCode) {
  return keyCode == vk::capsLock || modifierFlags(keyCode).has_value();
}

} // namespace platform::desktop
