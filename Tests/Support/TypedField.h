// A simulated text field for tests that drive the word buffer as the typing engine does: it keeps
// what the screen shows beside the buffer, so a test can check both after a fix.
#pragma once

#include "Text/Keystroke.h"
#include "Text/LayoutMap.h"
#include "Text/Unicode.h"
#include "Text/WordBuffer.h"

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

inline zarn::Keystroke key(const std::string& character) { return zarn::Keystroke(0, false, character); }

inline std::string joined(const std::vector<zarn::Keystroke>& keys) {
  std::string out;
  for (const zarn::Keystroke& k : keys) out += k.character;
  return out;
}

// A text field and the engine's use of the buffer: word characters are appended, "_" and digits
// drop the word, other keys end the word as its boundary, Backspace erases one character on
// screen and one press in the buffer.
class TypedField {
public:
  static bool drops(std::string_view c) { return c == "_" || (c.size() == 1 && c[0] >= '0' && c[0] <= '9'); }

  void type(const std::string& keys) {
    for (std::string_view c : zarn::unicode::characters(keys)) {
      if (c == "⌫") {
        if (!screen_.empty()) screen_.pop_back();
        buffer.backspace();
      } else {
        screen_.emplace_back(c);
        if (zarn::WordBuffer::isWordCharacter(c))
          buffer.append(key(std::string(c)));
        else if (drops(c))
          buffer.drop();
        else
          buffer.commit(key(std::string(c)));
      }
    }
  }

  // What a fix of the last word does: one Backspace per key of the last word and of the boundary
  // keys after it, then the word in the other layout and the same boundary keys.
  void fixLastWord() {
    std::size_t erase = buffer.lastWord.size() + buffer.trailing.size();
    for (std::size_t i = 0; i < erase && !screen_.empty(); ++i) screen_.pop_back();
    const std::string retyped = zarn::LayoutMap::convert(buffer.lastText()) + joined(buffer.trailing);
    for (std::string_view c : zarn::unicode::characters(retyped)) screen_.emplace_back(c);
  }

  static bool inToken(std::string_view c) { return zarn::WordBuffer::isWordCharacter(c) || drops(c); }
  const std::vector<std::string>& characters() const { return screen_; }

  std::string screen() const {
    std::string out;
    for (const std::string& c : screen_) out += c;
    return out;
  }

  zarn::WordBuffer buffer;

private:
  std::vector<std::string> screen_;
};

} // namespace testing_support
