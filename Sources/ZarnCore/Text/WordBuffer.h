// The keystrokes of the word being typed (`current`), of the word committed last (`lastWord`)
// and of the boundary keys typed since (`trailing`). The engine erases and re-types from it, so
// the buffer always describes what is on screen after the last word: an erase count of
// lastWord + trailing removes exactly what was typed. Beginning a new word therefore leaves
// `trailing` alone; committing a non-empty word replaces `lastWord` and empties `trailing`.
// A plain value, used on the key-event thread only; nothing fails.
#pragma once

#include "Text/Keystroke.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

struct WordBuffer {
  std::vector<Keystroke> current;
  std::vector<Keystroke> lastWord;
  std::vector<Keystroke> trailing;

  // Letters of any script (first scalar Alphabetic), and the 14 Latin punctuation keys that give
  // Russian letters on the ЙЦУКЕН layout.
  static bool isWordCharacter(std::string_view character);
  // One of those 14 keys: "[", "]", ";", "'", ",", ".", "`", "{", "}", ":", "\"", "<", ">", "~".
  static bool isRussianLetterKey(std::string_view character) noexcept;

  std::string text() const;
  std::string lastText() const;
  bool isEmpty() const { return current.empty(); }

  void append(Keystroke keystroke);
  // Undoes one key press: the current word's last key, else the last boundary key, else the
  // whole last word.
  void backspace();
  void commit(const std::optional<Keystroke>& boundary);
  void replaceCurrent(std::vector<Keystroke> keystrokes) { current = std::move(keystrokes); }
  void replaceLast(std::vector<Keystroke> keystrokes) { lastWord = std::move(keystrokes); }
  void reset();
};

} // namespace zarn
