#include "Database/ZarnDatabase.h"
#include "Model/Features.h"
#include "Support/TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

using namespace zarn;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;
using testing::UnorderedElementsAre;
using Value = ZarnDatabase::Value;

namespace {

class StoreTest : public testing::Test {
protected:
  std::filesystem::path file() const { return dir / "deep" / "er" / "velloquin.sqlite"; }
  ZarnDatabase& db() {
    if (!db_) db_ = std::make_unique<ZarnDatabase>(file(), true, ZarnDatabase::toolBusyTimeout);
    return *db_;
  }
  // One column of a query as text, each row on its own.
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> out;
    auto statement = db().prepare(sql);
    while (statement.step()) out.push_back(statement.text(0));
    return out;
  }
  std::string single(const std::string& sql) {
    auto rows = column(sql);
    return rows.empty() ? "<none>" : rows.front();
  }

  testing_support::TempDir dir;
  std::unique_ptr<ZarnDatabase> db_;
};

std::string errorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const DatabaseError& error) {
    return error.what();
  }
  return "no error";
}

LearnedWeights someWeights() {
  LearnedWeights weights;
  weights.names = Features::names();
  weights.weights.assign(weights.names.size(), 0.25);
  weights.threshold = 0.625;
  weights.trainedAt = 1718000000;
  weights.samples = 42;
  return weights;
}

} // namespace

// --- Connection and schema ---

TEST_F(StoreTest, AMissingFileIsNotCreatedWithoutCreate) {
  DatabaseError error = DatabaseError::sqlite("");
  try {
    ZarnDatabase(file(), false, ZarnDatabase::toolBusyTimeout);
    FAIL();
  } catch (const DatabaseError& caught) {
    error = caught;
  }
  EXPECT_EQ(error.kind(), DatabaseError::Kind::notFound);
  EXPECT_EQ(error.message(), file().string());
  EXPECT_EQ(std::string(error.what()),
            "database not found: " + file().string() + " (run `velloquin-cli import-base <file>`)");
  EXPECT_FALSE(std::filesystem::exists(dir / "deep"));
}

TEST_F(StoreTest, CreateMakesTheFolderChainAndTheWholeSchemaOnce) {
  db();
  EXPECT_TRUE(std::filesystem::is_regular_file(file()));
  const std::string schema =
      "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name";
  EXPECT_THAT(column(schema),
              ElementsAre("table app_exception", "table app_pattern", "table app_profile", "table app_tag",
                          "table autocorrect", "table feature", "index feature_set", "table feedback",
                          "index feedback_word", "table language", "table meta", "table ngram",
                          "table timing", "table user_rule", "table word"));
  EXPECT_EQ(single("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(single("PRAGMA foreign_keys"), "1");
  // Column order is part of the format: inserts give values by position.
  EXPECT_THAT(column("SELECT name FROM pragma_table_info('feature')"),
              ElementsAre("set_id", "lang_id", "weight", "known", "case_sensitive", "double_caps", "source"));
  EXPECT_THAT(column("SELECT name FROM pragma_table_info('word')"),
              ElementsAre("word", "lang", "freq", "source"));

  auto before = column("SELECT sql FROM sqlite_master ORDER BY name");
  db_.reset();
  ZarnDatabase again(file(), false, ZarnDatabase::toolBusyTimeout);
  db_ = std::make_unique<ZarnDatabase>(file(), false, ZarnDatabase::toolBusyTimeout);
  EXPECT_EQ(column("SELECT sql FROM sqlite_master ORDER BY name"), before);
}

// The store holds what the user typed: readable by the user alone, its log and index too, also
// when an older version made it open to all.
TEST_F(StoreTest, TheStoreItsLogAndTheFoldersMadeForItAreThisUsersAlone) {
  const auto mode = [](const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
  };
  db().addFeedback(zarn::FeedbackEvent::make(zarn::FeedbackEvent::Kind::manualSwitch, "ghbdtn", "x", 1.0));
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode(file().string() + suffix), 0600u) << suffix;
  EXPECT_EQ(mode(file().parent_path()), 0700u);
  db_.reset();
  ::chmod(file().c_str(), 0644);
  ZarnDatabase again(file(), false, ZarnDatabase::toolBusyTimeout);
  EXPECT_EQ(mode(file()), 0600u);
}

TEST_F(StoreTest, AnExistingFileGetsItsMissingTablesButKeepsItsRows) {
  db().addWords({"tab"}, "en", 1);
  db().exec("DROP TABLE user_rule");
  db_.reset();
  ZarnDatabase reopened(file(), false, ZarnDatabase::toolBusyTimeout);
  reopened.setUserRule("x", "keep");
  EXPECT_EQ(reopened.userRules().size(), 1u);
  EXPECT_THAT(reopened.counts()[4], Pair("word", 1));
}

TEST_F(StoreTest, PathsAreAlwaysRealFiles) {
  EXPECT_EQ(errorText([] { ZarnDatabase("", true, ZarnDatabase::toolBusyTimeout); }),
            "sqlite: cannot open an empty path");
  EXPECT_EQ(errorText([] { ZarnDatabase("", false, ZarnDatabase::toolBusyTimeout); }),
            "sqlite: cannot open an empty path");

  // Names the engine would take for a temporary or in-memory database become files in the
  // working folder.
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  for (const char* name : {":memory:", "file:x.db?mode=memory"}) {
    { ZarnDatabase store(name, true, ZarnDatabase::toolBusyTimeout); }
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / name)) << name;
  }
  std::filesystem::current_path(previous);

  // A file that cannot be opened is named with the reason.
  std::filesystem::create_directories(dir / "folder.sqlite");
  EXPECT_EQ(errorText([&] { ZarnDatabase(dir / "folder.sqlite", true, ZarnDatabase::toolBusyTimeout); }),
            "sqlite: cannot open " + (dir / "folder.sqlite").string() + ": " +
                std::generic_category().message(EISDIR));
}

// A database made by another program, with its own tables.
void makeForeign(const std::filesystem::path& path, const char* sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
}

std::int64_t applicationIdOf(const std::filesystem::path& path) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(raw, "PRAGMA application_id", -1, &statement, nullptr);
  std::int64_t id = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  sqlite3_finalize(statement);
  sqlite3_close(raw);
  return id;
}

TEST_F(StoreTest, OurDatabasesAreMarkedAndOthersAreLeftAlone) {
  db();
  EXPECT_EQ(single("PRAGMA application_id"), std::to_string(ZarnDatabase::applicationId));

  // One of ours from before the mark: every table there, no mark. It is ours, and a writable open
  // marks it; a read-only open reads it as it is.
  db().exec("PRAGMA application_id=0");
  db_.reset();
  { ZarnDatabase reader(file(), false, ZarnDatabase::toolBusyTimeout, ZarnDatabase::Access::readOnly); }
  EXPECT_EQ(applicationIdOf(file()), 0);
  { ZarnDatabase writer(file(), false, ZarnDatabase::toolBusyTimeout); }
  EXPECT_EQ(applicationIdOf(file()), ZarnDatabase::applicationId);

  // Another program's files: tables that are not all ours, or another mark. None is changed.
  const std::string sameTables = (dir / "marked.sqlite").string();
  std::string ourSchema;
  for (const std::string& sql : column("SELECT sql FROM sqlite_master WHERE type = 'table'"))
    ourSchema += sql + ";";
  makeForeign(dir / "notes.sqlite", "CREATE TABLE notes(text TEXT); CREATE TABLE word(word TEXT);");
  makeForeign(sameTables, (ourSchema + "PRAGMA application_id=1;").c_str());
  for (const std::filesystem::path& foreign : {dir / "notes.sqlite", std::filesystem::path(sameTables)}) {
    const auto bytes = testing_support::readFile(foreign);
    for (bool create : {true, false})
      for (auto access : {ZarnDatabase::Access::readWrite, ZarnDatabase::Access::readOnly})
        EXPECT_EQ(errorText([&] { ZarnDatabase(foreign, create, ZarnDatabase::toolBusyTimeout, access); }),
                  "not a Velloquin database: " + foreign.string());
    EXPECT_EQ(testing_support::readFile(foreign), bytes) << foreign;
  }

  // An empty file is no database yet: missing without create, a new one with it. One byte of
  // junk (an empty database to the engine) is no database of ours.
  std::ofstream(dir / "empty.sqlite").close();
  std::ofstream(dir / "junk.sqlite") << "x";
  EXPECT_EQ(errorText([&] { ZarnDatabase(dir / "empty.sqlite", false, ZarnDatabase::toolBusyTimeout); }),
            DatabaseError::notFound((dir / "empty.sqlite").string()).what());
  EXPECT_EQ(errorText([&] { ZarnDatabase(dir / "junk.sqlite", false, ZarnDatabase::toolBusyTimeout); }),
            "not a Velloquin database: " + (dir / "junk.sqlite").string());
  EXPECT_EQ(std::filesystem::file_size(dir / "empty.sqlite"), 0u);
  EXPECT_EQ(std::filesystem::file_size(dir / "junk.sqlite"), 1u);
  { ZarnDatabase created(dir / "empty.sqlite", true, ZarnDatabase::toolBusyTimeout); }
  EXPECT_EQ(applicationIdOf(dir / "empty.sqlite"), ZarnDatabase::applicationId);
}

TEST_F(StoreTest, AReadOnlyConnectionReadsAndNeverWrites) {
  db().setUserRule("word", "keep");
  db_.reset();
  const auto before = std::filesystem::last_write_time(file());
  ZarnDatabase reader(file(), true, ZarnDatabase::toolBusyTimeout, ZarnDatabase::Access::readOnly);
  EXPECT_EQ(reader.userRules().size(), 1u);
  EXPECT_THAT(errorText([&] { reader.setUserRule("other", "keep"); }), HasSubstr("readonly"));
  EXPECT_EQ(std::filesystem::last_write_time(file()), before);
  EXPECT_EQ(errorText([&] {
              ZarnDatabase(dir / "absent.sqlite", true, ZarnDatabase::toolBusyTimeout,
                           ZarnDatabase::Access::readOnly);
            }),
            DatabaseError::notFound((dir / "absent.sqlite").string()).what());
}

// --- Statements ---

TEST_F(StoreTest, BatchCompilesFirstAndKeepsRowsBeforeAFailingOne) {
  EXPECT_THAT(errorText([&] { db().batch("INSERT INTO nowhere VALUES(?)", {}); }),
              HasSubstr("sqlite: no such table"));
  db().batch("INSERT INTO user_rule VALUES(?, ?)", {});
  EXPECT_TRUE(db().userRules().empty());

  std::vector<ZarnDatabase::Row> rows = {{Value::text("a"), Value::text("keep")},
                                         {Value::text("b"), Value::text("switch")},
                                         {Value::text("c"), Value::text("maybe")},
                                         {Value::text("d"), Value::text("keep")}};
  EXPECT_THAT(errorText([&] { db().batch("INSERT INTO user_rule VALUES(?, ?)", rows); }),
              HasSubstr("sqlite: CHECK constraint failed"));
  EXPECT_THAT(db().userRules(), UnorderedElementsAre(Pair("a", "keep"), Pair("b", "switch")));

  EXPECT_THAT(errorText([&] { db().prepare(" ; "); }), HasSubstr("sqlite: "));
  EXPECT_THAT(errorText([&] { db().exec("SELEC 1"); }), HasSubstr("syntax error"));
}

TEST_F(StoreTest, ValuesBindAsTheirKindTextStopsAtNulAndEmptyBlobsStayBlobs) {
  db().exec("CREATE TABLE probe(v)");
  db().batch("INSERT INTO probe VALUES(?)", {{Value::integer(-7)},
                                             {Value::real(0.5)},
                                             {Value::text(std::string("ab\0cd", 5))},
                                             {Value::blob({})},
                                             {Value::blob({0, 1})},
                                             {Value::text("")},
                                             {}});
  EXPECT_THAT(
      column("SELECT typeof(v) || ':' || quote(v) FROM probe ORDER BY rowid"),
      ElementsAre("integer:-7", "real:0.5", "text:'ab'", "blob:X''", "blob:X'0001'", "text:''", "null:NULL"));

  auto statement = db().prepare("SELECT v FROM probe ORDER BY rowid");
  std::vector<Bytes> blobs;
  std::vector<std::string> texts;
  while (statement.step()) {
    blobs.push_back(statement.blob(0));
    texts.push_back(statement.text(0));
  }
  EXPECT_EQ(blobs[3], Bytes{});
  EXPECT_EQ(blobs[4], Bytes({0, 1}));
  EXPECT_EQ(blobs[6], Bytes{}) << "NULL reads as the empty array";
  EXPECT_EQ(texts[6], "") << "NULL reads as the empty text";

  // A value past the last parameter is dropped; an unbound one stays NULL.
  db().batch("INSERT INTO probe VALUES(?)", {{Value::integer(1), Value::integer(2)}});
  EXPECT_THAT(errorText([&] { db().batch("INSERT INTO user_rule VALUES(?, ?)", {{Value::text("w")}}); }),
              HasSubstr("NOT NULL constraint failed"));
}

TEST_F(StoreTest, InvalidUtf8InTextColumnsIsRepaired) {
  db().exec("INSERT INTO user_rule VALUES(CAST(X'61FF62' AS TEXT), 'keep')");
  EXPECT_THAT(db().userRules(), ElementsAre(Pair("a\xEF\xBF\xBD"
                                                 "b",
                                                 "keep")));
}

// --- Words, rules, exceptions ---

TEST_F(StoreTest, WordsAreLowerCasedAndKeepTheirFirstRow) {
  db().addWords({"Hello", "hello", "ЁЖИК"}, "en", 5);
  db().addWords({"hello"}, "en", 9);
  db().addWords({"hello"}, "EN", 1);
  db().addWords({}, "en", 1);
  EXPECT_THAT(column("SELECT word || ' ' || lang || ' ' || freq || ' ' || source FROM word ORDER BY rowid"),
              ElementsAre("hello en 5 own", "ёжик en 5 own", "hello EN 1 own"));
}

TEST_F(StoreTest, AddWordsRollsBackEveryRowWhenOneFails) {
  db().exec("CREATE TRIGGER refuse BEFORE INSERT ON word WHEN NEW.word='boom' BEGIN SELECT RAISE(ABORT, "
            "'refused'); END");
  EXPECT_EQ(errorText([&] { db().addWords({"fine", "Boom"}, "en", 1); }), "sqlite: refused");
  EXPECT_THAT(db().counts()[4], Pair("word", 0));
  db().addWords({"fine"}, "en", 1); // no transaction was left open
  EXPECT_THAT(db().counts()[4], Pair("word", 1));
}

TEST_F(StoreTest, RulesAndExceptionsAreKeyedByLowerCase) {
  db().setUserRule("ПРИВЕТ", "keep");
  db().setUserRule("привет", "switch");
  db().setUserRule("Ghbdtn", "switch");
  EXPECT_THAT(errorText([&] { db().setUserRule("x", "maybe"); }),
              HasSubstr("sqlite: CHECK constraint failed"));
  EXPECT_THAT(db().userRules(), UnorderedElementsAre(Pair("привет", "switch"), Pair("ghbdtn", "switch")));
  db().removeUserRule("GHBDTN");
  db().removeUserRule("never-there");
  EXPECT_THAT(db().userRules(), ElementsAre(Pair("привет", "switch")));

  db().setAppException("Com.Apple.Terminal", AppPolicy::off);
  db().setAppException("org.vim", AppPolicy::manual);
  db().exec("INSERT INTO app_exception VALUES('bad', 'normal')");
  db().exec("UPDATE app_exception SET policy='normal' WHERE bundle_id='bad'");
  db().exec("PRAGMA ignore_check_constraints=ON; UPDATE app_exception SET policy='sometimes' WHERE "
            "bundle_id='bad'");
  EXPECT_THAT(db().appExceptions(), UnorderedElementsAre(Pair("com.apple.terminal", AppPolicy::off),
                                                         Pair("org.vim", AppPolicy::manual)));
  db().setAppException("COM.apple.TERMINAL", std::nullopt);
  EXPECT_EQ(db().appExceptions().count("com.apple.terminal"), 0u);
}

// --- Journal and metadata ---

TEST_F(StoreTest, TheJournalComesBackOldestFirstWithoutUnknownRows) {
  using Kind = FeedbackEvent::Kind;
  using Expected = FeedbackEvent::Expected;
  FeedbackEvent first(1718000000.25, "Ghbdtn", "Привет", "com.App", Kind::undoAutoswitch, Expected::keep);
  FeedbackEvent second(1718000001.5, "руддщ", "hello", "org.x", Kind::manualSwitch, Expected::switch_);
  FeedbackEvent third(1718000002, "ghbdtn", "привет", "", Kind::backspaceAfterAutoswitch, Expected::keep);
  db().addFeedback(first);
  db().exec("INSERT INTO feedback(ts, word, converted, app, kind, expected) VALUES(3, 'ghbdtn', 'x', 'a', "
            "'odd', 'keep')");
  db().addFeedback(second);
  db().addFeedback(third);

  FeedbackEvent stored = first;
  stored.word = "ghbdtn";
  stored.converted = "привет";
  EXPECT_THAT(db().feedback(), ElementsAre(stored, second, third));
  EXPECT_THAT(db().feedback("GHBDTN"), ElementsAre(stored, third));
  EXPECT_TRUE(db().feedback("").empty()) << "the empty word is a word";
  // The count and the newest entries skip the unknown row as the full read does.
  EXPECT_EQ(db().feedbackCount(), 3);
  EXPECT_THAT(db().recentFeedback(2), ElementsAre(third, second));
  EXPECT_THAT(db().recentFeedback(1000), ElementsAre(third, second, stored));
  EXPECT_TRUE(db().recentFeedback(0).empty());
  db().clearFeedback();
  EXPECT_TRUE(db().feedback().empty());
  EXPECT_EQ(db().feedbackCount(), 0);
}

TEST_F(StoreTest, MetadataAndLearnedWeights) {
  EXPECT_EQ(db().meta("nothing"), std::nullopt);
  db().setMeta("k", "v1");
  db().setMeta("k", "v2");
  EXPECT_EQ(db().meta("k"), "v2");
  db().exec("INSERT INTO meta VALUES('null', NULL)");
  EXPECT_EQ(db().meta("null"), "");
  db().deleteMeta("k");
  db().deleteMeta("k");
  EXPECT_EQ(db().meta("k"), std::nullopt);

  EXPECT_EQ(db().learnedWeights(), std::nullopt);
  db().setLearnedWeights(someWeights());
  EXPECT_EQ(db().meta("learned_weights"), someWeights().json());
  EXPECT_EQ(db().learnedWeights(), someWeights());

  LearnedWeights broken = someWeights();
  broken.threshold = std::nan("");
  EXPECT_THROW(db().setLearnedWeights(broken), LearnedWeightsEncodingError);
  EXPECT_EQ(db().learnedWeights(), someWeights()) << "a failed write changes nothing";

  db().setMeta("learned_weights", "{not json");
  EXPECT_EQ(db().learnedWeights(), std::nullopt);
  db().setLearnedWeights(std::nullopt);
  EXPECT_EQ(db().meta("learned_weights"), std::nullopt);
}

TEST_F(StoreTest, CountsListTheEightTablesInTheirOrder) {
  EXPECT_THAT(db().counts(), ElementsAre(Pair("ngram", 0), Pair("feature", 0), Pair("autocorrect", 0),
                                         Pair("app_pattern", 0), Pair("word", 0), Pair("user_rule", 0),
                                         Pair("app_exception", 0), Pair("feedback", 0)));
  db().setUserRule("a", "keep");
  db().addFeedback(
      FeedbackEvent(1, "a", "ф", "x", FeedbackEvent::Kind::manualSwitch, FeedbackEvent::Expected::switch_));
  EXPECT_THAT(db().counts()[5], Pair("user_rule", 1));
  EXPECT_THAT(db().counts()[7], Pair("feedback", 1));
}
