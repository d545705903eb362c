#include "Platform/HunspellSpellChecker.h"

#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using platform::HunspellSpellChecker;

namespace {

const HunspellSpellChecker& debianDictionaries() {
  static const HunspellSpellChecker instance;
  return instance;
}

bool haveDebianDictionaries() {
  auto languages = debianDictionaries().availableLanguages();
  return languages == std::vector<std::string>{"ru_RU", "en_US"};
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

} // namespace

TEST(HunspellSpellChecker, SplitsTextIntoWordsAtUnicodeBoundaries) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(platform::spellingWords(""), Words{});
  EXPECT_EQ(platform::spellingWords("hello,"), Words{"hello"});
  EXPECT_EQ(platform::spellingWords("  hello, world 42 !"), (Words{"hello", "world"}));
  EXPECT_EQ(platform::spellingWords("don't"), Words{"don't"});
  EXPECT_EQ(platform::spellingWords("ghb;tn"), (Words{"ghb", "tn"}));
  EXPECT_EQ(platform::spellingWords("привет, мир."), (Words{"привет", "мир"}));
  EXPECT_EQ(platform::spellingWords(".,;"), Words{});
}

TEST(HunspellSpellChecker, AnswersFromTheDebianDictionaries) {
  ASSERT_TRUE(haveDebianDictionaries()) << "hunspell-ru and hunspell-en-us are not installed";
  const HunspellSpellChecker& checker = debianDictionaries();
  struct Case {
    std::string text;
    std::string language;
    bool correct;
  };
  const std::vector<Case> cases = {
      {"hello", "en", true},       {"hello,", "en", true},    {"hello world", "en", true},
      {"hello wrld", "en", false}, {"ghbdtn", "en", false},   {"руддщ", "en", false},
      {"привет", "ru", true},      {"ещё", "ru", true},       {"ghbdtn", "ru", false},
      {"руддщ", "ru", false},      {"привет", "en", false},   {"", "en", true},
      {"123", "en", true},         {"hello", "ru_RU", false}, {"hello", "en_US", true},
      {"hello", "de", false}, // no such dictionary
  };
  for (const Case& c : cases)
    EXPECT_EQ(checker.isFreeOfMisspellings(c.text, c.language), c.correct) << c.text << " in " << c.language;
}

// A word goes to hunspell whole: a key that types a Russian letter does not split it into
// English words, while hunspell's own rules still take an apostrophe inside a word.
TEST(HunspellSpellChecker, ChecksAWordWhole) {
  ASSERT_TRUE(haveDebianDictionaries()) << "hunspell-ru and hunspell-en-us are not installed";
  const HunspellSpellChecker& checker = debianDictionaries();
  struct Case {
    std::string word;
    std::string language;
    bool correct;
  };
  const std::vector<Case> cases = {
      {"e;t", "en", false},   {"k.,jq", "en", false}, {"don't", "en", true}, {"it's", "en", true},
      {"hello", "en", true},  {"Hello", "en", true},  {"ghbdtn", "en", false}, {"привет", "ru", true},
      {"ещё", "ru", true},    {"ghbdtn", "ru", false}, {"", "en", false},     {"hello", "de", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(checker.isCorrectWord(c.word, c.language), c.correct) << c.word << " in " << c.language;
  // Checked as a text, the same keys split the word into pieces that are English words.
  EXPECT_TRUE(checker.isFreeOfMisspellings("e;t", "en"));
}

TEST(HunspellSpellChecker, HandlesAreSafeFromManyThreads) {
  ASSERT_TRUE(haveDebianDictionaries()) << "hunspell-ru and hunspell-en-us are not installed";
  HunspellSpellChecker checker; // fresh: the first questions race to load the dictionaries
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        wrong[t] += !checker.isFreeOfMisspellings("привет", "ru");
        wrong[t] += checker.isFreeOfMisspellings("ghbdtn", "en");
        wrong[t] += !checker.isFreeOfMisspellings("hello", "en");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(HunspellSpellChecker, MissingDictionaryIsNotOffered) {
  testing_support::TempDir dir;
  writeBytes(dir / "en_US.aff", "SET UTF-8\n");
  writeBytes(dir / "en_US.dic", "1\nhello\n");
  writeBytes(dir / "ru_RU.aff", "SET UTF-8\n"); // no .dic beside it
  HunspellSpellChecker checker(dir.path());
  EXPECT_EQ(checker.availableLanguages(), std::vector<std::string>{"en_US"});
  EXPECT_TRUE(checker.isFreeOfMisspellings("hello", "en"));
  EXPECT_FALSE(checker.isFreeOfMisspellings("дом", "ru"));

  HunspellSpellChecker nowhere(dir / "absent");
  EXPECT_TRUE(nowhere.availableLanguages().empty());
}

TEST(HunspellSpellChecker, ConvertsWordsToTheDictionaryEncoding) {
  testing_support::TempDir dir;
  // A KOI8-R dictionary holding "дом" and "ёж": д=C4 о=CF м=CD, ё=A3 ж=D6.
  writeBytes(dir / "ru_RU.aff", "SET KOI8-R\n");
  writeBytes(dir / "ru_RU.dic", "2\n\xC4\xCF\xCD\n\xA3\xD6\n");
  HunspellSpellChecker checker(dir.path(), {"ru_RU"});
  EXPECT_TRUE(checker.isFreeOfMisspellings("дом", "ru"));
  EXPECT_TRUE(checker.isFreeOfMisspellings("ёж, дом", "ru"));
  EXPECT_FALSE(checker.isFreeOfMisspellings("кот", "ru"));
  EXPECT_FALSE(checker.isFreeOfMisspellings("дом ऄ", "ru")); // KOI8-R cannot hold the second word
  EXPECT_FALSE(checker.isFreeOfMisspellings("домऄ", "ru"));
}

// Loading ahead on other threads while questions are asked: the same answers, in either language.
TEST(HunspellSpellChecker, PreloadsWhileQuestionsAreAsked) {
  ASSERT_TRUE(haveDebianDictionaries()) << "hunspell-ru and hunspell-en-us are not installed";
  HunspellSpellChecker checker;
  std::thread ru([&] { checker.preload("ru"); });
  std::thread en([&] { checker.preload("en_US"); });
  EXPECT_TRUE(checker.isCorrectWord("привет", "ru"));
  EXPECT_TRUE(checker.isCorrectWord("hello", "en"));
  EXPECT_FALSE(checker.isCorrectWord("ghbdtn", "en"));
  checker.preload("de"); // not offered: nothing
  ru.join();
  en.join();
  EXPECT_TRUE(checker.isCorrectWord("дом", "ru"));
}
