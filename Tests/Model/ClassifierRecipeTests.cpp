#include "Model/ClassifierRecipe.h"

#include "Database/ZarnDatabase.h"
#include "Model/Features.h"
#include "Support/FakeSpelling.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

namespace {

using testing_support::FakeSpellChecker;
using testing_support::Question;
using zarn::ClassifierRecipe;
using zarn::LearnedWeights;
using zarn::ZarnDatabase;

LearnedWeights trained(std::int64_t samples) {
  LearnedWeights w;
  w.names = zarn::Features::names();
  w.weights.assign(w.names.size(), 0.25);
  w.threshold = 0.6;
  w.trainedAt = 1736000000;
  w.samples = samples;
  return w;
}

std::shared_ptr<const zarn::Lexicon> lexicon() {
  auto lexicon = std::make_shared<zarn::Lexicon>(zarn::Lexicon::empty());
  lexicon->languages = {{1, "en-de"}, {2, "ru-en"}};
  return lexicon;
}

struct ClassifierRecipeTest : ::testing::Test {
  testing_support::TempDir dir;
  std::shared_ptr<FakeSpellChecker> spelling = std::make_shared<FakeSpellChecker>(
      std::vector<std::string>{"ru_RU", "en_US"},
      std::map<std::string, std::set<std::string>>{{"ru", {"привет"}}, {"en", {"hello"}}});

  std::unique_ptr<ZarnDatabase> store() {
    return std::make_unique<ZarnDatabase>(dir / "velloquin.sqlite", true,
                                          ZarnDatabase::applicationBusyTimeout);
  }
};

TEST_F(ClassifierRecipeTest, BuildsTheThreeLayers) {
  auto db = store();
  for (int i = 0; i < 12; ++i) db->setUserRule("word" + std::to_string(i), i % 2 ? "keep" : "switch");
  db->setLearnedWeights(trained(3400));

  const zarn::VelloquinClassifier classifier =
      ClassifierRecipe::classifier(lexicon(), nullptr, spelling, db.get());
  EXPECT_EQ(classifier.base.ngram.langID(), 2u) << "the pair ru-en";
  EXPECT_EQ(classifier.base.ngram.margin, 2);
  EXPECT_EQ(classifier.base.maxScoreAgainst, 2);
  EXPECT_EQ(classifier.base.open, nullptr);
  EXPECT_EQ(classifier.rules.size(), 12u);
  EXPECT_EQ(classifier.rules.at("word0"), "switch");
  ASSERT_TRUE(classifier.weights);
  EXPECT_EQ(classifier.weights->samples, 3400);

  // The ensemble spells both forms through the given checker.
  classifier.decide("ghbdtn", zarn::TypingContext{});
  const std::vector<Question> asked = spelling->questions();
  EXPECT_NE(std::find(asked.begin(), asked.end(), Question{"привет", "ru"}), asked.end());
}

// Whatever is wrong with the store, the classifier is built; only the broken part is left out.
TEST_F(ClassifierRecipeTest, StoreFailuresLeaveOutRulesOrWeights) {
  EXPECT_TRUE(ClassifierRecipe::userRules(nullptr).empty());
  EXPECT_EQ(ClassifierRecipe::learnedWeights(nullptr), std::nullopt);
  const zarn::VelloquinClassifier without =
      ClassifierRecipe::classifier(lexicon(), nullptr, spelling, nullptr);
  EXPECT_TRUE(without.rules.empty());
  EXPECT_EQ(without.weights, std::nullopt);

  auto db = store();
  db->setUserRule("ok", "keep");
  EXPECT_EQ(ClassifierRecipe::learnedWeights(db.get()), std::nullopt) << "no key";
  for (const char* text : {"not json", "{}", "{\"weights\":[1,2]}", ""}) {
    db->setMeta(ClassifierRecipe::learnedWeightsKey, text);
    const zarn::VelloquinClassifier classifier =
        ClassifierRecipe::classifier(lexicon(), nullptr, spelling, db.get());
    EXPECT_EQ(classifier.weights, std::nullopt) << "undecodable: " << text;
    EXPECT_EQ(classifier.rules.size(), 1u) << text;
  }

  // Tables that cannot be read (a damaged or foreign-edited file).
  db->setLearnedWeights(trained(5));
  db->exec("DROP TABLE user_rule");
  EXPECT_TRUE(ClassifierRecipe::userRules(db.get()).empty());
  EXPECT_EQ(ClassifierRecipe::learnedWeights(db.get()), trained(5));
  db->exec("DROP TABLE meta");
  EXPECT_EQ(ClassifierRecipe::learnedWeights(db.get()), std::nullopt);
  const zarn::VelloquinClassifier broken =
      ClassifierRecipe::classifier(lexicon(), nullptr, spelling, db.get());
  EXPECT_TRUE(broken.rules.empty());
  EXPECT_EQ(broken.weights, std::nullopt);
}

TEST_F(ClassifierRecipeTest, AValidatorWithoutACheckerAnswersNone) {
  auto validator = ClassifierRecipe::validator(nullptr);
  EXPECT_EQ(validator->isValid("hello", "en"), std::nullopt);
  validator->preload();
}

TEST(ClassifierRecipe, WithoutUserRules) {
  auto plain = lexicon();
  EXPECT_EQ(ClassifierRecipe::withoutUserRules(plain), plain) << "nothing to drop: no copy";
  auto ruled = std::make_shared<zarn::Lexicon>(*plain);
  ruled->userRules = {{"ghbdtn", "keep"}};
  auto stripped = ClassifierRecipe::withoutUserRules(ruled);
  EXPECT_TRUE(stripped->userRules.empty());
  EXPECT_EQ(ruled->userRules.size(), 1u) << "the original is left as it was";
  EXPECT_EQ(stripped->languages, plain->languages);
  EXPECT_EQ(ClassifierRecipe::withoutUserRules(nullptr), nullptr);
}

} // namespace
