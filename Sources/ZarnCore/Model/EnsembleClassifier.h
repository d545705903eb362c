// The ensemble ("ensemble"): a primary verdict from the n-gram layer and the open model, which
// spell validation of the typed word and of its conversion then confirms, overturns or vetoes.
// The lexicon, the open model and the validator (with its cache) are shared by pointer among all
// copies; the ensemble holds no mutable state of its own and evaluate never throws.
#pragma once

#include "Model/LayoutModel.h"
#include "Model/NGramClassifier.h"
#include "Model/OpenClassifier.h"
#include "Model/OpenModel.h"

#include <cstdint>
#include <memory>

namespace zarn {

// What the layers computed for one word on the way to the verdict, so that the feature extractor
// need not compute it again: the n-gram scores of the typed word and of the conversion (its best
// form), when the n-gram layer ran, and the open model's scores, when there is an open model.
struct EnsembleEvidence {
  std::optional<NGramClassifier::Score> ngramTyped, ngramConverted;
  std::optional<OpenClassifier::Scores> open;
};

class EnsembleClassifier final : public LayoutModel {
public:
  // Beyond this many open-model occurrences of the converted word, an open switch overrides an
  // n-gram keep, and a short switch of a word the spell checker accepts both ways stays a keep.
  static constexpr std::int64_t commonCount = 1000;

  NGramClassifier ngram;
  std::shared_ptr<const WordValidator> validator; // never null
  std::shared_ptr<const OpenModel> open;          // null when no open model was loaded
  std::int64_t maxScoreAgainst;

  EnsembleClassifier(NGramClassifier ngram, std::shared_ptr<const WordValidator> validator,
                     std::shared_ptr<const OpenModel> open, std::int64_t maxScoreAgainst);

  std::string name() const override { return "ensemble"; }
  // The verdict before spell validation.
  Decision primary(std::string_view typed) const { return primary(typed, nullptr); }
  Decision evaluate(std::string_view typed) const override { return evaluate(typed, nullptr); }
  // The same, filling `evidence` when given.
  Decision primary(std::string_view typed, EnsembleEvidence* evidence) const;
  Decision evaluate(std::string_view typed, EnsembleEvidence* evidence) const;
};

} // namespace zarn
