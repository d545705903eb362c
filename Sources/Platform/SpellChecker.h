// The system spell checker as the core sees it: which languages it can check, and whether a text
// holds no misspelt word in one of them. The core caches the answers (Model/SystemSpellValidator),
// so an implementation may be slow but must be safe to call from several threads at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class SpellChecker {
public:
  virtual ~SpellChecker() = default;
  // Language identifiers the checker can use, such as "ru_RU" and "en_US"; their first two
  // characters are the ISO 639-1 code.
  virtual std::vector<std::string> availableLanguages() const = 0;
  // True when `text` (UTF-8, possibly several words with punctuation between them) holds no
  // misspelt word in `language`, a two-letter code or an identifier of availableLanguages().
  // A text without words is free of misspelt words. An unknown language answers false.
  virtual bool isFreeOfMisspellings(std::string_view text, std::string_view language) const = 0;
  // True when `word` (UTF-8), taken whole as one word, is correctly spelt in `language`: it is
  // not split at punctuation, so a word holding a comma is correct only when the dictionary's own
  // rules accept it as it stands. An unknown language answers false.
  virtual bool isCorrectWord(std::string_view word, std::string_view language) const = 0;
  // Loads now what answering in `language` needs, so that the first question need not wait for
  // it. Safe from any thread, also while other questions are asked; an unknown language does
  // nothing. The default does nothing (a checker with nothing to load).
  virtual void preload(std::string_view language) const { (void)language; }
};

} // namespace platform
