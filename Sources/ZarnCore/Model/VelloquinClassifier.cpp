#include "Model/VelloquinClassifier.h"

#include "Model/ScoreArithmetic.h"
#include "Text/Unicode.h"

#include <cmath>

namespace zarn {

namespace {

Decision verdict(Decision::Action action, std::string_view typed, std::string converted, bool convertedKnown,
                 std::string source) {
  Decision decision;
  decision.action = action;
  decision.typed = std::string(typed);
  decision.converted = std::move(converted);
  decision.convertedKnown = convertedKnown;
  decision.source = std::move(source);
  return decision;
}

bool holdsLowercase(std::string_view text) {
  bool found = false;
  unicode::forEachCharacter(text,
                            [&](std::string_view c) { found = found || unicode::isLowercaseCharacter(c); });
  return found;
}

} // namespace

VelloquinClassifier::VelloquinClassifier(EnsembleClassifier base, StringMap<std::string> rules,
                                         std::optional<LearnedWeights> weights)
    : base(std::move(base)), rules(std::move(rules)), weights(std::move(weights)) {}

const std::map<LayoutMap::Script, StringSet>& VelloquinClassifier::oneLetter() {
  static const std::map<LayoutMap::Script, StringSet> instance{
      {LayoutMap::Script::cyrillic, {"в", "с", "и", "а", "о", "у", "к", "я"}},
      {LayoutMap::Script::latin, {"a", "i"}},
  };
  return instance;
}

Decision VelloquinClassifier::decide(std::string_view typed, const TypingContext& context) const {
  std::string converted = LayoutMap::convert(typed);

  if (auto rule = rules.find(unicode::lowerNFC(typed)); rule != rules.end()) {
    auto action = rule->second == "switch" ? Decision::Action::switchLayout : Decision::Action::keep;
    return verdict(action, typed, std::move(converted), false, "rule");
  }

  if (unicode::characterCount(typed) == 1) {
    if (oneLetterSwitch(typed, converted, context))
      return verdict(Decision::Action::switchLayout, typed, std::move(converted), true, "context");
    return verdict(Decision::Action::keep, typed, std::move(converted), false, base.name());
  }

  EnsembleEvidence evidence;
  Decision d = base.evaluate(typed, &evidence);
  if (weights) {
    if (std::optional<Features> features = Features::extract(typed, d, base, context, &evidence)) {
      double probability = scores::finiteOrZero(weights->probability(*features));
      auto learned =
          probability >= weights->threshold ? Decision::Action::switchLayout : Decision::Action::keep;
      if (learned != d.action) {
        d.action = learned;
        d.source = "learned";
      }
      return d;
    }
  }
  return applyContext(std::move(d), context, base.ngram.margin);
}

bool VelloquinClassifier::oneLetterSwitch(std::string_view typed, std::string_view converted,
                                          const TypingContext& context) {
  if (!context.previous || *context.previous == LayoutMap::Script::neutral) return false;
  LayoutMap::Script p = *context.previous;
  if (LayoutMap::script(converted) != p) return false;
  LayoutMap::Script typedScript = LayoutMap::script(typed);
  if (typedScript == p) return false;
  const auto& sets = oneLetter();
  if (!sets.at(p).count(unicode::lowerNFC(converted))) return false;
  auto own = sets.find(typedScript);
  return own == sets.end() || !own->second.count(unicode::lowerNFC(typed));
}

Decision VelloquinClassifier::applyContext(Decision d, const TypingContext& context, std::int64_t margin) {
  if (!context.previous || *context.previous == LayoutMap::Script::neutral) return d;
  if (d.source == "rule" || NGramClassifier::looksTechnical(d.typed)) return d;
  LayoutMap::Script p = *context.previous;
  LayoutMap::Script st = LayoutMap::script(d.typed), sc = LayoutMap::script(d.converted);
  scores::Wide lead = scores::wide(d.convertedScore) - scores::wide(d.typedScore);

  bool change = false;
  if (d.shouldSwitch()) {
    change = st == p && sc != p && !d.convertedKnown && lead < 2 * scores::wide(margin);
  } else if (!d.typedKnown) {
    change = sc == p && st != p && lead >= 0 && (unicode::characterCount(d.typed) > 3 || d.convertedKnown);
  } else {
    change = d.convertedKnown && sc == p && st != p && holdsLowercase(d.typed);
  }
  if (!change) return d;
  d.action = d.shouldSwitch() ? Decision::Action::keep : Decision::Action::switchLayout;
  d.source = "context";
  return d;
}

} // namespace zarn
