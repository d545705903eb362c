// The open model: per script (latin, cyrillic) a character trigram model, a table of corpus word
// counts and optionally a compact set of extra word forms, plus one line per source corpus. Built
// once (from frequency lists, or by the open model file reader), then immutable and shared by
// pointer (`std::shared_ptr<const OpenModel>`); classifiers never copy it. Nothing throws; the file
// "open.zro" is OpenModelFile's.
#pragma once

#include "Model/CharLanguageModel.h"
#include "Text/LayoutMap.h"
#include "Text/StringMap.h"
#include "Text/WordSet.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

struct OpenModel {
  std::map<LayoutMap::Script, CharLanguageModel> models;
  std::map<LayoutMap::Script, StringMap<std::int64_t>> frequency; // lower-case word → count
  std::vector<std::string> sources;
  std::map<LayoutMap::Script, WordSet> forms;

  OpenModel() = default;
  OpenModel(std::map<LayoutMap::Script, CharLanguageModel> models,
            std::map<LayoutMap::Script, StringMap<std::int64_t>> frequency, std::vector<std::string> sources,
            std::map<LayoutMap::Script, WordSet> forms = {})
      : models(std::move(models)), frequency(std::move(frequency)), sources(std::move(sources)),
        forms(std::move(forms)) {}

  // Character models (3-grams pruned below 1.5) from every pair, the Russian words with ё folded
  // to е; frequency tables from the pairs counted at least `knownMinCount` times, a word listed
  // twice getting the sum (held at the 64-bit limit). No form sets.
  static OpenModel fromLists(const std::vector<WordCount>& ru, const std::vector<WordCount>& en,
                             std::vector<std::string> sources, std::int64_t knownMinCount);

  // The "word count" lines of `text` whose word (lower-cased) is all letters of `script`, in
  // text order. Lines with another shape, a count that is not a decimal integer, or a count
  // below 1 (which would give the character model a weight of ln 0 or worse) are skipped.
  static std::vector<WordCount> parseFrequencyList(std::string_view text, LayoutMap::Script script);

  // Corpus count of the word and of its form without ё; else 1 when the script's form set holds
  // either, else 0.
  std::int64_t count(std::string_view word) const;
  bool isKnown(std::string_view word) const { return count(word) > 0; }
  // Mean log-probability of the word's letters (ё as е) under its script's model; none without
  // a model for that script (a word without letters is neutral and has none).
  std::optional<double> score(std::string_view word) const;
  std::optional<double> delta(std::string_view typed, std::string_view converted) const;

  friend bool operator==(const OpenModel&, const OpenModel&) = default;
};

} // namespace zarn
