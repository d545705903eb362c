// A character trigram language model: how plausible a string of letters is as a word of one
// language. Trained from (word, count) pairs, each weighing ln(count + 1) as a float; n-grams of 1
// to 3 characters of the marked word ("^^" + lower-cased word + "$") end at every position from
// the first letter on. Probabilities back off from the longest context by ln 0.4 a step down to
// an add-one unigram term. A plain value, read-only once trained; nothing throws.
#pragma once

#include "Text/StringMap.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

struct WordCount {
  std::string word;
  std::int64_t count = 0;
  friend bool operator==(const WordCount&, const WordCount&) = default;
};

struct CharLanguageModel {
  static constexpr int order = 3;
  static constexpr double kLogBackoff = -0.916290731874155; // ln 0.4

  StringMap<float> counts; // n-gram of 1, 2 or 3 characters → accumulated weight
  float total = 0;
  std::int64_t alphabet = 1; // distinct characters of the training words, plus one

  CharLanguageModel() = default;
  CharLanguageModel(StringMap<float> counts, float total, std::int64_t alphabet)
      : counts(std::move(counts)), total(total), alphabet(alphabet) {}
  // Trains on the pairs in list order; 3-grams weighing less than `prune` are dropped.
  CharLanguageModel(const std::vector<WordCount>& words, float prune);

  // ln P(character | context), the context a list of characters (any length).
  double prob(std::string_view character, const std::vector<std::string>& context) const;
  // The mean of ln P over the positions of the marked word after the two start marks.
  double score(std::string_view word) const;

  // Equal with every float compared by its bits, as a file round trip must keep them
  // (operator== takes NaN as unequal and -0 as equal to 0).
  bool sameBits(const CharLanguageModel& other) const;

  friend bool operator==(const CharLanguageModel&, const CharLanguageModel&) = default;

private:
  double backOff(std::string_view gram, const std::size_t* contextStarts, std::size_t contextLength,
                 std::size_t characterStart) const;
};

} // namespace zarn
