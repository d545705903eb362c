#include "Model/VelloquinClassifier.h"

#include "Support/ClassifierFixtures.h"
#include "Support/FakeSpelling.h"

#include <gtest/gtest.h>

using testing_support::FakeValidator;
using testing_support::ScoredWord;
using testing_support::scoringLexicon;
using zarn::Decision;
using zarn::EnsembleClassifier;
using zarn::LearnedWeights;
using zarn::NGramClassifier;
using zarn::TypingContext;
using zarn::VelloquinClassifier;
using Script = zarn::LayoutMap::Script;

namespace {

constexpr auto keep = Decision::Action::keep;
constexpr auto switchLayout = Decision::Action::switchLayout;

VelloquinClassifier classifier(const std::vector<ScoredWord>& words = {},
                               zarn::StringMap<std::string> rules = {},
                               std::map<std::string, std::set<std::string>> correct = {}) {
  EnsembleClassifier ensemble(NGramClassifier(scoringLexicon(words), "ru-en", 2),
                              std::make_shared<FakeValidator>(std::move(correct)), nullptr, 2);
  return VelloquinClassifier(std::move(ensemble), std::move(rules));
}

TypingContext after(std::optional<Script> previous) { return TypingContext(previous); }

LearnedWeights zeroWeights(double threshold) {
  LearnedWeights w;
  w.names = zarn::Features::names();
  w.weights.assign(10, 0);
  w.threshold = threshold;
  return w;
}

Decision decision(Decision::Action action, std::string typed, std::int64_t typedScore,
                  std::int64_t convertedScore, bool typedKnown, bool convertedKnown,
                  std::string source = "ngram") {
  Decision d;
  d.action = action;
  d.converted = zarn::LayoutMap::convert(typed);
  d.typed = std::move(typed);
  d.typedScore = typedScore;
  d.convertedScore = convertedScore;
  d.typedKnown = typedKnown;
  d.convertedKnown = convertedKnown;
  d.source = std::move(source);
  return d;
}

} // namespace

TEST(VelloquinClassifier, UserRulesComeFirst) {
  auto c = classifier({{"привет", 50}},
                      {{"ghbdtn", "keep"}, {"hello", "switch"}, {"d", "swich"}, {"world", "Switch"}});
  struct Case {
    std::string typed;
    Decision::Action action;
  };
  for (const Case& r :
       std::vector<Case>{{"GHBDTN", keep}, {"hello", switchLayout}, {"d", keep}, {"world", keep}}) {
    Decision d = c.decide(r.typed, after(Script::cyrillic));
    EXPECT_EQ(d.action, r.action) << r.typed;
    EXPECT_EQ(d.source, "rule");
    EXPECT_EQ(d.converted, zarn::LayoutMap::convert(r.typed));
    EXPECT_EQ(d.typedScore, 0);
    EXPECT_EQ(d.convertedScore, 0);
    EXPECT_FALSE(d.typedKnown);
    EXPECT_FALSE(d.convertedKnown);
  }
}

TEST(VelloquinClassifier, OneLetterWords) {
  auto c = classifier({{"в", 100}});
  struct Case {
    std::string typed;
    std::optional<Script> previous;
    Decision::Action action;
  };
  const std::vector<Case> cases = {
      {"d", std::nullopt, keep}, // never sent to the ensemble, whatever it would say
      {"d", Script::neutral, keep},
      {"d", Script::cyrillic, switchLayout}, // d is the key of в
      {"s", Script::cyrillic, keep},         // ы is not a one-letter word
      {"d", Script::latin, keep},
      {"ш", Script::latin, switchLayout}, // ш is on the key of i
      {"ш", Script::cyrillic, keep},
      {"a", Script::cyrillic, keep},         // "a" converts to ф, no Russian word
      {"ф", Script::latin, switchLayout},    // ф is on the key of a
      {"f", Script::cyrillic, switchLayout}, // and f on the key of а
      {"1", Script::cyrillic, keep},
  };
  for (const Case& k : cases) {
    Decision d = c.decide(k.typed, after(k.previous));
    EXPECT_EQ(d.action, k.action) << k.typed;
    EXPECT_EQ(d.source, k.action == switchLayout ? "context" : "ensemble") << k.typed;
    EXPECT_EQ(d.convertedKnown, k.action == switchLayout) << k.typed;
    EXPECT_EQ(d.convertedScore, 0) << k.typed;
  }
}

TEST(VelloquinClassifier, LearnedWeightsReDecide) {
  auto c = classifier({{"привет", 50}});
  ASSERT_EQ(c.decide("ghbdtn", after(std::nullopt)).action, switchLayout);
  c.weights = zeroWeights(0.5); // probability 0.5 switches every judged word
  Decision same = c.decide("ghbdtn", after(Script::latin));
  EXPECT_EQ(same.action, switchLayout);
  EXPECT_EQ(same.source, "ngram");
  Decision learned = c.decide("hello", after(Script::latin));
  EXPECT_EQ(learned.action, switchLayout);
  EXPECT_EQ(learned.source, "learned");

  c.weights = zeroWeights(0.6);
  Decision kept = c.decide("ghbdtn", after(std::nullopt));
  EXPECT_EQ(kept.action, keep);
  EXPECT_EQ(kept.source, "learned");
  EXPECT_EQ(kept.convertedScore, 50); // only action and source change
}

TEST(VelloquinClassifier, WordsWithoutFeaturesTakeTheContextPath) {
  auto c = classifier();
  c.weights = zeroWeights(0.5);
  // A technical word is returned unchanged by the context step, even after a Russian word.
  Decision technical = c.decide("a_b", after(Script::cyrillic));
  EXPECT_EQ(technical, c.base.evaluate("a_b"));
  // A word that converts to itself: no features either.
  EXPECT_EQ(c.decide("12", after(Script::cyrillic)).action, keep);
}

TEST(VelloquinClassifier, ContextAdjustsTheEnsembleWithoutWeights) {
  // "ghbd" is unknown to the lexicon and keeps; after a Russian word, at 4 letters, it switches.
  auto c = classifier();
  Decision d = c.decide("ghbd", after(Script::cyrillic));
  EXPECT_EQ(d.action, switchLayout);
  EXPECT_EQ(d.source, "context");
  EXPECT_EQ(c.decide("ghbd", after(Script::latin)).action, keep);
}

TEST(VelloquinClassifier, ApplyContext) {
  struct Case {
    const char* what;
    Decision d;
    std::optional<Script> previous;
    Decision::Action action;
  };
  const std::vector<Case> cases = {
      // A switch of a Latin word after a Latin word, conversion unknown and less than 2 × margin ahead.
      {"weak switch", decision(switchLayout, "ghbd", 0, 3, false, false), Script::latin, keep},
      {"strong switch", decision(switchLayout, "ghbd", 0, 4, false, false), Script::latin, switchLayout},
      {"known conversion", decision(switchLayout, "ghbd", 0, 3, false, true), Script::latin, switchLayout},
      {"other context", decision(switchLayout, "ghbd", 0, 3, false, false), Script::cyrillic, switchLayout},
      // A keep of an unknown word after a word of the other script.
      {"4 letters", decision(keep, "ghbd", 0, 0, false, false), Script::cyrillic, switchLayout},
      {"behind", decision(keep, "ghbd", 1, 0, false, false), Script::cyrillic, keep},
      {"3 letters", decision(keep, "ghb", 0, 0, false, false), Script::cyrillic, keep},
      {"3 letters, known", decision(keep, "ghb", 0, 0, false, true), Script::cyrillic, switchLayout},
      // A keep of a known word: only with a known conversion and a lower-case letter.
      {"known both", decision(keep, "ghbd", 0, 0, true, true), Script::cyrillic, switchLayout},
      {"capitals", decision(keep, "GHBD", 0, 0, true, true), Script::cyrillic, keep},
      {"conversion unknown", decision(keep, "ghbd", 0, 0, true, false), Script::cyrillic, keep},
      // Never: no or neutral context, a rule, a technical word.
      {"no context", decision(keep, "ghbd", 0, 0, false, false), std::nullopt, keep},
      {"neutral", decision(keep, "ghbd", 0, 0, false, false), Script::neutral, keep},
      {"rule", decision(keep, "ghbd", 0, 0, false, false, "rule"), Script::cyrillic, keep},
      {"technical", decision(keep, "gh_bd", 0, 0, false, false), Script::cyrillic, keep},
  };
  for (const Case& c : cases) {
    Decision out = VelloquinClassifier::applyContext(c.d, after(c.previous), 2);
    EXPECT_EQ(out.action, c.action) << c.what;
    EXPECT_EQ(out.source, out.action == c.d.action ? c.d.source : "context") << c.what;
    Decision fields = out;
    fields.action = c.d.action;
    fields.source = c.d.source;
    EXPECT_EQ(fields, c.d) << c.what; // words, scores and flags stay
  }
}

TEST(VelloquinClassifier, ApplyContextComparesScoresExactly) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  // A lead that would overflow 64 bits is still a lead.
  Decision huge = decision(switchLayout, "ghbd", min, max, false, false);
  EXPECT_EQ(VelloquinClassifier::applyContext(huge, after(Script::latin), max).action, switchLayout);
  Decision behind = decision(keep, "ghbd", max, min, false, false);
  EXPECT_EQ(VelloquinClassifier::applyContext(behind, after(Script::cyrillic), 2).action, keep);
}
