#include "Model/CharLanguageModel.h"

#include <gtest/gtest.h>

#include <cmath>

using zarn::CharLanguageModel;
using zarn::StringMap;
using zarn::WordCount;

TEST(CharLanguageModel, EmptyTraining) {
  CharLanguageModel model({}, 1.5f);
  EXPECT_TRUE(model.counts.empty());
  EXPECT_EQ(model.total, 0.0f);
  EXPECT_EQ(model.alphabet, 1);
  EXPECT_EQ(model.prob("a", {}), std::log(1.0 / 1.0));
}

TEST(CharLanguageModel, TwoLetterWordWithPruning) {
  CharLanguageModel model({{"Ab", 1}}, 1.5f);
  const float w = static_cast<float>(std::log(2.0));
  EXPECT_EQ(model.alphabet, 3);
  EXPECT_EQ(model.counts, (StringMap<float>{{"a", w}, {"b", w}, {"$", w}, {"^a", w}, {"ab", w}, {"b$", w}}));
  EXPECT_EQ(model.total, w + w + w);
}

TEST(CharLanguageModel, ZeroCountAddsNothingButItsCharacters) {
  CharLanguageModel model({{"abc", 0}}, 1.5f);
  EXPECT_EQ(model.total, 0.0f);
  EXPECT_EQ(model.alphabet, 4);
  for (const auto& [gram, weight] : model.counts) EXPECT_EQ(weight, 0.0f) << gram;
  EXPECT_EQ(model.counts.count("abc"), 0u); // 3-grams below the prune weight are gone
}

TEST(CharLanguageModel, PruneKeepsTrigramsAtTheLimit) {
  const float w = static_cast<float>(std::log(4.0));
  CharLanguageModel kept({{"ab", 3}}, w);
  EXPECT_EQ(kept.counts.count("^ab"), 1u);
  EXPECT_EQ(kept.counts.count("^^a"), 1u);
  CharLanguageModel dropped({{"ab", 3}}, std::nextafter(w, 10.0f));
  EXPECT_EQ(dropped.counts.count("^ab"), 0u);
  EXPECT_EQ(dropped.counts.count("^a"), 1u);
}

TEST(CharLanguageModel, ProbabilityBacksOffByLnPointFour) {
  CharLanguageModel model({{"ab", 3}}, 0.0f);
  const float w = static_cast<float>(std::log(4.0));
  const float total = w + w + w;
  const double unigramA = std::log((static_cast<double>(w) + 1.0) / (static_cast<double>(total) + 3.0));
  // The start marks alone have no counts: the first letter backs off twice.
  EXPECT_EQ(model.prob("a", {"^", "^"}), -0.916290731874155 * 2 + unigramA);
  EXPECT_EQ(model.prob("b", {"^", "a"}), 0.0);
  EXPECT_EQ(model.prob("$", {"a", "b"}), 0.0);
  // An unseen trigram backs off once to the bigram "ab" after "a".
  EXPECT_EQ(model.prob("b", {"x", "a"}), -0.916290731874155 + 0.0);
  EXPECT_EQ(model.prob("z", {}), std::log(1.0 / (static_cast<double>(total) + 3.0)));
  const double score = (-0.916290731874155 * 2 + unigramA + 0.0 + 0.0) / 3.0;
  EXPECT_EQ(model.score("ab"), score);
  EXPECT_EQ(model.score("AB"), score);
}

TEST(CharLanguageModel, AccumulatesInFloatInListOrder) {
  std::vector<WordCount> words;
  for (int i = 0; i < 1000; ++i) words.push_back({"a", i % 7});
  CharLanguageModel model(words, 1.5f);
  float a = 0, total = 0;
  for (const WordCount& word : words) {
    auto w = static_cast<float>(std::log(static_cast<double>(word.count) + 1.0));
    a += w;
    total += w;
    total += w;
  }
  EXPECT_EQ(model.counts.at("a"), a);
  EXPECT_EQ(model.counts.at("^^a"), a);
  EXPECT_EQ(model.total, total);
}
