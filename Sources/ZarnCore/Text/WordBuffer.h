// The keystrokes of the word being typed (`current`), of the word committed last (`lastWord`)
// and of the boundary keys typed since (`trailing`). The engine erases and re-types from it, so
// the buffer always describes what is on screen after the last word: an erase count of
// lastWord + trailing removes exactly what was typed. Beginning a new word therefore leaves
// `trailing` alone; committing a non-empty word replaces `lastWord` and empties `trailing`.
// A word dropped at a character of an address, a path, an identifier or a number (drop()) makes the
// rest of its token, up to the next boundary key, a dropped token: the engine decides no piece of
// it, since a piece converted alone would leave the token half in each layout.
// A plain value, used on the key-event thread only; nothing fails.
#pragma once

#include "Text/Keystroke.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

struct WordBuffer {
  std::vector<Keystroke> current;
  std::vector<Keystroke> lastWord;
  std::vector<Keystroke> trailing;
  // The characters of the dropped token being typed that stand on screen (0: not in one),
  // counted from where the token began as far as the buffer knew, and at least from the character
  // that dropped it: Backspace ends the token only once all of it is erased.
  std::size_t droppedToken = 0;
  // The dropped token that the boundary keys in `trailing` ended: erasing them resumes it.
  std::size_t droppedBeforeTrailing = 0;

  // Letters of any script (first scalar Alphabetic), and the 14 Latin punctuation keys that give
  // Russian letters on the ЙЦУКЕН layout.
  static bool isWordCharacter(std::string_view character);
  // One of those 14 keys: "[", "]", ";", "'", ",", ".", "`", "{", "}", ":", "\"", "<", ">", "~".
  static bool isRussianLetterKey(std::string_view character) noexcept;

  std::string text() const;
  std::string lastText() const;
  bool isEmpty() const { return current.empty(); }
  // The current word is (or the next one would be) part of a dropped token.
  bool inDroppedToken() const { return droppedToken > 0; }

  void append(Keystroke keystroke);
  // Undoes one key press: the current word's last key, else the last boundary key, else the
  // whole last word.
  void backspace();
  // A boundary key ends a dropped token; a commit without one (a fix by gesture) does not.
  void commit(const std::optional<Keystroke>& boundary);
  // Forgets what was typed, as reset() does, at a character that the token goes on through ("@",
  // "_", "-", "/", "\", a digit): the token is a dropped one until its boundary.
  void drop();
  void replaceCurrent(std::vector<Keystroke> keystrokes) { current = std::move(keystrokes); }
  void replaceLast(std::vector<Keystroke> keystrokes) { lastWord = std::move(keystrokes); }
  void reset();
};

} // namespace zarn
