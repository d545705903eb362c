// The word classifier on the open model alone ("open"): corpus counts of the typed and the
// converted word, and the lead of the converted word's character-model score. A converted word
// the corpus knows switches unless the typed word is common itself or technical; an unknown one
// switches only on a clear score lead, and not when the typed word looks like a Russian
// abbreviation. Holds the shared model by pointer; evaluate never throws.
#pragma once

#include "Model/LayoutModel.h"
#include "Model/OpenModel.h"

#include <cstdint>
#include <memory>

namespace zarn {

class OpenClassifier final : public LayoutModel {
public:
  // How many times more frequent the converted word must be before a known typed word stops
  // counting as known.
  static constexpr std::int64_t dominance = 50;

  // The margin the ensemble builds its open classifier with: 0.6 unless set. Set it once, at
  // start-up, before any classifier runs; reading is safe from any thread.
  static double defaultMargin();
  static void setDefaultMargin(double margin);

  std::shared_ptr<const OpenModel> model; // never null
  double margin;

  OpenClassifier(std::shared_ptr<const OpenModel> model, double margin);

  // The model's scores of the typed and the converted word, as one evaluation computed them.
  struct Scores {
    std::optional<double> typed, converted;
  };

  std::string name() const override { return "open"; }
  Decision evaluate(std::string_view typed) const override;
  // The same verdict without a classifier object, for layers that hold the model already; fills
  // `out` when given.
  static Decision evaluate(const OpenModel& model, double margin, std::string_view typed,
                           Scores* out = nullptr);

  // Upper-case Cyrillic letters, 2 to 6 of them, fewer than 30 % vowels.
  static bool looksLikeRussianAbbreviation(std::string_view word);
};

} // namespace zarn
