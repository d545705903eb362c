// The in-memory model data the n-gram classifier scores words with, plus the user's word rules,
// application patterns and the re-typer's timings. Producers (the store, the packaged model
// file) fill it; afterwards it is immutable and shared by pointer (`std::shared_ptr<const
// Lexicon>`), never copied per word.
#pragma once

#include "Text/StringMap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zarn {

struct Feature {
  std::uint32_t langID = 0;
  std::int32_t weight = 0;
  bool isKnownWord = false;
  bool isCaseSensitive = false;
  bool isDoubleCapsPreventative = false;

  friend bool operator==(const Feature&, const Feature&) = default;
};

struct AutocorrectRule {
  std::string replacement;
  bool caseSensitive = false;
  bool flag = false;

  friend bool operator==(const AutocorrectRule&, const AutocorrectRule&) = default;
};

struct Timings {
  std::int64_t delayAfterLayoutSwitchMs = 175;
  std::int64_t delayBeforeRetypeMs = 100;
  std::int64_t layoutSwitchRetries = 2;
  std::int64_t layoutSwitchRetryDelayMs = 25;
  std::int64_t splitShiftDelayMs = 100;
  bool switchToEnglishOnFocus = true;

  static const Timings& defaults();
  friend bool operator==(const Timings&, const Timings&) = default;
};

struct Lexicon {
  std::string version;
  std::map<std::uint32_t, std::string> languages;
  StringMap<std::uint32_t> ngrams; // marked-word byte slice → feature-set id
  std::int64_t maxNgramLength = 0;
  std::unordered_map<std::uint32_t, std::vector<Feature>> featureSets;
  StringMap<AutocorrectRule> autocorrect; // 0x02 word [0x03] → rule
  StringMap<std::string> words;           // lower-case word → language code
  StringMap<std::string> userRules;       // lower-case word → "keep" | "switch"
  StringMap<std::vector<std::uint32_t>> appPatterns;
  std::vector<std::string> browsers;
  std::vector<std::string> terminals;
  Timings timings;

  static const Lexicon& empty();

  std::optional<std::uint32_t> langID(std::string_view pair) const;
  std::vector<std::uint32_t> appTags(std::string_view bundleID) const;
  bool isTerminal(std::string_view bundleID) const;

  friend bool operator==(const Lexicon&, const Lexicon&) = default;
};

} // namespace zarn
