// The ensemble ("ensemble"): a primary verdict from the n-gram layer and the open model, which
// spell validation of the typed word and of its conversion then confirms, overturns or vetoes.
// The lexicon, the open model and the validator (with its cache) are shared by pointer among all
// copies; the ensemble holds no mutable state of its own and evaluate never throws.
#pragma once

#include "Model/LayoutModel.h"
#include "Model/NGramClassifier.h"
#include "Model/OpenModel.h"

#include <cstdint>
#include <memory>

namespace zarn {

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
  Decision primary(std::string_view typed) const;
  Decision evaluate(std::string_view typed) const override;
};

} // namespace zarn
