#include "Model/EnsembleClassifier.h"

#include "Support/ClassifierFixtures.h"
#include "Support/FakeSpelling.h"

#include <gtest/gtest.h>

using testing_support::countingOpenModel;
using testing_support::FakeValidator;
using testing_support::Question;
using testing_support::ScoredWord;
using testing_support::scoringLexicon;
using zarn::Decision;
using zarn::EnsembleClassifier;
using zarn::NGramClassifier;

namespace {

constexpr auto keep = Decision::Action::keep;
constexpr auto switchLayout = Decision::Action::switchLayout;

using Table = std::map<std::string, std::set<std::string>>;

struct Stack {
  std::shared_ptr<FakeValidator> validator;
  EnsembleClassifier ensemble;

  Stack(const std::vector<ScoredWord>& words, Table correct,
        std::shared_ptr<const zarn::OpenModel> open = nullptr, zarn::StringMap<std::string> userRules = {})
      : validator(std::make_shared<FakeValidator>(std::move(correct))),
        ensemble(NGramClassifier(scoringLexicon(words, std::move(userRules)), "ru-en", 2), validator,
                 std::move(open), 2) {}
};

} // namespace

TEST(EnsembleClassifier, WithoutOpenModelThePrimaryIsTheNgramDecision) {
  Stack s({{"руд", 10}, {"рудд", 10}}, {{"en", {"hel", "hell"}}, {"ru", {"руд", "рудд"}}});
  EXPECT_EQ(s.ensemble.name(), "ensemble");
  EXPECT_EQ(s.ensemble.primary("hel"), s.ensemble.ngram.evaluate("hel"));
  // Both forms valid: a switch of at most 3 letters stays a switch, never asking for counts.
  Decision three = s.ensemble.evaluate("hel");
  EXPECT_EQ(three.action, switchLayout);
  EXPECT_EQ(three.source, "ngram");
  EXPECT_TRUE(three.typedKnown);
  EXPECT_TRUE(three.convertedKnown);
  // Of 4 letters it becomes a keep.
  Decision four = s.ensemble.evaluate("hell");
  EXPECT_EQ(four.action, keep);
  EXPECT_EQ(four.source, "ensemble");
  EXPECT_EQ(four.typedScore, 0);
  EXPECT_EQ(four.convertedScore, 10);
}

TEST(EnsembleClassifier, EmptyNgramsTakeTheOpenDecision) {
  auto open = countingOpenModel({{"привет", 5}}, {});
  Stack s({}, {}, open);
  Decision d = s.ensemble.primary("ghbdtn");
  EXPECT_EQ(d.action, switchLayout);
  EXPECT_EQ(d.source, "open");
  EXPECT_EQ(s.ensemble.evaluate("ghbdtn"), d); // the validator knows no language
}

TEST(EnsembleClassifier, OpenOverridesAnNgramKeepForCommonWords) {
  for (std::int64_t count : {999, 1000}) {
    Stack s({{"zzz", 1}}, {}, countingOpenModel({{"привет", count}}, {}));
    Decision d = s.ensemble.evaluate("ghbdtn");
    if (count == 1000) {
      EXPECT_EQ(d.action, switchLayout);
      EXPECT_EQ(d.source, "open");
      EXPECT_FALSE(d.typedKnown);
      EXPECT_TRUE(d.convertedKnown);
      EXPECT_EQ(d.typedScore, 0);
      EXPECT_EQ(d.convertedScore, 0); // the n-gram scores stay
    } else {
      EXPECT_EQ(d, s.ensemble.ngram.evaluate("ghbdtn"));
    }
  }
}

TEST(EnsembleClassifier, UserRuleBlocksTheOverrideAndTheSpellCheck) {
  Stack s({{"zzz", 1}}, {{"en", {}}, {"ru", {"привет"}}}, countingOpenModel({{"привет", 5000}}, {}),
          {{"ghbdtn", "keep"}});
  Decision d = s.ensemble.evaluate("GHBDTN");
  EXPECT_EQ(d.action, keep);
  EXPECT_EQ(d.source, "ngram");
  EXPECT_TRUE(s.validator->questions().empty());
}

TEST(EnsembleClassifier, WordsThatCannotBeCheckedBothWaysAreNotSent) {
  Stack s({{"zzz", 1}}, {{"en", {}}, {"ru", {}}});
  // Digits only, a conversion of the same (neutral) script, one letter, and х converting to "[".
  for (std::string word : {"123", ";'", "f", "хорошо"}) {
    EXPECT_EQ(s.ensemble.evaluate(word), s.ensemble.primary(word)) << word;
  }
  EXPECT_TRUE(s.validator->questions().empty());
}

TEST(EnsembleClassifier, MisspeltTypedCorrectConvertedSwitchesWithinTheScoreAllowance) {
  for (std::int32_t converted : {3, 2}) {
    Stack s({{"ghbdtn", 5}, {"привет", converted}}, {{"en", {}}, {"ru", {"привет"}}});
    Decision d = s.ensemble.evaluate("ghbdtn");
    EXPECT_EQ(d.typedScore, 5);
    EXPECT_EQ(d.convertedScore, converted);
    if (converted == 3) { // 3 + 2 is not below 5
      EXPECT_EQ(d.action, switchLayout);
      EXPECT_EQ(d.source, "ensemble");
    } else {
      EXPECT_EQ(d.action, keep);
      EXPECT_EQ(d.source, "ngram");
    }
    EXPECT_FALSE(d.typedKnown);
    EXPECT_TRUE(d.convertedKnown);
    // The typed form is asked first.
    EXPECT_EQ(s.validator->questions(), (std::vector<Question>{{"ghbdtn", "en"}, {"привет", "ru"}}));
  }
}

TEST(EnsembleClassifier, MisspeltTypedCorrectConvertedKeepsAKnownTypedWord) {
  Stack s({{"ghbdtn", 0, true}}, {{"en", {}}, {"ru", {"привет"}}});
  EXPECT_EQ(s.ensemble.evaluate("ghbdtn").action, keep);
}

TEST(EnsembleClassifier, CorrectTypedMisspeltConvertedKeeps) {
  Stack s({{"привет", 10}}, {{"en", {"ghbdtn"}}, {"ru", {}}});
  ASSERT_EQ(s.ensemble.primary("ghbdtn").action, switchLayout);
  Decision d = s.ensemble.evaluate("ghbdtn");
  EXPECT_EQ(d.action, keep);
  EXPECT_EQ(d.source, "ensemble");
  EXPECT_TRUE(d.typedKnown);
  EXPECT_FALSE(d.convertedKnown);
}

TEST(EnsembleClassifier, BothCorrectShortSwitchYieldsToACommonTypedWord) {
  for (std::int64_t count : {999, 1000}) {
    Stack s({{"руд", 10}}, {{"en", {"hel"}}, {"ru", {"руд"}}}, countingOpenModel({}, {{"hel", count}}));
    // The open layer keeps (the typed word is common), so the n-gram switch is the primary.
    Decision d = s.ensemble.evaluate("hel");
    EXPECT_EQ(d.action, count < 1000 ? switchLayout : keep) << count;
  }
}

TEST(EnsembleClassifier, NoRussianSpellCheckLeavesDecisionsAlone) {
  Stack s({{"привет", 10}}, {{"en", {"ghbdtn"}}});
  EXPECT_EQ(s.ensemble.evaluate("ghbdtn"), s.ensemble.primary("ghbdtn"));
  EXPECT_EQ(s.ensemble.evaluate("руддщ"), s.ensemble.primary("руддщ")); // typed form asked first: none
  EXPECT_EQ(s.validator->questions(),
            (std::vector<Question>{{"ghbdtn", "en"}, {"привет", "ru"}, {"руддщ", "ru"}}));
}

TEST(EnsembleClassifier, ChecksFormsWithoutOtherPunctuation) {
  Stack s({{"руддщ", 10}}, {{"en", {}}, {"ru", {}}});
  s.ensemble.evaluate("hello!");
  s.ensemble.evaluate("b.");
  EXPECT_EQ(s.validator->questions(),
            (std::vector<Question>{{"hello", "en"}, {"руддщ", "ru"}, {"b.", "en"}, {"ию", "ru"}}));
}
