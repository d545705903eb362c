// The one way the three-layer classifier is put together, for the application's start-up and the
// tool alike: the n-gram layer for the pair "ru-en" with margin 2; the ensemble over it with a
// spell validator on the given checker, the open model (when one loaded) and at most 2 points
// against a spelling-valid conversion; the top-level classifier with the user's word rules and
// the learned weights of the store's "learned_weights" metadata.
//
// A store that is missing, cannot be read or holds weights that do not decode never stops the
// classifier: that part is simply left out (no rules, no weights). Nothing here throws.
#pragma once

#include "Model/EnsembleClassifier.h"
#include "Model/LearnedWeights.h"
#include "Model/Lexicon.h"
#include "Model/NGramClassifier.h"
#include "Model/OpenModel.h"
#include "Model/VelloquinClassifier.h"
#include "Platform/SpellChecker.h"
#include "Text/StringMap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zarn {

class ZarnDatabase;

class ClassifierRecipe {
public:
  static constexpr const char* pair = "ru-en";
  static constexpr std::int64_t ngramMargin = 2;
  static constexpr std::int64_t maxScoreAgainst = 2;
  static constexpr const char* learnedWeightsKey = "learned_weights";

  ClassifierRecipe() = delete;

  static NGramClassifier ngram(std::shared_ptr<const Lexicon> lexicon);
  // A new spell validator (with its own cache) on `spelling`; null `spelling` answers none for
  // every language.
  static std::shared_ptr<const WordValidator>
  validator(std::shared_ptr<const platform::SpellChecker> spelling);
  static EnsembleClassifier ensemble(NGramClassifier ngram, std::shared_ptr<const WordValidator> validator,
                                     std::shared_ptr<const OpenModel> open);

  // The store's word rules; empty without a store or when the read fails.
  static StringMap<std::string> userRules(ZarnDatabase* store) noexcept;
  // The store's learned weights, decoded; none without a store, when the read fails, when the key
  // is absent or when its text does not decode.
  static std::optional<LearnedWeights> learnedWeights(ZarnDatabase* store) noexcept;

  // The whole classifier the application asks at every word boundary. `store` may be null.
  static VelloquinClassifier classifier(std::shared_ptr<const Lexicon> lexicon,
                                        std::shared_ptr<const OpenModel> open,
                                        std::shared_ptr<const platform::SpellChecker> spelling,
                                        ZarnDatabase* store);

  // The lexicon without its copy of the user's word rules, so that the classifier's `rules` are
  // the only live source of them (a rule deleted there must stop acting in the n-gram layer too).
  // The same lexicon when it holds none.
  static std::shared_ptr<const Lexicon> withoutUserRules(std::shared_ptr<const Lexicon> lexicon);
};

} // namespace zarn
