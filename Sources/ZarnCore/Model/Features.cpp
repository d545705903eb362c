#include "Model/Features.h"

#include "Model/CheckForm.h"
#include "Model/EnsembleClassifier.h"
#include "Model/ScoreArithmetic.h"
#include "Text/Unicode.h"

#include <algorithm>
#include <cassert>

namespace zarn {

namespace {

double spelling(const WordValidator& validator, const std::string& word, LayoutMap::Script script) {
  if (script == LayoutMap::Script::neutral || unicode::characterCount(word) < 2) return 0.5;
  std::optional<bool> valid = validator.isValid(word, script == LayoutMap::Script::cyrillic ? "ru" : "en");
  if (!valid) return 0.5;
  return *valid ? 1.0 : 0.0;
}

double contextValue(const TypingContext& context, LayoutMap::Script st, LayoutMap::Script sc) {
  if (!context.previous || *context.previous == LayoutMap::Script::neutral) return 0;
  LayoutMap::Script p = *context.previous;
  if (p == sc && p != st) return 1;
  if (p == st && p != sc) return -1;
  return 0;
}

// At least two characters, and every letter among them upper case (the punctuation keys do not
// count either way).
double allCaps(std::string_view typedForm) {
  std::size_t characters = 0;
  bool upper = true;
  unicode::forEachCharacter(typedForm, [&](std::string_view c) {
    ++characters;
    if (unicode::isLetterCharacter(c) && !unicode::isUppercaseCharacter(c)) upper = false;
  });
  return characters >= 2 && upper ? 1 : 0;
}

} // namespace

Features::Features(std::vector<double> values) : values(std::move(values)) {
  assert(this->values.size() == 10);
}

const std::vector<std::string>& Features::names() {
  static const std::vector<std::string> instance{
      "bias",    "ngram_delta", "typed_known", "converted_known", "typed_valid", "converted_valid",
      "context", "short",       "all_caps",    "open_delta"};
  return instance;
}

std::optional<Features> Features::extract(std::string_view typed, const Decision& decision,
                                          const EnsembleClassifier& ensemble, const TypingContext& context,
                                          const EnsembleEvidence* evidence) {
  std::size_t typedLength = unicode::characterCount(typed);
  if (typedLength < 2 || decision.converted == typed || NGramClassifier::looksTechnical(typed))
    return std::nullopt;

  const NGramClassifier& g = ensemble.ngram;
  bool scored = evidence && evidence->ngramTyped && evidence->ngramConverted;
  NGramClassifier::Score ts = scored ? *evidence->ngramTyped : g.score(typed);
  NGramClassifier::Score cs = scored ? *evidence->ngramConverted : g.bestScore(decision.converted);

  std::string typedForm = checkform::typed(typed);
  std::string convertedForm = checkform::converted(decision.converted);
  LayoutMap::Script st = LayoutMap::script(typed), sc = LayoutMap::script(decision.converted);

  auto difference = static_cast<double>(scores::wide(cs.total) - scores::wide(ts.total));
  double ngramDelta = std::clamp(difference / 10, -3.0, 3.0);

  double typedValid = spelling(*ensemble.validator, typedForm, st);
  double convertedValid = 0.5;
  if (unicode::characterCount(convertedForm) == unicode::characterCount(typedForm))
    convertedValid = spelling(*ensemble.validator, convertedForm, sc);

  double openDelta = 0;
  if (ensemble.open) {
    OpenClassifier::Scores scores =
        evidence && evidence->open
            ? *evidence->open
            : OpenClassifier::Scores{ensemble.open->score(typed), ensemble.open->score(decision.converted)};
    const std::optional<double>&t = scores.typed, &c = scores.converted;
    if (t && c) openDelta = std::clamp(scores::finiteOrZero(*c - *t), -3.0, 3.0);
  }

  return Features({1.0, ngramDelta, ts.known ? 1.0 : 0.0, cs.known ? 1.0 : 0.0, typedValid, convertedValid,
                   contextValue(context, st, sc), typedLength < 4 ? 1.0 : 0.0, allCaps(typedForm),
                   openDelta});
}

} // namespace zarn
