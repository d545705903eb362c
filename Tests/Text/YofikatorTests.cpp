#include "Text/Yofikator.h"

#include <gtest/gtest.h>

using zarn::AutocorrectRule;
using zarn::StringMap;
using zarn::Yofikator;

namespace {

StringMap<std::string> rules(std::initializer_list<std::pair<const std::string, std::string>> entries) {
  return StringMap<std::string>(entries);
}

} // namespace

TEST(Yofikator, AmbiguousSetHasTheFortySevenForms) {
  EXPECT_EQ(Yofikator::ambiguous().size(), 47u);
  for (const char* word : {"все", "чем", "небо", "клен", "передохнем"})
    EXPECT_TRUE(Yofikator::ambiguous().count(word));
}

TEST(Yofikator, FrequencyRules) {
  struct Case {
    StringMap<std::int64_t> frequency;
    StringMap<std::string> words;
  };
  const std::vector<Case> cases = {
      {{{"еще", 100}, {"ещё", 10}}, rules({{"еще", "ещё"}})}, // exactly a tenth keeps the rule
      {{{"еще", 101}, {"ещё", 10}}, rules({})},
      {{{"всё", 50}}, rules({})},                 // все is ambiguous
      {{{"ёжик", 1}}, rules({{"ежик", "ёжик"}})}, // plain form absent: always a rule
      {{{"дом", 5}}, rules({})},
      // Two ё forms of one plain word: the more frequent wins, then the smaller in code-point order.
      {{{"ёлеё", 7}, {"елеё", 3}}, rules({{"елее", "ёлеё"}})},
      {{{"ёлеё", 3}, {"елеё", 7}}, rules({{"елее", "елеё"}})},
      {{{"ёлеё", 7}, {"елеё", 7}}, rules({{"елее", "елеё"}})},
  };
  for (const Case& c : cases) {
    Yofikator yo(c.frequency, 0.1);
    EXPECT_EQ(yo.words, c.words);
    EXPECT_TRUE(yo.prefixes.empty());
    EXPECT_EQ(yo.maxPrefix, 0);
  }
  EXPECT_TRUE(Yofikator(StringMap<std::int64_t>{}, 0.1).isEmpty());
}

TEST(Yofikator, ApplyKeepsLetterCase) {
  Yofikator yo(StringMap<std::int64_t>{{"еще", 100}, {"ещё", 10}}, 0.1);
  struct Case {
    std::string word;
    std::optional<std::string> result;
  };
  const std::vector<Case> cases = {
      {"еще", "ещё"},
      {"Еще", "Ещё"},
      {"ЕЩЕ", "ЕЩЁ"},
      {"ещё", std::nullopt},
      {"дом", std::nullopt},
      {"", std::nullopt},
      {"е\u0308ще", std::nullopt}, // a decomposed ё already is the ё form
  };
  for (const Case& c : cases) EXPECT_EQ(yo.apply(c.word), c.result) << c.word;
}

TEST(Yofikator, PrefixRulesComeAfterWholeWords) {
  Yofikator yo;
  yo.prefixes = rules({{"трех", "трёх"}, {"тре", "трё"}});
  yo.maxPrefix = 4;
  EXPECT_EQ(yo.apply("трехкомнатная"), "трёхкомнатная");
  EXPECT_EQ(yo.apply("Трехкомнатная"), "Трёхкомнатная");
  EXPECT_EQ(yo.apply("трение"), "трёние"); // the shorter prefix, when the longer one is absent
  yo.words = rules({{"трехкомнатная", "трехкомнатная"}});
  EXPECT_EQ(yo.apply("трехкомнатная"), std::nullopt); // the whole-word rule is tried first
  yo.maxPrefix = 0;
  EXPECT_EQ(yo.apply("трение"), std::nullopt);
}

TEST(Yofikator, AutocorrectRules) {
  StringMap<AutocorrectRule> autocorrect = {
      {"\x02еще\x03", {"ещё", false, false}},
      {"\x02трех", {"трёх", true, true}},
      {"\x02черт\x03", {"ещо", false, false}}, // not a ё form of its key
      {"\x02дом\x03", {"дом", false, false}},  // no ё
      {"еще\x03", {"ещё", false, false}},      // no word-start byte
      {"", {"ё", false, false}},
      {"\x02Ежик\x03", {"Ёжик", false, false}}, // lower-cased
      {"\x02ежик\x03", {"ёжик", false, false}}, // the same key again
      {"\x02е\x03", {"ёё", false, false}},      // lengths differ
  };
  Yofikator yo(autocorrect);
  EXPECT_EQ(yo.words, rules({{"еще", "ещё"}, {"ежик", "ёжик"}}));
  EXPECT_EQ(yo.prefixes, rules({{"трех", "трёх"}}));
  EXPECT_EQ(yo.maxPrefix, 4);

  zarn::Lexicon lexicon;
  lexicon.autocorrect = autocorrect;
  EXPECT_EQ(Yofikator(lexicon).words, yo.words);
}

TEST(Yofikator, MergeKeepsExistingRules) {
  Yofikator a, b;
  a.words = rules({{"еще", "ещё"}});
  b.words = rules({{"еще", "ЕЩЁ"}, {"ежик", "ёжик"}});
  b.prefixes = rules({{"трех", "трёх"}});
  b.maxPrefix = 4;
  a.merge(b);
  EXPECT_EQ(a.words, rules({{"еще", "ещё"}, {"ежик", "ёжик"}}));
  EXPECT_EQ(a.prefixes, b.prefixes);
  EXPECT_EQ(a.maxPrefix, 4);
  EXPECT_FALSE(a.isEmpty());
}
