// Spell-checking fakes for tests: a platform checker and a core validator, each answering from a
// word table and recording every question in order.
#pragma once

#include "Model/LayoutModel.h"
#include "Platform/SpellChecker.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using Question = std::pair<std::string, std::string>; // (text, language)

// Correct texts per two-letter language; a text is free of misspellings when listed.
class FakeSpellChecker : public platform::SpellChecker {
public:
  FakeSpellChecker(std::vector<std::string> languages, std::map<std::string, std::set<std::string>> correct)
      : languages_(std::move(languages)), correct_(std::move(correct)) {}

  std::vector<std::string> availableLanguages() const override { return languages_; }
  bool isFreeOfMisspellings(std::string_view text, std::string_view language) const override {
    std::lock_guard guard(lock_);
    questions_.emplace_back(std::string(text), std::string(language));
    auto table = correct_.find(std::string(language));
    return table != correct_.end() && table->second.count(std::string(text)) > 0;
  }
  bool isCorrectWord(std::string_view word, std::string_view language) const override {
    return isFreeOfMisspellings(word, language);
  }
  std::vector<Question> questions() const {
    std::lock_guard guard(lock_);
    return questions_;
  }

private:
  std::vector<std::string> languages_;
  std::map<std::string, std::set<std::string>> correct_;
  mutable std::mutex lock_;
  mutable std::vector<Question> questions_;
};

// Answers for the listed languages only (none for others); a word missing from its language's
// table is misspelt.
class FakeValidator : public zarn::WordValidator {
public:
  explicit FakeValidator(std::map<std::string, std::set<std::string>> correct)
      : correct_(std::move(correct)) {}

  std::optional<bool> isValid(std::string_view word, std::string_view language) const override {
    std::lock_guard guard(lock_);
    questions_.emplace_back(std::string(word), std::string(language));
    auto table = correct_.find(std::string(language));
    if (table == correct_.end()) return std::nullopt;
    return table->second.count(std::string(word)) > 0;
  }
  std::vector<Question> questions() const {
    std::lock_guard guard(lock_);
    return questions_;
  }
  void forget() {
    std::lock_guard guard(lock_);
    questions_.clear();
  }

private:
  std::map<std::string, std::set<std::string>> correct_;
  mutable std::mutex lock_;
  mutable std::vector<Question> questions_;
};

} // namespace testing_support
