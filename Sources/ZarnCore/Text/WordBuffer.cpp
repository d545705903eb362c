#include "Text/WordBuffer.h"

#include "Text/Unicode.h"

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

void WordBuffer::append(Keystroke keystroke) { current.push_back(std::move(keystroke)); }

void WordBuffer::backspace() {
  if (!current.empty())
    current.pop_back();
  else if (!trailing.empty())
    trailing.pop_back();
  else
    lastWord.clear();
}

void WordBuffer::commit(const std::optional<Keystroke>& boundary) {
  if (!current.empty()) {
    lastWord = std::move(current);
    current.clear();
    trailing.clear();
  }
  if (boundary) trailing.push_back(*boundary);
}

void WordBuffer::reset() {
  current.clear();
  lastWord.clear();
  trailing.clear();
}

} // namespace zarn
