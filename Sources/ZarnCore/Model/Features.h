// The ten numbers that describe one decision for the learned layer, in the order of
// `Features::names()`: bias, n-gram delta, known flags, spell verdicts, context, shape and the
// open-model delta.
#pragma once

#include "Model/Decision.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

class EnsembleClassifier;
struct EnsembleEvidence;

struct Features {
  std::vector<double> values; // exactly ten

  // Takes exactly ten values; any other length is a caller's fault (asserted).
  explicit Features(std::vector<double> values);

  static const std::vector<std::string>& names();

  // None for words the learned layer does not judge (under 2 characters, equal to their
  // conversion, technical).
  static std::optional<Features> extract(std::string_view typed, const Decision& decision,
                                         const EnsembleClassifier& ensemble, const TypingContext& context) {
    return extract(typed, decision, ensemble, context, nullptr);
  }
  // The same, taking the scores that the ensemble's evaluation of this word left in `evidence`
  // instead of computing them again.
  static std::optional<Features> extract(std::string_view typed, const Decision& decision,
                                         const EnsembleClassifier& ensemble, const TypingContext& context,
                                         const EnsembleEvidence* evidence);

  friend bool operator==(const Features&, const Features&) = default;
};

} // namespace zarn
