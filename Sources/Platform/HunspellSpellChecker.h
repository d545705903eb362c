// The spell checker on hunspell: one dictionary pair (<name>.aff, <name>.dic) per language, found
// in a folder (Debian's /usr/share/hunspell by default). A dictionary whose two files are not both
// there is not offered. Dictionaries load once, on the first question in their language or on
// preload(); each hunspell handle is guarded by its own lock, since hunspell is not thread-safe,
// and handles are made and released one at a time process-wide (hunspell shares tables between
// them). Texts are split into words at Unicode word boundaries; spaces, punctuation and numbers
// are not words. Words are converted to the dictionary's own encoding (its SET line); a word that
// encoding cannot hold is misspelt. A single word (isCorrectWord) goes to hunspell whole, so only
// the dictionary's own rules (its WORDCHARS, BREAK and affixes) say whether punctuation in it is
// part of a word. Nothing throws after construction.
#pragma once

#include "Platform/SpellChecker.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class HunspellSpellChecker final : public SpellChecker {
public:
  static constexpr const char* kDefaultDirectory = "/usr/share/hunspell";

  explicit HunspellSpellChecker(std::filesystem::path directory = kDefaultDirectory,
                                std::vector<std::string> dictionaries = {"ru_RU", "en_US"});
  ~HunspellSpellChecker() override;
  HunspellSpellChecker(const HunspellSpellChecker&) = delete;
  HunspellSpellChecker& operator=(const HunspellSpellChecker&) = delete;

  std::vector<std::string> availableLanguages() const override;
  bool isFreeOfMisspellings(std::string_view text, std::string_view language) const override;
  bool isCorrectWord(std::string_view word, std::string_view language) const override;
  // Loads the language's dictionary now (in the calling thread); a question in that language
  // meanwhile waits for the load to end instead of starting its own.
  void preload(std::string_view language) const override;

private:
  struct Dictionary;
  Dictionary* dictionaryFor(std::string_view language) const;
  std::vector<std::unique_ptr<Dictionary>> dictionaries_;
};

// The process's shared checker over the default folder, created on first use.
std::shared_ptr<const SpellChecker> systemSpellChecker();

// The words of `text` at Unicode word boundaries: segments that hold a letter, without the
// spaces, punctuation and numbers between them.
std::vector<std::string> spellingWords(std::string_view text);

} // namespace platform
