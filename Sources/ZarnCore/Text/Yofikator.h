// Restores ё in Russian words typed with е ("еще" → "ещё"), keeping the typed letter case. Rules
// are whole words (plain form → ё form) and prefixes (plain prefix → ё prefix, tried longest
// first and only when no whole-word rule matches). Built once from word frequencies or from
// autocorrect rules, then only read; keys are lower case, NFC. When two ё forms compete for one
// plain form, the more frequent wins, then the smaller text in code-point order, so the rules
// never depend on hash order. Nothing fails.
#pragma once

#include "Model/Lexicon.h"
#include "Text/StringMap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarn {

struct Yofikator {
  StringMap<std::string> words;
  StringMap<std::string> prefixes;
  std::int64_t maxPrefix = 0; // characters of the longest prefix key; 0 turns prefixes off

  Yofikator() = default;
  // A rule plain → ё form for every ё word whose plain form is not ambiguous and occurs at most
  // 1/minShare times as often (minShare × count(plain) ≤ count(ё form)).
  Yofikator(const StringMap<std::int64_t>& frequency, double minShare);
  // Rules from autocorrect patterns (0x02 text [0x03]) whose replacement is the key with ё.
  explicit Yofikator(const StringMap<AutocorrectRule>& autocorrect);
  explicit Yofikator(const Lexicon& lexicon) : Yofikator(lexicon.autocorrect) {}

  // The 47 plain forms that get no frequency rule ("все", "чем", "небо", …).
  static const StringSet& ambiguous();

  // Adds the other's rules where this has no rule for the key.
  void merge(const Yofikator& other);
  bool isEmpty() const { return words.empty() && prefixes.empty(); }
  // The word with ё restored, or none when nothing changes.
  std::optional<std::string> apply(std::string_view word) const;
};

} // namespace zarn
