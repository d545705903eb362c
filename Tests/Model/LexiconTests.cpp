#include "Model/Lexicon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zarn;
using ::testing::UnorderedElementsAre;

TEST(Lexicon, EmptyLexiconKnowsOnlyTheRuEnPair) {
  const Lexicon& empty = Lexicon::empty();
  EXPECT_EQ(&empty, &Lexicon::empty()); // built once
  EXPECT_EQ(empty.langID("ru-en"), 1u);
  EXPECT_EQ(empty.langID("en-ru"), std::nullopt);
  EXPECT_EQ(empty.langID(""), std::nullopt);
  EXPECT_TRUE(empty.version.empty());
  EXPECT_EQ(empty.maxNgramLength, 0);
  EXPECT_TRUE(empty.ngrams.empty() && empty.featureSets.empty() && empty.words.empty());
  EXPECT_EQ(empty.timings, Timings::defaults());

  Lexicon none;
  EXPECT_EQ(none.langID("ru-en"), std::nullopt);
  Lexicon two;
  two.languages = {{3, "en-fr"}, {7, "ru-en"}};
  EXPECT_EQ(two.langID("ru-en"), 7u);
}

TEST(Lexicon, TimingDefaults) {
  const Timings& t = Timings::defaults();
  EXPECT_EQ(t.delayAfterLayoutSwitchMs, 175);
  EXPECT_EQ(t.delayBeforeRetypeMs, 100);
  EXPECT_EQ(t.layoutSwitchRetries, 2);
  EXPECT_EQ(t.layoutSwitchRetryDelayMs, 25);
  EXPECT_EQ(t.splitShiftDelayMs, 100);
  EXPECT_TRUE(t.switchToEnglishOnFocus);
}

TEST(Lexicon, AppTagsMatchPatternsInsideTheLowerCasedIdentifier) {
  Lexicon lexicon;
  lexicon.appPatterns = {{"terminal", {1, 2}}, {"iterm", {3}}, {"apple", {4}}, {"Xcode", {5}}};
  EXPECT_THAT(lexicon.appTags("com.Apple.Terminal"), UnorderedElementsAre(1, 2, 4));
  EXPECT_THAT(lexicon.appTags("com.googlecode.iTerm2"), UnorderedElementsAre(3));
  EXPECT_THAT(lexicon.appTags("com.apple.dt.Xcode"), UnorderedElementsAre(4)); // "Xcode" never matches
  EXPECT_TRUE(lexicon.appTags("org.mozilla.firefox").empty());
}

TEST(Lexicon, TerminalsMatchAsSubstrings) {
  Lexicon lexicon;
  EXPECT_FALSE(lexicon.isTerminal("com.apple.Terminal"));
  lexicon.terminals = {"iterm", "Terminal"};
  EXPECT_TRUE(lexicon.isTerminal("com.googlecode.iTerm2"));
  EXPECT_FALSE(lexicon.isTerminal("com.apple.Terminal")); // stored with a capital: never matches
  lexicon.terminals.push_back("terminal");
  EXPECT_TRUE(lexicon.isTerminal("com.apple.Terminal"));
}
