#include "Model/OpenClassifier.h"

#include "Model/ScoreArithmetic.h"
#include "Support/ClassifierFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testing_support::countingOpenModel;
using zarn::Decision;
using zarn::OpenClassifier;
using zarn::OpenModel;
using Script = zarn::LayoutMap::Script;

namespace {

constexpr auto keep = Decision::Action::keep;
constexpr auto switchLayout = Decision::Action::switchLayout;

// A small corpus: enough for the character models to tell the two languages apart.
std::shared_ptr<const OpenModel> smallCorpus() {
  static const auto model = std::make_shared<const OpenModel>(OpenModel::fromLists({{"привет", 900},
                                                                                    {"мир", 500},
                                                                                    {"дом", 400},
                                                                                    {"работа", 300},
                                                                                    {"вопрос", 300},
                                                                                    {"время", 600},
                                                                                    {"человек", 500},
                                                                                    {"говорить", 200},
                                                                                    {"спасибо", 400},
                                                                                    {"хорошо", 700}},
                                                                                   {{"hello", 900},
                                                                                    {"world", 500},
                                                                                    {"house", 400},
                                                                                    {"work", 300},
                                                                                    {"question", 300},
                                                                                    {"time", 600},
                                                                                    {"people", 500},
                                                                                    {"speak", 200},
                                                                                    {"thanks", 400},
                                                                                    {"good", 700}},
                                                                                   {}, 1));
  return model;
}

} // namespace

TEST(OpenClassifier, DecisionFields) {
  OpenClassifier classifier(smallCorpus(), 0.6);
  EXPECT_EQ(classifier.name(), "open");
  Decision d = classifier.evaluate("ghbdtn");
  EXPECT_EQ(d.action, switchLayout);
  EXPECT_EQ(d.typed, "ghbdtn");
  EXPECT_EQ(d.converted, "привет");
  EXPECT_EQ(d.typedScore, 0);
  double delta = *smallCorpus()->score("привет") - *smallCorpus()->score("ghbdtn");
  EXPECT_EQ(d.convertedScore, std::llround(delta * 10));
  EXPECT_FALSE(d.typedKnown);
  EXPECT_TRUE(d.convertedKnown);
  EXPECT_EQ(d.source, "open");

  EXPECT_EQ(classifier.evaluate("hello").action, keep);
  EXPECT_TRUE(classifier.evaluate("hello").typedKnown);
  EXPECT_EQ(classifier.evaluate("руддщ").action, switchLayout);
  EXPECT_EQ(classifier.evaluate("привет").action, keep);
}

TEST(OpenClassifier, ShortAndUnchangedWordsKeepButCarryTheirScore) {
  OpenClassifier classifier(smallCorpus(), 0.6);
  for (std::string word : {"f", "123", "!?"}) {
    Decision d = classifier.evaluate(word);
    EXPECT_EQ(d.action, keep) << word;
    auto t = smallCorpus()->score(word), c = smallCorpus()->score(d.converted);
    EXPECT_EQ(d.convertedScore, t && c ? std::llround((*c - *t) * 10) : 0) << word;
  }
}

TEST(OpenClassifier, TypedWordIsKnownUnlessTheConversionDominates) {
  struct Case {
    std::int64_t typed, converted;
    bool known;
  };
  for (const Case& c :
       std::vector<Case>{{10, 499, true}, {10, 500, false}, {0, 0, false}, {0, 7, false}, {1, 0, true}}) {
    auto model = countingOpenModel({{"руддщ", c.converted}}, {{"hello", c.typed}});
    Decision d = OpenClassifier(model, 0.6).evaluate("hello");
    EXPECT_EQ(d.typedKnown, c.known) << c.typed << " / " << c.converted;
    // Without character models the delta is 0, so only the corpus can switch.
    EXPECT_EQ(d.action, !c.known && c.converted > 0 ? switchLayout : keep);
    EXPECT_EQ(d.convertedScore, 0);
  }
}

TEST(OpenClassifier, MarginIsInclusive) {
  auto model = smallCorpus();
  // "ыефк" is no corpus word, so only the score lead can switch "star".
  double delta = *model->score("ыефк") - *model->score("star");
  ASSERT_EQ(model->count("ыефк"), 0);
  EXPECT_EQ(OpenClassifier(model, delta).evaluate("star").action, switchLayout);
  EXPECT_EQ(OpenClassifier(model, std::nextafter(delta, 100.0)).evaluate("star").action, keep);
}

TEST(OpenClassifier, ScoresRoundHalvesAwayFromZero) {
  using zarn::scores::roundedScore;
  EXPECT_EQ(roundedScore(0.6 * 10), 6);
  EXPECT_EQ(roundedScore(-0.25 * 10), -3);
  EXPECT_EQ(roundedScore(0.25 * 10), 3);
  EXPECT_EQ(roundedScore(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(roundedScore(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(roundedScore(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(roundedScore(-1e300), std::numeric_limits<std::int64_t>::min());
}

TEST(OpenClassifier, NonFiniteScoresCountAsZero) {
  // A word counted 0 leaves n-grams of weight 0, and ln 0 takes a score to -inf.
  auto model = std::make_shared<OpenModel>(OpenModel::fromLists({{"фс", 1}}, {{"ab", 1}, {"ac", 0}}, {}, 1));
  ASSERT_EQ(model->score("ac"), -std::numeric_limits<double>::infinity());
  Decision d = OpenClassifier(model, 0.6).evaluate("ac");
  EXPECT_EQ(d.convertedScore, 0);
  EXPECT_EQ(d.action, switchLayout); // the delta counts as 0: below the margin, the corpus decides
}

TEST(OpenClassifier, LetterCountsMustAgreeForTheScoreTest) {
  // "хорошо" holds х, which converts to "[": the counts differ and only the corpus can switch.
  auto model = smallCorpus();
  Decision fromRussian = OpenClassifier(model, -100).evaluate("хоро");
  EXPECT_EQ(fromRussian.converted, "[jhj");
  EXPECT_EQ(fromRussian.action, keep);
  // Typed with the "[" key in Latin, the word passes the count test (4 against 4).
  Decision fromLatin = OpenClassifier(model, -100).evaluate("[jhj");
  EXPECT_EQ(fromLatin.converted, "хоро");
  EXPECT_EQ(fromLatin.action, switchLayout);
}

TEST(OpenClassifier, TechnicalWordsKeep) {
  auto model = countingOpenModel({{"фи_и", 100}, {"фи12", 100}}, {});
  for (std::string word : {"a_b", "ab12", "me@x"})
    EXPECT_EQ(OpenClassifier(model, 0.6).evaluate(word).action, keep);
}

TEST(OpenClassifier, RussianAbbreviations) {
  struct Case {
    std::string word;
    bool abbreviation;
  };
  const std::vector<Case> cases = {
      {"МКС", true},      {"ГОСТ", true}, {"СССР", true}, {"ООН", false}, {"ВУЗ", false}, // 1 of 3 vowels
      {"ВКЛМНПР", false},                                                                 // seven letters
      {"МКс", false},     {"М", false},   {"MKS", false}, {"М-К", true},  {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OpenClassifier::looksLikeRussianAbbreviation(c.word), c.abbreviation) << c.word;
}

TEST(OpenClassifier, AbbreviationDoesNotSwitchOnTheScoreAlone) {
  auto model = smallCorpus();
  // "ГОСТ" converts to "UJCN"; without a corpus count only the score could switch it.
  EXPECT_EQ(OpenClassifier(model, -100).evaluate("ГОСТ").action, keep);
  EXPECT_EQ(OpenClassifier(model, -100).evaluate("ГОРА").action, switchLayout); // not an abbreviation
}

TEST(OpenClassifier, DefaultMargin) { EXPECT_EQ(OpenClassifier::defaultMargin(), 0.6); }
