#include "Model/OpenModel.h"

#include <gtest/gtest.h>

#include <limits>

using zarn::CharLanguageModel;
using zarn::OpenModel;
using zarn::StringMap;
using zarn::WordCount;
using zarn::WordSet;
using Script = zarn::LayoutMap::Script;
using Pairs = std::vector<WordCount>;

TEST(OpenModel, ParseFrequencyList) {
  const std::string text = "привет 5\n"
                           "мир  3\n"  // two spaces are one separator
                           "hello 2\n" // another script
                           "дом\t4\n"  // a tab is no separator
                           "кот 1 2\n" // three fields
                           "дом1 3\n"  // a digit in the word
                           "кит +7\n"
                           "пёс -1\n" // counts below 1 are skipped
                           "лес 0\n"
                           "сон 99999999999999999999\n" // beyond 64 bits
                           "\n"
                           "  СОН 4  \n" // lower-cased; spaces around
                           "ёж 1\n"
                           "e\u0301 1\n" // a letter, but Latin
                           "ра-з 2\n"
                           "х 1"; // no final line feed
  EXPECT_EQ(OpenModel::parseFrequencyList(text, Script::cyrillic),
            (Pairs{{"привет", 5}, {"мир", 3}, {"кит", 7}, {"сон", 4}, {"ёж", 1}, {"х", 1}}));
  EXPECT_EQ(OpenModel::parseFrequencyList(text, Script::latin), (Pairs{{"hello", 2}}));
}

TEST(OpenModel, ParseFrequencyListLinesEndOnlyAtBareLineFeeds) {
  // A carriage return and line feed make one character that is no line feed.
  EXPECT_EQ(OpenModel::parseFrequencyList("a 1\r\nb 2\r\n", Script::latin), Pairs{});
  EXPECT_EQ(OpenModel::parseFrequencyList("a 1\nb 2\r\nc 3\nd 4\n", Script::latin),
            (Pairs{{"a", 1}, {"d", 4}}));
  // A space carrying a combining mark is no space.
  EXPECT_EQ(OpenModel::parseFrequencyList("ab \u0301 1\n", Script::latin), Pairs{});
}

TEST(OpenModel, FromLists) {
  const Pairs ru = {{"ещё", 10}, {"еще", 100}, {"дом", 3}, {"дом", 4}, {"кот", 1}};
  const Pairs en = {{"hello", 5}, {"a", 2}, {"a", std::numeric_limits<std::int64_t>::max()}};
  OpenModel model = OpenModel::fromLists(ru, en, {"ru list", "en list"}, 2);
  EXPECT_EQ(model.sources, (std::vector<std::string>{"ru list", "en list"}));
  EXPECT_TRUE(model.forms.empty());
  // The Russian model learns the ё words with е; its table keeps them as listed.
  EXPECT_EQ(model.models.at(Script::cyrillic),
            CharLanguageModel(Pairs{{"еще", 10}, {"еще", 100}, {"дом", 3}, {"дом", 4}, {"кот", 1}}, 1.5f));
  EXPECT_EQ(model.models.at(Script::latin), CharLanguageModel(en, 1.5f));
  EXPECT_EQ(model.frequency.at(Script::cyrillic),
            (StringMap<std::int64_t>{{"ещё", 10}, {"еще", 100}, {"дом", 7}}));
  EXPECT_EQ(model.frequency.at(Script::latin),
            (StringMap<std::int64_t>{{"hello", 5}, {"a", std::numeric_limits<std::int64_t>::max()}}));
}

TEST(OpenModel, CountAddsThePlainFormAndFallsBackToForms) {
  OpenModel model;
  model.frequency[Script::cyrillic] = {{"ещё", 10}, {"еще", 100}, {"ёж", 0}};
  model.frequency[Script::latin] = {{"hello", 5}};
  model.forms[Script::cyrillic] = WordSet::fromWords(std::vector<std::string>{"ежи", "ёжик", "еж"});
  struct Case {
    std::string word;
    std::int64_t count;
  };
  const std::vector<Case> cases = {
      {"ещё", 110}, {"ЕЩЁ", 110}, {"еще", 100}, // the plain form does not look at the ё form
      {"hello", 5}, {"HeLLo", 5}, {"руддщ", 0}, {"ghbdtn", 0},
      {"ежи", 1},   {"ЁЖИК", 1},  {"ёжи", 1}, // the form set holds the plain form
      {"ёж", 1},    {"ежик", 0},  {"123", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(model.count(c.word), c.count) << c.word;
  EXPECT_TRUE(model.isKnown("hello"));
  EXPECT_FALSE(model.isKnown("руддщ"));
}

TEST(OpenModel, ScoreUsesTheScriptModelOnLettersWithoutYo) {
  OpenModel model = OpenModel::fromLists({{"еще", 100}, {"дом", 50}}, {{"hello", 100}}, {}, 1);
  const CharLanguageModel& ru = model.models.at(Script::cyrillic);
  EXPECT_EQ(model.score("ещё"), ru.score("еще"));
  EXPECT_EQ(model.score("ЕЩЁ!"), ru.score("еще"));
  EXPECT_EQ(model.score("HELLO"), model.models.at(Script::latin).score("hello"));
  EXPECT_EQ(model.score("123"), std::nullopt);
  EXPECT_EQ(model.score("!?"), std::nullopt);
  EXPECT_EQ(model.delta("ghbdtn", "привет"), *model.score("привет") - *model.score("ghbdtn"));
  EXPECT_EQ(model.delta("ghbdtn", "123"), std::nullopt);

  OpenModel latinOnly;
  latinOnly.models[Script::latin] = model.models.at(Script::latin);
  EXPECT_EQ(latinOnly.score("привет"), std::nullopt);
}
