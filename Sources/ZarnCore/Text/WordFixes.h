// The double-capital fix: a word of at least four characters typed with two leading capitals and
// the rest in lower case ("ПРивет", "HEllo") has its second letter lowered. Pure functions; nothing
// fails.
#pragma once

#include "Text/Keystroke.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace zarn {

class WordFixes {
public:
  WordFixes() = delete;

  // 1 (the character to lower) for a double-capital word, else none.
  static std::optional<std::size_t> doubleCapsIndex(std::string_view word);
  // The word's keystrokes with the second one lowered (same key code, Shift off), or none.
  static std::optional<std::vector<Keystroke>> fixDoubleCaps(const std::vector<Keystroke>& keystrokes);
};

} // namespace zarn
