// The top-level classifier: the final keep-or-switch verdict on every finished word. User word
// rules come first, one-letter words are decided from the previous word's script, everything
// else goes to the ensemble, whose verdict learned weights may then re-decide or, without them,
// the previous word's script may adjust. A value; the ensemble's data is shared by pointer.
// decide never throws.
#pragma once

#include "Model/EnsembleClassifier.h"
#include "Model/LearnedWeights.h"
#include "Text/StringMap.h"

#include <map>
#include <optional>

namespace zarn {

class VelloquinClassifier {
public:
  EnsembleClassifier base;      // fixed at creation
  StringMap<std::string> rules; // lower-case word → "keep" | "switch"
  std::optional<LearnedWeights> weights;

  explicit VelloquinClassifier(EnsembleClassifier base, StringMap<std::string> rules = {},
                               std::optional<LearnedWeights> weights = std::nullopt);

  // The one-letter words of each script: "в", "с", "и", "а", "о", "у", "к", "я"; "a", "i".
  static const std::map<LayoutMap::Script, StringSet>& oneLetter();

  Decision decide(std::string_view typed, const TypingContext& context) const;
  // Whether a one-character word switches after a word of the context's script.
  static bool oneLetterSwitch(std::string_view typed, std::string_view converted,
                              const TypingContext& context);
  // The decision adjusted by the previous word's script; only its action and source change.
  static Decision applyContext(Decision decision, const TypingContext& context, std::int64_t margin);
};

} // namespace zarn
