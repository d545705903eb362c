#include "Database/ZarnDatabase.h"
#include "Model/Features.h"
#include "Support/TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zarn;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using testing::UnorderedElementsAre;

namespace {

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

ImportedBase sampleBase() {
  ImportedBase base;
  base.version = "base-1";
  base.languages = {{1, "ru-en"}, {2, "en-ru"}};
  base.ngrams = {{bytes("\x02"
                        "gh"),
                  10},
                 {bytes("\x02"
                        "ghb"),
                  11},
                 {bytes("\x02"
                        "gh"),
                  12},
                 {bytes(""), 13}};
  base.features = {
      {10, {1, 5, true, false, true}}, {12, {2, -3, false, true, false}}, {10, {2, 7, false, false, false}}};
  base.autocorrect = {{bytes("\x02"
                             "teh\x03"),
                       {"the", true, false}},
                      {bytes("\x02"
                             "teh\x03"),
                       {"thee", false, true}},
                      {bytes("\x02"
                             "adn"),
                       {"and", false, false}}};
  base.appPatterns = {{bytes("terminal"), 1},
                      {bytes("jetbrains"), 2},
                      {bytes("terminal"), 3},
                      {bytes("\xff"
                             "x"),
                       9}};
  base.appTags = {{1, 100}, {3, 300}, {1, 101}};
  base.browsers = {"safari", "iterm"};
  base.terminals = {"iterm", "kitty"};
  base.timings = Timings{200, 90, 3, 30, 120, false};
  return base;
}

class BaseImportTest : public testing::Test {
protected:
  BaseImportTest() : db(dir / "v.sqlite", true, ZarnDatabase::toolBusyTimeout) {}

  // Every row of the database, table by table, for comparing two states.
  std::vector<std::string> dump() {
    std::vector<std::string> rows;
    for (const char* table : {"meta", "language", "ngram", "feature", "autocorrect", "app_pattern", "app_tag",
                              "app_profile", "timing", "word", "user_rule", "app_exception", "feedback"}) {
      auto statement = db.prepare(std::string("SELECT * FROM ") + table + " ORDER BY rowid");
      while (statement.step()) {
        std::string row = table;
        // A column past the last reads as the empty text.
        for (int i = 0; i < 8; ++i) row += "|" + statement.text(i);
        rows.push_back(row);
      }
    }
    return rows;
  }

  void addUserData() {
    db.addWords({"Тест"}, "ru", 3);
    db.setUserRule("ghbdtn", "switch");
    db.setAppException("org.app", AppPolicy::manual);
    db.addFeedback(
        FeedbackEvent(5, "a", "ф", "x", FeedbackEvent::Kind::manualSwitch, FeedbackEvent::Expected::switch_));
    LearnedWeights weights;
    weights.names = Features::names();
    weights.weights.assign(weights.names.size(), 1.0);
    weights.trainedAt = 1700000000;
    db.setLearnedWeights(weights);
    db.setMeta("other", "kept");
    db.exec("INSERT INTO ngram VALUES(X'0261', 77, 'own')");
    db.exec("INSERT INTO timing VALUES('custom_ms', 9)");
  }

  testing_support::TempDir dir;
  ZarnDatabase db;
};

} // namespace

TEST_F(BaseImportTest, AnImportLoadsBackAsTheLexicon) {
  db.importBase(sampleBase());
  Lexicon lexicon = db.loadLexicon(true);

  EXPECT_EQ(lexicon.version, "base-1");
  EXPECT_THAT(lexicon.languages, ElementsAre(Pair(1u, "ru-en"), Pair(2u, "en-ru")));
  EXPECT_THAT(lexicon.ngrams, UnorderedElementsAre(Pair("\x02"
                                                        "gh",
                                                        12u),
                                                   Pair("\x02"
                                                        "ghb",
                                                        11u),
                                                   Pair("", 13u)));
  EXPECT_EQ(lexicon.maxNgramLength, 4);
  EXPECT_THAT(lexicon.featureSets,
              UnorderedElementsAre(Pair(10u, ElementsAre(Feature{1, 5, true, false, true},
                                                         Feature{2, 7, false, false, false})),
                                   Pair(12u, ElementsAre(Feature{2, -3, false, true, false}))));
  EXPECT_THAT(lexicon.autocorrect, UnorderedElementsAre(Pair("\x02"
                                                             "teh\x03",
                                                             AutocorrectRule{"thee", false, true}),
                                                        Pair("\x02"
                                                             "adn",
                                                             AutocorrectRule{"and", false, false})));
  EXPECT_THAT(lexicon.appPatterns, UnorderedElementsAre(Pair("terminal", ElementsAre(100u, 101u, 300u)),
                                                        Pair("jetbrains", IsEmpty()),
                                                        Pair("\xEF\xBF\xBD"
                                                             "x",
                                                             IsEmpty())));
  EXPECT_THAT(lexicon.browsers, ElementsAre("safari"));
  EXPECT_THAT(lexicon.terminals, ElementsAre("iterm", "kitty")) << "a name in both lists is a terminal";
  EXPECT_EQ(lexicon.timings, (Timings{200, 90, 3, 30, 120, false}));
  EXPECT_EQ(db.meta("schema_version"), "1");
  EXPECT_EQ(db.meta("base_version"), "base-1");
}

TEST_F(BaseImportTest, ASecondImportLeavesTheSameRowsAndEverythingTheUserMade) {
  addUserData();
  auto userOnly = dump();
  db.importBase(sampleBase());
  auto once = dump();
  db.importBase(sampleBase());
  EXPECT_EQ(dump(), once);

  // A different base replaces the first one whole; the user's rows stay as they were.
  db.importBase(ImportedBase{});
  Lexicon lexicon = db.loadLexicon(true);
  EXPECT_THAT(lexicon.ngrams, ElementsAre(Pair("\x02"
                                               "a",
                                               77u)));
  EXPECT_TRUE(lexicon.featureSets.empty());
  EXPECT_TRUE(lexicon.languages.empty());
  auto afterEmpty = dump();
  std::erase_if(afterEmpty, [](const std::string& row) {
    return row.starts_with("meta|base_version") || row.starts_with("meta|schema_version") ||
           row.starts_with("timing|");
  });
  std::erase_if(userOnly, [](const std::string& row) { return row.starts_with("timing|"); });
  EXPECT_EQ(afterEmpty, userOnly);
  EXPECT_EQ(lexicon.timings, Timings::defaults());
  EXPECT_TRUE(db.learnedWeights().has_value());
  EXPECT_EQ(db.meta("other"), "kept");
}

TEST_F(BaseImportTest, AFailedImportKeepsThePreviousBase) {
  db.importBase(sampleBase());
  auto before = dump();
  ImportedBase broken = sampleBase();
  broken.version = "base-2";
  broken.timings.delayBeforeRetypeMs = 1;
  broken.languages = {{4, "ru-en"}, {4, "en-ru"}};
  try {
    db.importBase(broken);
    FAIL() << "a repeated language id must fail";
  } catch (const DatabaseError& error) {
    EXPECT_EQ(error.kind(), DatabaseError::Kind::sqlite);
    EXPECT_THAT(error.what(), testing::StartsWith("sqlite: UNIQUE constraint failed"));
  }
  EXPECT_EQ(dump(), before);
  auto cache = db.prepare("PRAGMA cache_size");
  ASSERT_TRUE(cache.step());
  EXPECT_EQ(cache.integer(0), -2000) << "the import's larger page cache is given back";
  db.setMeta("still", "writable"); // the transaction was rolled back, not left open
}

TEST_F(BaseImportTest, TimingsDefaultWhenMissingAndNeverLoadNegative) {
  EXPECT_EQ(db.loadLexicon(true).timings, (Timings{175, 100, 2, 25, 100, true}));
  db.exec("INSERT INTO timing VALUES('switch_to_english_on_focus', 5), ('delay_before_retype_ms', -40), "
          "('layout_switch_retries', -1), ('split_shift_delay_ms', 0)");
  EXPECT_EQ(db.loadLexicon(false).timings, (Timings{175, 0, 0, 25, 0, true}));

  ImportedBase base;
  base.timings.switchToEnglishOnFocus = false;
  db.importBase(base);
  EXPECT_EQ(db.meta("base_version"), "");
  auto statement = db.prepare("SELECT value FROM timing WHERE key='switch_to_english_on_focus'");
  ASSERT_TRUE(statement.step());
  EXPECT_EQ(statement.integer(0), 0);
}

TEST_F(BaseImportTest, WithoutTheBaseOnlyTheUsersRowsLoad) {
  db.importBase(sampleBase());
  addUserData();
  db.exec("INSERT INTO app_profile VALUES('own-term', 'terminal', 'own'), ('own-browser', 'web', 'own')");
  Lexicon lexicon = db.loadLexicon(false);
  EXPECT_EQ(lexicon.version, "");
  EXPECT_EQ(lexicon.languages.size(), 2u);
  EXPECT_THAT(lexicon.words, ElementsAre(Pair("тест", "ru")));
  EXPECT_THAT(lexicon.userRules, ElementsAre(Pair("ghbdtn", "switch")));
  EXPECT_THAT(lexicon.ngrams, ElementsAre(Pair("\x02"
                                               "a",
                                               77u)));
  EXPECT_EQ(lexicon.maxNgramLength, 2);
  EXPECT_TRUE(lexicon.featureSets.empty());
  EXPECT_TRUE(lexicon.autocorrect.empty());
  EXPECT_TRUE(lexicon.appPatterns.empty());
  EXPECT_THAT(lexicon.terminals, ElementsAre("own-term"));
  EXPECT_THAT(lexicon.browsers, ElementsAre("own-browser"));
  EXPECT_EQ(lexicon.timings, (Timings{200, 90, 3, 30, 120, false}));
}

TEST_F(BaseImportTest, LexiconWordKeysAreComposed) {
  db.addWords({"Е\u0308ж"}, "ru", 1); // decomposed ё, as a word list may hold it
  db.setUserRule("е\u0308лка", "keep");
  Lexicon lexicon = db.loadLexicon(false);
  EXPECT_THAT(lexicon.words, ElementsAre(Pair("ёж", "ru")));
  EXPECT_THAT(lexicon.userRules, ElementsAre(Pair("ёлка", "keep")));
}

TEST_F(BaseImportTest, RowOrderDecidesWhereTheLastRowWins) {
  db.addWords({"тест"}, "ru", 1);
  db.addWords({"тест"}, "en", 1);
  db.exec("INSERT INTO feature VALUES(5, 1, 1, 0, 0, 0, 'own'), (6, 1, 9, 0, 0, 0, 'own'), (5, 1, 2, 0, 0, "
          "0, 'own')");
  db.exec("INSERT INTO ngram VALUES(X'', 1, 'own'), (NULL, 2, 'own')");
  db.exec("INSERT INTO ngram VALUES(NULL, 3, 'own')"); // NULL keys do not collide in the table
  Lexicon lexicon = db.loadLexicon(true);
  EXPECT_THAT(lexicon.words, ElementsAre(Pair("тест", "en")));
  EXPECT_THAT(lexicon.featureSets[5], ElementsAre(Feature{1, 1}, Feature{1, 2}));
  EXPECT_THAT(lexicon.ngrams, ElementsAre(Pair("", 3u))) << "empty blob and NULL both load as the empty key";
  EXPECT_EQ(lexicon.maxNgramLength, 0);
}

TEST_F(BaseImportTest, RowsOutsideTheRecordsRangesAreSkipped) {
  db.exec("INSERT INTO language VALUES(-1, 'neg'), (4294967296, 'big'), (3, 'ok')");
  db.exec("INSERT INTO feature VALUES(1, 1, 2147483648, 0, 0, 0, 'own'), (-1, 1, 1, 0, 0, 0, 'own'), "
          "(1, 1, -2147483648, 1, 1, 1, 'own')");
  db.exec("INSERT INTO ngram VALUES(X'01', -5, 'own'), (X'02', 4294967295, 'own')");
  db.exec("INSERT INTO app_tag VALUES(-7, -1, 'own'), (-7, 8, 'own'); INSERT INTO app_pattern VALUES('p', "
          "-7, 'own')");
  Lexicon lexicon = db.loadLexicon(true);
  EXPECT_THAT(lexicon.languages, ElementsAre(Pair(3u, "ok")));
  EXPECT_THAT(lexicon.featureSets,
              ElementsAre(Pair(1u, ElementsAre(Feature{1, -2147483647 - 1, true, true, true}))));
  EXPECT_THAT(lexicon.ngrams, ElementsAre(Pair("\x02", 4294967295u)));
  EXPECT_THAT(lexicon.appPatterns, ElementsAre(Pair("p", ElementsAre(8u))));
}
