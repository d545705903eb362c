// The base learner on a small material: the features it learns make the n-gram classifier keep
// each real word as typed and switch its wrong-layout form, the output does not depend on the run,
// and the material is read as documented.
#include "BaseLearner.h"

#include "Model/NGramClassifier.h"
#include "Text/LayoutMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

tools::LearnerMaterial smallMaterial() {
  tools::LearnerMaterial m;
  m.ruCounts = {{"привет", 900}, {"спасибо", 700}, {"работа", 500},  {"человек", 800}, {"время", 600},
                {"дом", 400},    {"когда", 650},   {"сегодня", 450}, {"хорошо", 550},  {"вопрос", 300}};
  m.enCounts = {{"hello", 900}, {"thanks", 700}, {"work", 500},  {"people", 800}, {"time", 600},
                {"house", 400}, {"when", 650},   {"today", 450}, {"good", 550},   {"question", 300}};
  m.ruForms = {"работы", "человека", "вопросы"};
  m.enForms = {"works", "questions", "don't"};
  m.codeTokens = {{"ctx", 80}, {"buf", 120}, {"malloc", 60}};
  return m;
}

std::shared_ptr<const zarn::Lexicon> lexiconOf(const tools::LearnedBase& learned) {
  auto lexicon = std::make_shared<zarn::Lexicon>(zarn::Lexicon::empty());
  for (const auto& f : learned.features) lexicon->featureSets[f.setID].push_back(f.feature);
  for (const auto& n : learned.ngrams) {
    lexicon->ngrams.emplace(std::string(n.key.begin(), n.key.end()), n.setID);
    lexicon->maxNgramLength =
        std::max<std::int64_t>(lexicon->maxNgramLength, static_cast<std::int64_t>(n.key.size()));
  }
  return lexicon;
}

TEST(BaseLearner, RealWordsKeepAndTheirWrongLayoutFormsSwitch) {
  tools::LearnerOptions options;
  options.epochs = 60; // a few words need more passes than the full lists
  options.formShare = 1;
  const auto examples = tools::gatherExamples(smallMaterial(), options);
  const tools::LearnedBase learned = tools::learnBase(examples, 1, options);
  ASSERT_FALSE(learned.ngrams.empty());
  zarn::NGramClassifier classifier(lexiconOf(learned), "ru-en", 2);
  EXPECT_LE(classifier.lexicon().maxNgramLength, options.maxKeyLength);
  for (const tools::Example& e : examples) {
    EXPECT_FALSE(classifier.evaluate(e.word).shouldSwitch()) << e.word << " typed right";
    EXPECT_TRUE(classifier.evaluate(zarn::LayoutMap::convert(e.word)).shouldSwitch())
        << e.word << " typed wrong";
  }
  for (const auto& f : learned.features) EXPECT_EQ(f.feature.langID, 1u);
}

TEST(BaseLearner, SameMaterialGivesTheSameBase) {
  tools::LearnerOptions options;
  options.epochs = 3;
  const auto examples = tools::gatherExamples(smallMaterial(), options);
  const tools::LearnedBase first = tools::learnBase(examples, 1, options);
  const tools::LearnedBase second = tools::learnBase(examples, 1, options);
  EXPECT_EQ(first.ngrams, second.ngrams);
  EXPECT_EQ(first.features, second.features);
  EXPECT_TRUE(std::is_sorted(first.ngrams.begin(), first.ngrams.end(),
                             [](const auto& a, const auto& b) { return a.key < b.key; }));

  options.maxKeys = 50; // known-word marks come on top of the budget
  const tools::LearnedBase pruned = tools::learnBase(examples, 1, options);
  EXPECT_LE(pruned.ngrams.size(), 50u + pruned.report.knownMarks);
}

TEST(BaseLearner, GathersLowerCaseWordsOnceWithTheirWeightsAndSharesTheWeightBetweenTheScripts) {
  tools::LearnerMaterial m;
  m.ruCounts = {{"Дом", 100}, {"дом", 100}, {"до-ма", 50}, {"я", 900}, {"moжeт", 40}};
  m.enCounts = {{"House", 100}, {"it's", 30}, {"'tis", 30}, {"naïve", 5}};
  m.codeTokens = {{"house", 10}, {"ptr", 20}};
  m.ruForms = {"дома", "дом"};
  m.enForms = {"houses"};
  tools::LearnerOptions options;
  options.formShare = 1;
  const auto examples = tools::gatherExamples(m, options);
  std::vector<std::string> words;
  double ru = 0, en = 0;
  for (const auto& e : examples) {
    words.push_back(e.word);
    (zarn::LayoutMap::script(e.word) == zarn::LayoutMap::Script::cyrillic ? ru : en) += e.weight;
  }
  EXPECT_EQ(words, (std::vector<std::string>{"house", "houses", "it's", "ptr", "дом", "дома"}));
  EXPECT_NEAR(ru / (ru + en), options.russianShare, 1e-9);
}

// Fitted to the stack, a word asks for the lead its needs name; one the stack decides alike
// whatever its lead takes no part.
TEST(BaseLearner, FittedWordsReachTheLeadTheStackAsks) {
  tools::LearnerOptions options;
  options.epochs = 60;
  options.margin = 1;
  auto fitted = [](std::string word, std::optional<double> right, std::optional<double> wrong) {
    tools::Example e;
    e.word = std::move(word);
    e.weight = 5;
    e.fitted = true;
    e.right = right;
    e.wrong = wrong;
    return e;
  };
  const std::vector<tools::Example> examples = {fitted("дом", 3, std::nullopt), fitted("ры", std::nullopt, 2),
                                                fitted("house", std::nullopt, std::nullopt)};
  const tools::LearnedBase learned = tools::learnBase(examples, 1, options);
  EXPECT_EQ(learned.report.examples, 2u);
  EXPECT_DOUBLE_EQ(learned.report.needsMet, 1.0);
  zarn::NGramClassifier classifier(lexiconOf(learned), "ru-en", 2);
  auto lead = [&](const std::string& word) {
    return classifier.score(word).total - classifier.score(zarn::LayoutMap::convert(word)).total;
  };
  EXPECT_GE(lead("дом"), 3);
  EXPECT_GE(lead("ры"), 2);
}

} // namespace

namespace {

// Words with their signs, as running text has them: the most frequent words of each script's list
// get them, weighing as their count times the rate would.
TEST(BaseLearner, RunningTextFormsAreTheFrequentWordsWithTheirSigns) {
  tools::LearnerMaterial m;
  m.ruCounts = {{"Дом", 1000}, {"кот", 10}};
  m.enCounts = {{"the", 1000}, {"it", 100}};
  tools::LearnerOptions options;
  options.formShare = 1;
  options.formWords = 1;
  options.commaRate = 0.5;
  options.stopRate = 0.25;
  options.colonRate = 0;
  options.semicolonRate = 0;
  options.quoteRate = 0.1;
  const auto examples = tools::gatherExamples(m, options);
  auto weightOf = [&](const std::string& word) {
    for (const tools::Example& e : examples)
      if (e.word == word) return e.weight;
    return -1.0;
  };
  const double the = weightOf("the"), dom = weightOf("дом");
  auto scaled = [](double weight, double rate) {
    return weight * std::log1p(rate * 1000) / std::log1p(1000);
  };
  std::vector<std::pair<std::string, double>> forms;
  for (const tools::Example& e : tools::runningTextForms(m, examples, options)) {
    EXPECT_TRUE(e.runningText) << e.word;
    forms.emplace_back(e.word, e.weight);
  }
  const std::vector<std::pair<std::string, double>> expected = {
      {"\"the", scaled(the, 0.1)}, {"\"дом", scaled(dom, 0.1)}, {"the\"", scaled(the, 0.1)},
      {"the,", scaled(the, 0.5)},  {"the.", scaled(the, 0.25)}, {"дом\"", scaled(dom, 0.1)},
      {"дом,", scaled(dom, 0.5)},  {"дом.", scaled(dom, 0.25)}};
  ASSERT_EQ(forms.size(), expected.size());
  for (std::size_t i = 0; i < forms.size(); ++i) {
    EXPECT_EQ(forms[i].first, expected[i].first);
    EXPECT_DOUBLE_EQ(forms[i].second, expected[i].second) << forms[i].first;
  }
}

// The forms train after the bare words and move only slices no bare word has: every slice of the
// bare words keeps the weight it has without them.
TEST(BaseLearner, FormsLeaveTheBareWordsAsTheyAre) {
  tools::LearnerOptions options;
  options.epochs = 10;
  options.formShare = 1;
  const auto material = smallMaterial();
  const auto bare = tools::gatherExamples(material, options);
  auto withForms = bare;
  for (tools::Example& form : tools::runningTextForms(material, bare, options))
    withForms.push_back(std::move(form));
  ASSERT_GT(withForms.size(), bare.size());
  const tools::LearnedBase plain = tools::learnBase(bare, 1, options);
  const tools::LearnedBase learned = tools::learnBase(withForms, 1, options);
  auto weights = [](const tools::LearnedBase& base) {
    std::map<std::uint32_t, std::int32_t> bySet;
    for (const auto& f : base.features) bySet[f.setID] = f.feature.weight;
    std::map<zarn::Bytes, std::int32_t> out;
    for (const auto& n : base.ngrams) out[n.key] = bySet.at(n.setID);
    return out;
  };
  const auto before = weights(plain), after = weights(learned);
  for (const auto& [key, weight] : before) {
    auto it = after.find(key);
    ASSERT_NE(it, after.end());
    EXPECT_EQ(it->second, weight);
  }
  EXPECT_GT(after.size(), before.size());
  // And the forms are learnt: "the," typed in the Russian layout ("еруб") switches.
  zarn::NGramClassifier classifier(lexiconOf(learned), "ru-en", 2);
  EXPECT_TRUE(classifier.evaluate("еруб").shouldSwitch());
}

// A Russian word's comma typed in the Latin layout is "?", which ends the word: "dct?" is never
// decided, so "все," asks nothing typed in the other layout; "it," typed in the Russian layout is
// the word "шеб" and asks its switch.
TEST(BaseLearner, FormsAskNothingOfKeysTheBufferWouldCut) {
  tools::LearnerOptions options;
  options.epochs = 1;
  auto fitted = [](std::string word) {
    tools::Example e;
    e.word = std::move(word);
    e.weight = 5;
    e.fitted = true;
    e.wrong = 2;
    return e;
  };
  EXPECT_EQ(tools::learnBase({fitted("все,")}, 1, options).report.examples, 0u);
  EXPECT_EQ(tools::learnBase({fitted("it,")}, 1, options).report.examples, 1u);
}

} // namespace
