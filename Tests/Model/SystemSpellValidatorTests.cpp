#include "Model/SystemSpellValidator.h"

#include "Support/FakeSpelling.h"

#include <gtest/gtest.h>

#include <thread>

using testing_support::FakeSpellChecker;
using testing_support::Question;
using zarn::SystemSpellValidator;

namespace {

std::shared_ptr<FakeSpellChecker> checker(std::vector<std::string> languages = {"ru_RU", "en_US", "x"}) {
  return std::make_shared<FakeSpellChecker>(
      std::move(languages),
      std::map<std::string, std::set<std::string>>{{"ru", {"Привет", "дом"}}, {"en", {"hello", "Hello"}}});
}

} // namespace

TEST(SystemSpellValidator, LanguagesAreTheFirstTwoCharactersOfTheIdentifiers) {
  auto fake = checker();
  SystemSpellValidator validator(fake);
  EXPECT_EQ(validator.isValid("дом", "ru"), true);
  EXPECT_EQ(validator.isValid("hello", "en"), true);
  EXPECT_EQ(validator.isValid("hello", "x"), false); // a one-character identifier is taken whole
  EXPECT_EQ(validator.isValid("hello", "de"), std::nullopt);
  EXPECT_EQ(validator.isValid("дом", "ru_RU"), std::nullopt);
  // Unavailable languages never reach the checker and are not cached.
  EXPECT_EQ(fake->questions(), (std::vector<Question>{{"дом", "ru"}, {"hello", "en"}, {"hello", "x"}}));
}

TEST(SystemSpellValidator, EmptyAvailableSetAnswersNone) {
  auto fake = checker({});
  SystemSpellValidator validator(fake);
  EXPECT_EQ(validator.isValid("hello", "en"), std::nullopt);
  EXPECT_EQ(validator.isValid("дом", "ru"), std::nullopt);
  EXPECT_TRUE(fake->questions().empty());
}

TEST(SystemSpellValidator, CachesByLanguageAndLowerCasedWord) {
  auto fake = checker();
  SystemSpellValidator validator(fake);
  // The word goes to the checker as received; its case variants reuse the first answer.
  EXPECT_EQ(validator.isValid("Привет", "ru"), true);
  EXPECT_EQ(validator.isValid("привет", "ru"), true);
  EXPECT_EQ(validator.isValid("ПРИВЕТ", "ru"), true);
  // The same word in another language is its own entry.
  EXPECT_EQ(validator.isValid("привет", "en"), false);
  EXPECT_EQ(validator.isValid("HELLO", "en"), false); // first form checked decides
  EXPECT_EQ(validator.isValid("hello", "en"), false);
  EXPECT_EQ(validator.isValid("hello", "ru"), false);
  EXPECT_EQ(fake->questions(),
            (std::vector<Question>{{"Привет", "ru"}, {"привет", "en"}, {"HELLO", "en"}, {"hello", "ru"}}));
}

TEST(SystemSpellValidator, CacheKeysAreCanonical) {
  auto fake = checker();
  SystemSpellValidator validator(fake);
  EXPECT_EQ(validator.isValid("ёж", "ru"), false);
  EXPECT_EQ(validator.isValid("е\u0308ж", "ru"), false); // the same word, decomposed
  EXPECT_EQ(fake->questions().size(), 1u);
}

TEST(SystemSpellValidator, SafeFromManyThreads) {
  auto fake = checker();
  SystemSpellValidator validator(fake);
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        std::string word = "w" + std::to_string(i % 50);
        wrong[t] += validator.isValid(word, "en") != false;
        wrong[t] += validator.isValid("дом", "ru") != true;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0);
  // Each key reaches the checker at least once and, racing threads aside, rarely more.
  EXPECT_GE(fake->questions().size(), 51u);
  EXPECT_LE(fake->questions().size(), 51u * 8);
}

TEST(SystemSpellValidator, SignsAtTheEdgesAreNoPartOfTheWord) {
  auto fake = std::make_shared<FakeSpellChecker>(
      std::vector<std::string>{"ru_RU", "en_US"},
      std::map<std::string, std::set<std::string>>{{"ru", {"все", "т.е.", "себя"}},
                                                   {"en", {"it", "The", "e.g.", "L"}}});
  SystemSpellValidator validator(fake);
  struct Case {
    const char* word;
    const char* language;
    bool valid;
  };
  const Case cases[] = {
      {"it.", "en", true},   {"it,", "en", true},     {"\"The", "en", true}, {"The\".", "en", true},
      {"(it)", "en", true},  {"<it>", "en", true},    {"it...", "en", true}, {"it:", "en", true},
      {"e.g.", "en", true},  {"e.g.,", "en", true},   {"все,", "ru", true},  {"все.", "ru", true},
      {"т.е.", "ru", true},  {"\"все\"", "ru", true}, {"it.s", "en", false}, // a sign inside stays
      {"ct,z", "en", false}, {"...", "en", false},    {"\"", "en", false},
  };
  for (const Case& c : cases) EXPECT_EQ(validator.isValid(c.word, c.language), c.valid) << c.word;
  // The cache keeps the word as received: "it." and "it" are two entries.
  const std::size_t asked = fake->questions().size();
  EXPECT_EQ(validator.isValid("it", "en"), true);
  EXPECT_EQ(validator.isValid("IT.", "en"), true);
  ASSERT_EQ(fake->questions().size(), asked + 1);
  EXPECT_EQ(fake->questions().back(), (Question{"it", "en"}));
}

TEST(SystemSpellValidator, SpellingCoreKeepsTheWordWhenOnlySignsRemain) {
  EXPECT_EQ(SystemSpellValidator::spellingCore("\"word\","), "word");
  EXPECT_EQ(SystemSpellValidator::spellingCore("[it]."), "it");
  EXPECT_EQ(SystemSpellValidator::spellingCore("[x],"), "x");
  EXPECT_EQ(SystemSpellValidator::spellingCore("<L"), "<L"); // a lone bracket is a letter's key
  EXPECT_EQ(SystemSpellValidator::spellingCore("\"it"), "it");
  EXPECT_EQ(SystemSpellValidator::spellingCore("a.b"), "a.b");
  EXPECT_EQ(SystemSpellValidator::spellingCore(".,"), ".,");
  EXPECT_EQ(SystemSpellValidator::spellingCore(""), "");
}
