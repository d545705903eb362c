// build-model through the real binary: packaging, the comparison with the installed model and
// where the new file goes.
#include "Cli/CommandLineHarness.h"
#include "Model/OpenModelFile.h"
#include "Model/ZrmModel.h"
#include "Text/LayoutMap.h"

#include <sys/stat.h>

#include <thread>

namespace {

using namespace cli_testing;

const std::string kRefused = "error: new model is worse than the current one; not installed (use --force)\n";

class BuildModelCommandTest : public CommandLineTest {
protected:
  void SetUp() override {
    importBase();
    store()->addWords({"привет", "мир", "дом"}, "ru", 0);
  }

  // The installed model holds, as Russian words, the Russian-layout typings of `english`: it keeps
  // them, while the database, which lacks them, switches them to the English words.
  void installModelKnowing(const std::vector<std::string>& english) const {
    zarn::Lexicon lexicon = store()->loadLexicon(true);
    for (const std::string& word : english)
      lexicon.words[zarn::LayoutMap::convert(word, zarn::LayoutMap::Script::cyrillic)] = "ru";
    zarn::ZrmModel::write(lexicon, "personal", {"test"}, "installed", installed);
  }

  std::filesystem::path installed = dir / "data" / "model.zrm";
};

TEST_F(BuildModelCommandTest, PackagesTheDatabaseAndInstallsIt) {
  store()->setUserRule("мир", "switch");
  ChildResult result = run({"build-model"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  std::istringstream lines(result.out);
  std::string built, size, current, fresh, done;
  std::getline(lines, built), std::getline(lines, size), std::getline(lines, current),
      std::getline(lines, fresh), std::getline(lines, done);
  // Counts in ascending key order; the user's rules are left out.
  EXPECT_TRUE(shaped(built, "built personal model ####-##-##T##:##:##Z: app_pattern=0 autocorrect=4 "
                            "feature_set=0 ngram=0 user_rule=0 word=3"))
      << built;
  EXPECT_TRUE(shaped(size, "size 0.0 MB, load #* ms, sha256 ????????????…")) << size;
  EXPECT_EQ(size.find_first_not_of("0123456789abcdef", size.find("sha256 ") + 7), size.size() - 3) << size;
  EXPECT_TRUE(shaped(current, "current: recall=#.####  false-positive=#.####")) << current;
  // Without an installed model the comparison is against the database, whose rules are left out
  // as well: both sides are the same lexicon.
  EXPECT_EQ(current.substr(7), fresh.substr(7)) << result.out;
  EXPECT_EQ(fresh.substr(0, 9), "new    : ");
  EXPECT_EQ(done, "installed " + installed.string() + " — restart Velloquin to use it");
  EXPECT_TRUE(lines.peek() == EOF);

  zarn::ZrmModel::Contents contents = zarn::ZrmModel::read(installed);
  EXPECT_EQ(contents.header.mode, "personal");
  EXPECT_EQ(contents.header.sources, (std::vector<std::string>{"base test-1", "own dictionary"}));
  EXPECT_EQ(contents.header.modelVersion, built.substr(21, 20));
  EXPECT_TRUE(contents.lexicon.userRules.empty());
  EXPECT_EQ(contents.lexicon.autocorrect.size(), 4u);
  EXPECT_EQ(hidden(dir / "data"), std::vector<std::string>{});

  // --force with a model that is not worse says nothing of it.
  expectAll({{{"build-model", "--force"},
              "built personal model *\nsize *\ncurrent: *\nnew    : *\ninstalled " + installed.string() +
                  " — restart Velloquin to use it\n",
              "",
              0}});
}

TEST_F(BuildModelCommandTest, CleanModelsGoWhereOutSays) {
  installModelKnowing({});
  const std::filesystem::path out = dir / "elsewhere" / "test.zrm";
  std::filesystem::create_directories(out.parent_path());
  expectAll({{{"build-model", "--out", out.string(), "clean"},
              "built clean model *\n"
              "size *\ncurrent: *\nnew    : *\ninstalled " +
                  out.string() + " — restart Velloquin to use it\n",
              "",
              0}});
  zarn::ZrmModel::Contents clean = zarn::ZrmModel::read(out);
  EXPECT_EQ(clean.header.sources, std::vector<std::string>{"own dictionary"});
  EXPECT_TRUE(clean.lexicon.autocorrect.empty()); // the base's rows are left out
  EXPECT_EQ(clean.lexicon.words.size(), 3u);
  EXPECT_EQ(zarn::ZrmModel::read(installed).header.modelVersion, "installed"); // untouched
  EXPECT_EQ(hidden(out.parent_path()), std::vector<std::string>{});

  // "--out clean" is both the mode and a file named clean in the working folder.
  std::filesystem::create_directories(dir / "work");
  ChildResult result = run({"build-model", "--out", "clean"}, {}, dir / "work");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(linesMatch("built clean model *\n*\n*\n*\ninstalled clean — restart Velloquin to use it\n",
                         result.out));
  EXPECT_EQ(zarn::ZrmModel::read(dir / "work" / "clean").header.mode, "clean");
  EXPECT_EQ(hidden(dir / "work"), std::vector<std::string>{});
}

TEST_F(BuildModelCommandTest, AWorseModelIsInstalledOnlyWhenForced) {
  // Twenty words that the installed model keeps and the new one switches: false switches rise by
  // about one in a hundred sampled words.
  installModelKnowing({"hello",  "world",  "house",  "water",  "table",  "chair",  "window",
                       "garden", "summer", "winter", "friend", "letter", "number", "paper",
                       "money",  "music",  "phone",  "street", "yellow", "orange"});
  const std::string installedBytes = readText(installed);
  expectAll({{{"build-model"}, "built personal model *\nsize *\ncurrent: *\nnew    : *\n", kRefused, 1}});
  EXPECT_EQ(readText(installed), installedBytes);
  EXPECT_EQ(hidden(dir / "data"), std::vector<std::string>{});

  expectAll({{{"build-model", "--force"},
              "built personal model *\nsize *\ncurrent: *\nnew    : *\ninstalled " + installed.string() +
                  " (forced) — restart Velloquin to use it\n",
              "",
              0}});
  EXPECT_EQ(zarn::ZrmModel::read(installed).header.sources,
            (std::vector<std::string>{"base test-1", "own dictionary"}));
}

TEST_F(BuildModelCommandTest, ASmallLossIsTolerated) {
  // One such word: false switches rise by less than 0.002.
  installModelKnowing({"hello"});
  ChildResult result = run({"build-model"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("installed " + installed.string() + " — restart"), std::string::npos)
      << result.out;
}

TEST_F(BuildModelCommandTest, AnUnreadableInstalledModelMeansTheDatabase) {
  writeText(installed, "ZRM1 damaged");
  ChildResult result = run({"build-model"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_NO_THROW(zarn::ZrmModel::read(installed));
}

TEST_F(BuildModelCommandTest, OnlyAPackagedModelIsEverReplaced) {
  const std::filesystem::path open = dir / "data" / "open.zro", text = dir / "notes.txt", fifo = dir / "pipe",
                              link = dir / "link.zrm", folder = dir / "folder";
  zarn::OpenModelFile::write(zarn::OpenModel::fromLists({{"привет", 5}}, {{"hello", 5}}, {"t"}, 1), open);
  writeText(text, "my notes");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink(db, link);
  std::filesystem::create_directories(folder);
  const std::string database = readText(db), openBytes = readText(open), notes = readText(text);
  auto refused = [](const std::filesystem::path& path, const std::string& reason) {
    return "error: will not replace " + path.string() + ": " + reason + "\n";
  };
  expectAll({
      {{"build-model", "--out", db.string()}, "", refused(db, "it is the database"), 1},
      {{"build-model", "--out", link.string()}, "", refused(link, "it is the database"), 1},
      {{"build-model", "--out", open.string()}, "", refused(open, "it is the open model"), 1},
      {{"build-model", "--out", text.string()}, "", refused(text, "not a packaged model"), 1},
      {{"build-model", "--out", fifo.string()}, "", refused(fifo, "not a regular file"), 1},
      {{"build-model", "--out", folder.string()}, "", refused(folder, "not a regular file"), 1},
      {{"build-model", "--out", ""}, "", "error: --out names no file: \"\"\n", 1},
      {{"build-model", "--out", folder.string() + "/"},
       "",
       "error: --out names no file: \"" + folder.string() + "/\"\n",
       1},
  });
  EXPECT_EQ(readText(db), database);
  EXPECT_EQ(readText(open), openBytes);
  EXPECT_EQ(readText(text), notes);
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_EQ(hidden(dir / "data"), std::vector<std::string>{});
  EXPECT_EQ(hidden(dir.path()), std::vector<std::string>{});

  // A folder that cannot be written is found before anything is built.
  if (!canDropOverride()) return;
  const auto writable = makeReadOnly(folder);
  ChildResult locked = runWithoutOverride({"build-model", "--out", (folder / "m.zrm").string()});
  std::filesystem::permissions(folder, writable);
  EXPECT_EQ(locked.err, "error: cannot write in " + folder.string() + ": " +
                            std::generic_category().message(EACCES) + "\n");
  EXPECT_EQ(locked.out, "");
  EXPECT_EQ(locked.status, 1);
}

TEST_F(BuildModelCommandTest, RunsAtOnceEachInstallTheirOwnModelAndLeaveNoneBehind) {
  // What a killed run left is cleared by the next one.
  writeText(dir / "data" / ".model-build.k1ll3d.zrm", "left behind");
  ChildResult first, second;
  std::thread other([&] { second = run({"build-model", "--force"}); });
  first = run({"build-model", "--force"});
  other.join();
  for (const ChildResult* result : {&first, &second}) {
    EXPECT_EQ(result->status, 0) << result->err;
    EXPECT_NE(result->out.find("installed " + installed.string()), std::string::npos) << result->out;
  }
  EXPECT_NO_THROW(zarn::ZrmModel::read(installed));
  EXPECT_EQ(hidden(dir / "data"), std::vector<std::string>{});
}

TEST_F(BuildModelCommandTest, AMissingDatabaseWritesNothing) {
  std::filesystem::remove(db);
  expectAll({{{"build-model", "clean", "--force"}, "", notFound(), 1}});
  EXPECT_EQ(hidden(dir / "data"), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(installed));
}

} // namespace
