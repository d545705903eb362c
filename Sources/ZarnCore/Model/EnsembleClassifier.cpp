#include "Model/EnsembleClassifier.h"

#include "Model/CheckForm.h"
#include "Model/ScoreArithmetic.h"
#include "Text/Unicode.h"

#include <cassert>

namespace zarn {

namespace {

const char* languageOf(LayoutMap::Script script) {
  return script == LayoutMap::Script::cyrillic ? "ru" : "en";
}

bool isLetterScript(LayoutMap::Script script) { return script != LayoutMap::Script::neutral; }

} // namespace

EnsembleClassifier::EnsembleClassifier(NGramClassifier ngram, std::shared_ptr<const WordValidator> validator,
                                       std::shared_ptr<const OpenModel> open, std::int64_t maxScoreAgainst)
    : ngram(std::move(ngram)), validator(std::move(validator)), open(std::move(open)),
      maxScoreAgainst(maxScoreAgainst) {
  assert(this->validator);
}

Decision EnsembleClassifier::primary(std::string_view typed, EnsembleEvidence* evidence) const {
  // An n-gram decision carries the scores of both words exactly as the layer computed them.
  auto ngramDecision = [&](std::optional<std::string> converted) {
    Decision g = converted ? ngram.evaluate(typed, std::move(*converted)) : ngram.evaluate(typed);
    if (evidence) {
      evidence->ngramTyped = NGramClassifier::Score{g.typedScore, g.typedKnown};
      evidence->ngramConverted = NGramClassifier::Score{g.convertedScore, g.convertedKnown};
    }
    return g;
  };
  if (!open) return ngramDecision(std::nullopt);
  OpenClassifier::Scores openScores;
  Decision o = OpenClassifier::evaluate(*open, OpenClassifier::defaultMargin(), typed, &openScores);
  if (evidence) evidence->open = openScores;
  const Lexicon& lexicon = ngram.lexicon();
  if (lexicon.ngrams.empty()) return o;
  Decision g = ngramDecision(o.converted); // the open layer's conversion of the same word
  if (!g.shouldSwitch() && o.shouldSwitch() && !lexicon.userRules.count(unicode::lowerNFC(typed)) &&
      open->count(o.converted) >= commonCount) {
    g.action = Decision::Action::switchLayout;
    g.typedKnown = false;
    g.convertedKnown = true;
    g.source = "open";
  }
  return g;
}

Decision EnsembleClassifier::evaluate(std::string_view typed, EnsembleEvidence* evidence) const {
  Decision d = primary(typed, evidence);
  if (ngram.lexicon().userRules.count(unicode::lowerNFC(typed))) return d;

  std::string tf = checkform::typed(typed);
  std::string cf = checkform::converted(d.converted);
  std::size_t length = unicode::characterCount(tf);
  if (length <= 1 || unicode::characterCount(cf) != length) return d;

  LayoutMap::Script st = LayoutMap::script(typed), sc = LayoutMap::script(d.converted);
  if (!isLetterScript(st) || !isLetterScript(sc) || st == sc) return d;

  std::optional<bool> tv = validator->isValid(tf, languageOf(st));
  if (!tv) return d;
  std::optional<bool> cv = validator->isValid(cf, languageOf(sc));
  if (!cv) return d;

  Decision::Action action = d.action;
  if (!*tv && *cv) {
    bool trailsTooFar =
        scores::wide(d.convertedScore) + scores::wide(maxScoreAgainst) < scores::wide(d.typedScore);
    if (!d.typedKnown && !trailsTooFar && !NGramClassifier::looksTechnical(typed))
      action = Decision::Action::switchLayout;
  } else if (*tv && !*cv) {
    action = Decision::Action::keep;
  } else if (*tv && *cv && d.shouldSwitch()) {
    bool commonTyped = open && open->count(typed) >= commonCount;
    action = length > 3 || commonTyped ? Decision::Action::keep : Decision::Action::switchLayout;
  }

  if (action != d.action) d.source = "ensemble";
  d.action = action;
  d.typedKnown = d.typedKnown || *tv;
  d.convertedKnown = d.convertedKnown || *cv;
  return d;
}

} // namespace zarn
