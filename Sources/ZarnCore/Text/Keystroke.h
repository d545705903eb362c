// One key press as the typing engine saw it: the virtual key code, whether Shift was held, and
// the character it produced in the layout that was active.
#pragma once

#include <cstdint>
#include <string>

namespace zarn {

struct Keystroke {
  std::uint16_t keyCode = 0;
  bool shift = false;
  std::string character; // one user-perceived character

  Keystroke() = default;
  Keystroke(std::uint16_t keyCode, bool shift, std::string character)
      : keyCode(keyCode), shift(shift), character(std::move(character)) {}

  // Characters compare under canonical equivalence.
  friend bool operator==(const Keystroke& a, const Keystroke& b);
};

} // namespace zarn
