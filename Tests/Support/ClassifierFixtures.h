// Small, exactly controlled classifier data for tests: lexicons whose n-gram score of a listed
// word is its given weight (the whole marked word is the only key it hits), and open models with
// chosen corpus counts.
#pragma once

#include "Model/Lexicon.h"
#include "Model/OpenModel.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct ScoredWord {
  std::string word; // lower case
  std::int32_t weight = 0;
  bool known = false;
};

// A "ru-en" lexicon (id 1) scoring each listed word; any other word scores 0.
inline std::shared_ptr<const zarn::Lexicon> scoringLexicon(const std::vector<ScoredWord>& words,
                                                           zarn::StringMap<std::string> userRules = {}) {
  auto lexicon = std::make_shared<zarn::Lexicon>(zarn::Lexicon::empty());
  std::uint32_t id = 0;
  for (const ScoredWord& w : words) {
    std::string key = "\x02" + w.word + "\x03";
    lexicon->ngrams[key] = ++id;
    lexicon->featureSets[id] = {zarn::Feature{1, w.weight, w.known, false, false}};
    lexicon->maxNgramLength =
        std::max<std::int64_t>(lexicon->maxNgramLength, static_cast<std::int64_t>(key.size()));
  }
  lexicon->userRules = std::move(userRules);
  return lexicon;
}

// An open model with the given corpus counts and no character models (every score is none).
inline std::shared_ptr<const zarn::OpenModel> countingOpenModel(zarn::StringMap<std::int64_t> cyrillic,
                                                                zarn::StringMap<std::int64_t> latin) {
  auto model = std::make_shared<zarn::OpenModel>();
  model->frequency[zarn::LayoutMap::Script::cyrillic] = std::move(cyrillic);
  model->frequency[zarn::LayoutMap::Script::latin] = std::move(latin);
  return model;
}

} // namespace testing_support
