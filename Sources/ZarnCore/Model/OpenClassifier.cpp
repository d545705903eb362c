#include "Model/OpenClassifier.h"

#include "Model/CheckForm.h"
#include "Model/NGramClassifier.h"
#include "Model/ScoreArithmetic.h"
#include "Text/Unicode.h"

#include <atomic>
#include <cassert>

namespace zarn {

namespace {

std::atomic<double>& sharedMargin() {
  static std::atomic<double> margin{0.6};
  return margin;
}

} // namespace

double OpenClassifier::defaultMargin() { return sharedMargin().load(std::memory_order_relaxed); }

void OpenClassifier::setDefaultMargin(double margin) {
  sharedMargin().store(margin, std::memory_order_relaxed);
}

OpenClassifier::OpenClassifier(std::shared_ptr<const OpenModel> model, double margin)
    : model(std::move(model)), margin(margin) {
  assert(this->model);
}

Decision OpenClassifier::evaluate(std::string_view typed) const { return evaluate(*model, margin, typed); }

Decision OpenClassifier::evaluate(const OpenModel& model, double margin, std::string_view typed,
                                  Scores* out) {
  std::string converted = LayoutMap::convert(typed);
  std::int64_t tc = model.count(typed);
  std::int64_t cc = model.count(converted);
  bool typedKnown = tc > 0 && scores::wide(cc) < scores::wide(dominance) * scores::wide(tc);
  std::optional<double> typedScore = model.score(typed), convertedScore = model.score(converted);
  double delta = typedScore && convertedScore ? scores::finiteOrZero(*convertedScore - *typedScore) : 0.0;
  if (out) *out = {typedScore, convertedScore};

  Decision::Action action = Decision::Action::keep;
  if (unicode::characterCount(typed) < 2 || converted == typed) {
    action = Decision::Action::keep;
  } else if (NGramClassifier::looksTechnical(typed) || typedKnown) {
    action = Decision::Action::keep;
  } else if (checkform::convertedLength(converted) == checkform::typedLength(typed) && delta >= margin) {
    bool switches = cc > 0 || !looksLikeRussianAbbreviation(typed);
    action = switches ? Decision::Action::switchLayout : Decision::Action::keep;
  } else {
    action = cc > 0 ? Decision::Action::switchLayout : Decision::Action::keep;
  }

  Decision decision;
  decision.action = action;
  decision.typed = std::string(typed);
  decision.converted = std::move(converted);
  decision.typedScore = 0;
  decision.convertedScore = scores::roundedScore(delta * 10);
  decision.typedKnown = typedKnown;
  decision.convertedKnown = cc > 0;
  decision.source = "open";
  return decision;
}

bool OpenClassifier::looksLikeRussianAbbreviation(std::string_view word) {
  std::string letters;
  std::size_t count = 0, vowels = 0;
  bool allUpper = true;
  unicode::forEachCharacter(word, [&](std::string_view c) {
    if (!unicode::isLetterCharacter(c)) return;
    letters += c;
    ++count;
    allUpper = allUpper && unicode::isUppercaseCharacter(c);
    static constexpr std::string_view kVowels[] = {"А", "Е", "Ё", "И", "О", "У", "Ы", "Э", "Ю", "Я"};
    for (std::string_view vowel : kVowels)
      if (unicode::canonicallyEqual(c, vowel)) ++vowels;
  });
  if (LayoutMap::script(letters) != LayoutMap::Script::cyrillic) return false;
  if (count < 2 || count > 6 || !allUpper) return false;
  return static_cast<double>(vowels) / static_cast<double>(count) < 0.3;
}

} // namespace zarn
