#include "Text/WordFixes.h"

#include "Text/Unicode.h"

namespace zarn {

std::optional<std::size_t> WordFixes::doubleCapsIndex(std::string_view word) {
  std::vector<std::string_view> characters = unicode::characters(word);
  if (characters.size() < 4) return std::nullopt;
  if (!unicode::isUppercaseCharacter(characters[0]) || !unicode::isUppercaseCharacter(characters[1]))
    return std::nullopt;
  for (std::size_t i = 2; i < characters.size(); ++i)
    if (!unicode::isLowercaseCharacter(characters[i])) return std::nullopt;
  return 1;
}

std::optional<std::vector<Keystroke>> WordFixes::fixDoubleCaps(const std::vector<Keystroke>& keystrokes) {
  std::string word;
  for (const Keystroke& keystroke : keystrokes) word += keystroke.character;
  std::optional<std::size_t> index = doubleCapsIndex(word);
  // A keystroke may carry more than one character only in a damaged buffer; then the index
  // need not name a keystroke.
  if (!index || *index >= keystrokes.size()) return std::nullopt;
  std::vector<Keystroke> fixed = keystrokes;
  Keystroke& second = fixed[*index];
  second = Keystroke(second.keyCode, false, unicode::lower(second.character));
  return fixed;
}

} // namespace zarn
