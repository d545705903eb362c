// Which file the tool takes for its database and how it opens it: other programs' SQLite files
// and empty files are left alone, a missing location says why, and commands that only read work
// where the data folder cannot be written.
#include "Cli/CommandLineHarness.h"

#include <sqlite3.h>

namespace {

using namespace cli_testing;

class DatabaseAccessTest : public CommandLineTest {};

TEST_F(DatabaseAccessTest, AnotherProgramsDatabaseIsRefusedAndLeftAsItWas) {
  std::filesystem::create_directories(db.parent_path());
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('mine');", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  const std::string bytes = readText(db);
  const zarn::Bytes base = zarn::BaseWriter::write(testBase());
  writeText(baseFile, std::string(base.begin(), base.end()));
  const std::string foreign = "error: not a Velloquin database: " + db.string() + "\n";
  expectAll({
      {{"info"}, "", foreign, 1},
      {{"rule", "word", "keep"}, "", foreign, 1},
      {{"import-base", baseFile.string()}, "", foreign, 1},
  });
  EXPECT_EQ(readText(db), bytes);
}

TEST_F(DatabaseAccessTest, AnEmptyFileIsAMissingDatabaseAndJunkIsNoDatabase) {
  writeText(db, "");
  expectAll({{{"info"}, "", notFound(), 1}, {{"rule", "word", "keep"}, "", notFound(), 1}});
  EXPECT_EQ(std::filesystem::file_size(db), 0u);
  writeText(db, "x");
  expectAll({{{"info"}, "", "error: not a Velloquin database: " + db.string() + "\n", 1}});
  EXPECT_EQ(readText(db), "x");
  // import-base makes the empty file a database.
  writeText(db, "");
  importBase();
  EXPECT_EQ(run({"info"}).status, 0);
}

TEST_F(DatabaseAccessTest, NoDatabaseLocationSaysWhy) {
  Env relativeHome = environment({{"HOME", "home"}});
  relativeHome.erase("VELLOQUIN_DB");
  for (const auto& [env, reason] : std::vector<std::pair<Env, std::string>>{
           {environment({{"VELLOQUIN_DB", ""}}), "VELLOQUIN_DB is empty"},
           {relativeHome, "HOME is not an absolute path: home"}}) {
    for (const Args& args :
         {Args{"info"}, Args{"rule", "word", "keep"}, Args{"build-open", "--size", "50k"}}) {
      ChildResult result = testing_support::runChild(VELLOQUIN_CLI_EXECUTABLE, args, env, dir.path());
      EXPECT_EQ(result.err, "error: no database location: " + reason + "\n") << args[0];
      EXPECT_EQ(result.status, 1);
    }
  }
  // Nothing was made in the working folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "corpus"));
  EXPECT_FALSE(std::filesystem::exists(dir / "open.zro"));
}

TEST_F(DatabaseAccessTest, CommandsThatOnlyReadWorkInAReadOnlyFolder) {
  if (::geteuid() == 0 && !std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv";
  importBase();
  store()->setUserRule("word", "keep");
  const auto writable = std::filesystem::status(db.parent_path()).permissions();
  std::filesystem::permissions(db.parent_path(),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                   std::filesystem::perms::group_read | std::filesystem::perms::group_exec);
  ChildResult info = runWithoutOverride({"info"});
  ChildResult classify = runWithoutOverride({"classify", "ghbdtn"});
  ChildResult feedback = runWithoutOverride({"feedback"});
  ChildResult rule = runWithoutOverride({"rule", "other", "keep"});
  std::filesystem::permissions(db.parent_path(), writable);

  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_TRUE(shaped(info.out, "velloquin.sqlite base test-1, loaded in *")) << info.out;
  EXPECT_EQ(classify.status, 0) << classify.err;
  EXPECT_TRUE(shaped(classify.out, "* ghbdtn → привет*")) << classify.out;
  EXPECT_EQ(feedback.out, "user rules: word=keep\n");
  // A command that writes still fails, with the engine's reason.
  EXPECT_EQ(rule.status, 1);
  EXPECT_TRUE(shaped(rule.err, "error: sqlite: *\n")) << rule.err;
  EXPECT_EQ(store()->userRules().size(), 1u);
}

} // namespace
