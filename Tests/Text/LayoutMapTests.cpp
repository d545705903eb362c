#include "Text/LayoutMap.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace zarn;
using Script = LayoutMap::Script;

// First: the tables are built on first use, here from several threads at once.
TEST(LayoutMap, FirstUseFromManyThreads) {
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&results, i] { results[i] = LayoutMap::convert(i % 2 ? "ghbdtn" : "привет"); });
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], i % 2 ? "привет" : "ghbdtn");
}

TEST(LayoutMap, SidesPairTheKeysOfBothLayouts) {
  const auto& en = LayoutMap::en();
  const auto& ru = LayoutMap::ru();
  ASSERT_EQ(en.size(), 73u);
  ASSERT_EQ(ru.size(), 73u);
  EXPECT_EQ(std::set<std::string>(en.begin(), en.end()).size(), 73u);
  EXPECT_EQ(std::set<std::string>(ru.begin(), ru.end()).size(), 73u);
  // Positions count from 1 in the table of the layouts.
  struct Position {
    std::size_t at;
    const char* latin;
    const char* cyrillic;
  };
  for (const Position& p : std::vector<Position>{{1, "`", "ё"},
                                                 {2, "q", "й"},
                                                 {12, "[", "х"},
                                                 {33, ".", "ю"},
                                                 {34, "/", "."},
                                                 {35, "~", "Ё"},
                                                 {57, ":", "Ж"},
                                                 {58, "\"", "Э"},
                                                 {68, "?", ","},
                                                 {69, "@", "\""},
                                                 {70, "#", "№"},
                                                 {73, "&", "?"}}) {
    EXPECT_EQ(en[p.at - 1], p.latin) << p.at;
    EXPECT_EQ(ru[p.at - 1], p.cyrillic) << p.at;
  }
  ASSERT_EQ(LayoutMap::enToRu().size(), 73u);
  ASSERT_EQ(LayoutMap::ruToEn().size(), 73u);
  for (const auto& [latin, cyrillic] : LayoutMap::enToRu())
    EXPECT_EQ(LayoutMap::ruToEn().at(cyrillic), latin);
}

TEST(LayoutMap, ScriptCountsLatinAndCyrillicScalars) {
  struct Case {
    const char* text;
    Script expected;
  };
  const std::vector<Case> cases = {
      {"", Script::neutral},        {"a1б", Script::latin},        {"аб1c", Script::cyrillic},
      {"123", Script::neutral},     {"!!!", Script::neutral},      {"№", Script::neutral},
      {" ", Script::neutral},       {"é", Script::neutral},        {"e\u0301", Script::latin},
      {"Ёж", Script::cyrillic},     {"abаб", Script::latin},       {"ӂ\u0483", Script::cyrillic},
      {"ghbdtn ok", Script::latin}, {"\xFF\xD0", Script::neutral}, {"Straße", Script::latin},
  };
  for (const Case& c : cases) EXPECT_EQ(LayoutMap::script(c.text), c.expected) << c.text;
}

TEST(LayoutMap, ConvertFollowsTheTextsOwnScript) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"ghbdtn", "привет"},
      {"привет", "ghbdtn"},
      {"hello.", "руддщю"},
      {"привет.", "ghbdtn/"},
      {"Ё", "~"},
      {"123", "123"},
      {"", ""},
      {".", "ю"}, // neutral text still converts through enToRu
      {"/", "."},
      {"?", ","},
      {"привет!", "ghbdtn!"},
      {"ghbdtn ok", "привет щл"},
      {"é", "é"},
      {"№", "№"},                         // neutral: enToRu, where № is no key
      {"е\u0308ж", "`;"},                 // a decomposed ё is ё
      {"GHBDTN", "ПРИВЕТ"},               //
      {"{}:\"<>~", "ХЪЖЭБЮЁ"},            //
      {"e\u0301ghbdtn", "e\u0301привет"}, // characters of neither side stay, whole
      {"ghbdtn\r\n", "привет\r\n"},       //
  };
  for (const Case& c : cases) EXPECT_EQ(LayoutMap::convert(c.text), c.expected) << c.text;
}

TEST(LayoutMap, ConvertTowardATarget) {
  EXPECT_EQ(LayoutMap::convert("привет.", Script::cyrillic), "приветю");
  EXPECT_EQ(LayoutMap::convert("hello", Script::latin), "hello");
  EXPECT_EQ(LayoutMap::convert("привет", Script::neutral), "ghbdtn");
  EXPECT_EQ(LayoutMap::convert("№;", Script::latin), "#$");
  EXPECT_EQ(LayoutMap::convert("", Script::cyrillic), "");
}

TEST(LayoutMap, FastAndGeneralPathsAgreeOnEveryKey) {
  // "€" is on neither side and sends the text down the general path.
  for (std::size_t i = 0; i < 73; ++i) {
    for (Script target : {Script::latin, Script::cyrillic}) {
      for (const std::string& c : {LayoutMap::en()[i], LayoutMap::ru()[i]}) {
        EXPECT_EQ(LayoutMap::convert(c + "€", target), LayoutMap::convert(c, target) + "€") << c;
      }
    }
    EXPECT_EQ(LayoutMap::convert(LayoutMap::en()[i], Script::cyrillic), LayoutMap::ru()[i]);
    EXPECT_EQ(LayoutMap::convert(LayoutMap::ru()[i], Script::latin), LayoutMap::en()[i]);
  }
}

TEST(LayoutMap, RoundTripsWhenTheScriptsSelectOppositeDirections) {
  for (const char* word : {"ghbdtn", "hello", "Vjcrdf", "z;tk", "[jhjij"}) {
    std::string there = LayoutMap::convert(word);
    EXPECT_EQ(LayoutMap::script(there), Script::cyrillic) << word;
    EXPECT_EQ(LayoutMap::convert(there), word);
  }
  EXPECT_EQ(LayoutMap::convert(".,"), "юб");
  EXPECT_EQ(LayoutMap::convert("юб"), ".,");
  EXPECT_EQ(LayoutMap::convert("?"), ",");
  EXPECT_EQ(LayoutMap::convert(","), "б"); // shared marks need not come back
}
