#include "Model/Features.h"

#include "Model/EnsembleClassifier.h"
#include "Support/ClassifierFixtures.h"
#include "Support/FakeSpelling.h"

#include <gtest/gtest.h>

using testing_support::FakeValidator;
using testing_support::Question;
using testing_support::ScoredWord;
using testing_support::scoringLexicon;
using zarn::Decision;
using zarn::EnsembleClassifier;
using zarn::Features;
using zarn::NGramClassifier;
using zarn::TypingContext;
using Script = zarn::LayoutMap::Script;
using Values = std::vector<double>;

namespace {

struct Stack {
  std::shared_ptr<FakeValidator> validator;
  EnsembleClassifier ensemble;

  explicit Stack(const std::vector<ScoredWord>& words,
                 std::map<std::string, std::set<std::string>> correct = {},
                 std::shared_ptr<const zarn::OpenModel> open = nullptr)
      : validator(std::make_shared<FakeValidator>(std::move(correct))),
        ensemble(NGramClassifier(scoringLexicon(words), "ru-en", 2), validator, std::move(open), 2) {}

  std::optional<Features> extract(const std::string& typed, TypingContext context = TypingContext()) const {
    return Features::extract(typed, ensemble.evaluate(typed), ensemble, context);
  }
};

} // namespace

TEST(Features, NamesInOrder) {
  EXPECT_EQ(Features::names(),
            (std::vector<std::string>{"bias", "ngram_delta", "typed_known", "converted_known", "typed_valid",
                                      "converted_valid", "context", "short", "all_caps", "open_delta"}));
}

TEST(Features, WordsTheLearnedLayerDoesNotJudge) {
  Stack s({});
  for (std::string word : {"a", "123", "a_b", "ab12", "!?"}) EXPECT_EQ(s.extract(word), std::nullopt) << word;
}

TEST(Features, GhbdtnWithEachContext) {
  Stack s({{"ghbdtn", 3}, {"привет", 48, true}}, {{"en", {}}, {"ru", {"привет"}}});
  struct Case {
    std::optional<Script> previous;
    double context;
  };
  for (const Case& c : std::vector<Case>{
           {Script::cyrillic, 1}, {Script::latin, -1}, {std::nullopt, 0}, {Script::neutral, 0}}) {
    auto f = s.extract("ghbdtn", TypingContext(c.previous));
    ASSERT_TRUE(f);
    // 45 points ahead: 4.5 clamped to 3.
    EXPECT_EQ(f->values, (Values{1, 3, 0, 1, 0, 1, c.context, 0, 0, 0}));
  }
}

TEST(Features, NgramDeltaIsScaledAndClamped) {
  Stack s({{"ghbdtn", 12}});
  auto f = s.extract("ghbdtn");
  ASSERT_TRUE(f);
  EXPECT_DOUBLE_EQ(f->values[1], -1.2);
  EXPECT_EQ(f->values[4], 0.5); // the validator knows no language
  EXPECT_EQ(f->values[5], 0.5);
}

TEST(Features, ConvertedWordWithYoIsScoredByItsBetterForm) {
  // "ёж" is typed on the keys "`;"; only its plain form "еж" is known to the lexicon.
  Stack s({{"еж", 7, true}});
  auto f = s.extract("`;");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->values[1], 0.7);
  EXPECT_EQ(f->values[3], 1);
}

TEST(Features, SpellCheckForms) {
  {
    Stack s({}, {{"en", {"b."}}, {"ru", {}}});
    auto f = s.extract("b.");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->values[4], 1);
    EXPECT_EQ(f->values[5], 0);
    s.validator->forget();
    Features::extract("b.", s.ensemble.evaluate("b."), s.ensemble, TypingContext());
    // The ensemble's answers were its own; the features ask again, typed form first.
    EXPECT_EQ(s.validator->questions(),
              (std::vector<Question>{{"b.", "en"}, {"ию", "ru"}, {"b.", "en"}, {"ию", "ru"}}));
  }
  {
    Stack s({}, {{"en", {"b"}}, {"ru", {"и"}}});
    auto f = s.extract("b!");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->values[4], 0.5); // one character each: not asked
    EXPECT_EQ(f->values[5], 0.5);
    EXPECT_TRUE(s.validator->questions().empty());
  }
  {
    // A neutral typed word is not asked; its conversion is, in its own script.
    Stack s({}, {{"en", {}}, {"ru", {"ééю"}}});
    auto f = s.extract("éé.");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->values[4], 0.5);
    EXPECT_EQ(f->values[5], 1);
  }
}

TEST(Features, Shape) {
  Stack s({});
  struct Case {
    std::string typed;
    double isShort, allCaps;
  };
  const std::vector<Case> cases = {
      {"PLHFDCNDEQ", 0, 1}, {"Ghbdtn", 0, 0}, {"GH", 1, 1},   {"P.", 1, 1},
      {"P!", 1, 0},         {"abc", 1, 0},    {"abcd", 0, 0}, {"ЗДР", 1, 1},
  };
  for (const Case& c : cases) {
    auto f = s.extract(c.typed);
    ASSERT_TRUE(f) << c.typed;
    EXPECT_EQ(f->values[7], c.isShort) << c.typed;
    EXPECT_EQ(f->values[8], c.allCaps) << c.typed;
  }
}

TEST(Features, OpenDelta) {
  auto full = std::make_shared<zarn::OpenModel>(
      zarn::OpenModel::fromLists({{"привет", 100}, {"мир", 10}}, {{"hello", 100}, {"world", 10}}, {}, 1));
  Stack s({}, {}, full);
  auto f = s.extract("ghbdtn");
  ASSERT_TRUE(f);
  double delta = *full->score("привет") - *full->score("ghbdtn");
  EXPECT_EQ(f->values[9], std::clamp(delta, -3.0, 3.0));

  auto latinOnly = std::make_shared<zarn::OpenModel>(*full);
  latinOnly->models.erase(Script::cyrillic);
  Stack half({}, {}, latinOnly);
  EXPECT_EQ(half.extract("ghbdtn")->values[9], 0);
  EXPECT_EQ(Stack({}).extract("ghbdtn")->values[9], 0);
}

TEST(Features, EvidenceFromTheEnsembleGivesTheSameFeatures) {
  auto open = std::make_shared<zarn::OpenModel>(
      zarn::OpenModel::fromLists({{"привет", 100}, {"мир", 10}}, {{"hello", 100}, {"world", 10}}, {}, 1));
  for (auto model : {std::shared_ptr<const zarn::OpenModel>(open), std::shared_ptr<const zarn::OpenModel>()}) {
    for (auto words : {std::vector<ScoredWord>{{"ghbdtn", 3}, {"привет", 48, true}, {"еж", 7, true}},
                       std::vector<ScoredWord>{}}) {
      Stack s(words, {{"en", {"hello"}}, {"ru", {"привет"}}}, model);
      for (std::string typed : {"ghbdtn", "hello", "руддщ", "`;", "Ghbdtn!", "b."}) {
        zarn::EnsembleEvidence evidence;
        Decision d = s.ensemble.evaluate(typed, &evidence);
        EXPECT_EQ(d, s.ensemble.evaluate(typed)) << typed;
        EXPECT_EQ(Features::extract(typed, d, s.ensemble, TypingContext(Script::latin), &evidence),
                  Features::extract(typed, d, s.ensemble, TypingContext(Script::latin)))
            << typed;
      }
    }
  }
}
