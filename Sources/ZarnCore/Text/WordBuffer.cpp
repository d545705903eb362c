#include "Text/WordBuffer.h"

#include "Text/Unicode.h"

#include <utility>

namespace zarn {

namespace {

std::string join(const std::vector<Keystroke>& keystrokes) {
  std::string out;
  for (const Keystroke& k : keystrokes) out += k.character;
  return out;
}

} // namespace

bool WordBuffer::isRussianLetterKey(std::string_view character) noexcept {
  if (character.size() != 1) return false;
  switch (character[0]) {
  case '[':
  case ']':
  case ';':
  case '\'':
  case ',':
  case '.':
  case '`':
  case '{':
  case '}':
  case ':':
  case '"':
  case '<':
  case '>':
  case '~': return true;
  default: return false;
  }
}

bool WordBuffer::isWordCharacter(std::string_view character) {
  return isRussianLetterKey(character) || unicode::isAlphabeticCharacter(character);
}

std::string WordBuffer::text() const { return join(current); }

std::string WordBuffer::lastText() const { return join(lastWord); }

void WordBuffer::append(Keystroke keystroke) {
  if (droppedToken > 0) ++droppedToken;
  current.push_back(std::move(keystroke));
}

void WordBuffer::backspace() {
  if (droppedToken > 0) --droppedToken;
  if (!current.empty()) {
    current.pop_back();
  } else if (!trailing.empty()) {
    trailing.pop_back();
    // Every boundary key erased: back at the end of the token they followed.
    if (trailing.empty()) std::swap(droppedToken, droppedBeforeTrailing);
  } else {
    lastWord.clear();
  }
}

void WordBuffer::commit(const std::optional<Keystroke>& boundary) {
  if (!current.empty()) {
    lastWord = std::move(current);
    current.clear();
    trailing.clear();
  }
  if (!boundary) return;
  if (trailing.empty()) droppedBeforeTrailing = droppedToken;
  droppedToken = 0;
  trailing.push_back(*boundary);
}

void WordBuffer::drop() {
  if (droppedToken == 0) {
    // Where the token began, as far as the buffer knows: with no boundary key after the last
    // word, the last word runs on into the current one.
    droppedToken = current.size() + (trailing.empty() ? lastWord.size() : 0);
  }
  ++droppedToken;
  current.clear();
  lastWord.clear();
  trailing.clear();
  droppedBeforeTrailing = 0;
}

void WordBuffer::reset() {
  current.clear();
  lastWord.clear();
  trailing.clear();
  droppedToken = 0;
  droppedBeforeTrailing = 0;
}

} // namespace zarn
