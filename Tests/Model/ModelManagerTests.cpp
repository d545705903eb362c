#include "Database/ZarnDatabase.h"
#include "Model/ModelManager.h"
#include "Model/OpenModelFile.h"
#include "Model/ZrmModel.h"
#include "Support/TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace zarn;
using testing::ElementsAre;
using testing_support::TempDir;

namespace {

// A support folder with a database path, a resource folder and what tests put in them.
class ModelManagerTest : public testing::Test {
protected:
  ModelManagerTest() {
    std::filesystem::create_directories(dir.path() / "support");
    std::filesystem::create_directories(dir.path() / "share" / "velloquin");
    locations = {dir.path() / "support" / "velloquin.sqlite", dir.path() / "share" / "velloquin"};
  }

  std::filesystem::path support(const std::string& name) const { return dir.path() / "support" / name; }
  std::filesystem::path resource(const std::string& name) const {
    return dir.path() / "share" / "velloquin" / name;
  }

  void importBase(const std::string& version, bool withNgram = true) {
    ImportedBase base;
    base.version = version;
    base.languages = {{1, "ru-en"}};
    if (withNgram) {
      base.ngrams = {{{0x02, 'g', 'h'}, 1}};
      base.features = {{1, Feature{1, 5, false, false, false}}};
    }
    ZarnDatabase(locations.database, true, ZarnDatabase::toolBusyTimeout).importBase(base);
  }

  static OpenModel openModel(const std::string& source) {
    return OpenModel::fromLists({{"привет", 30}}, {{"hello", 30}}, {source}, 20);
  }

  static void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  ModelManager::Loaded load() {
    return ModelManager::load([this](const std::string& line) { lines.push_back(line); }, locations);
  }

  TempDir dir;
  ModelManager::Locations locations;
  std::vector<std::string> lines;
};

// Each call of uptime() is later than the one before.
class SteppingClock final : public platform::Clock {
public:
  double now() const override { return 0; }
  double uptime() const override { return next_ += 2.5; }
  void sleep(double) const override {}

private:
  mutable double next_ = 10;
};

} // namespace

TEST_F(ModelManagerTest, DatabaseWithNgramsAndNoFiles) {
  importBase("2024.11");
  ModelManager::Loaded loaded = load();
  EXPECT_EQ(loaded.source, "database");
  EXPECT_EQ(loaded.detail, "velloquin.sqlite 2024.11");
  EXPECT_EQ(loaded.lexicon->ngrams.size(), 1u);
  EXPECT_EQ(loaded.open, nullptr);
  EXPECT_TRUE(lines.empty());
}

TEST_F(ModelManagerTest, DatabaseVersionMayBeEmpty) {
  importBase("");
  EXPECT_EQ(load().detail, "velloquin.sqlite ");
}

TEST_F(ModelManagerTest, DamagedPackagedModelFallsBackToTheDatabaseWithOneLine) {
  importBase("b1");
  ZrmModel::write(Lexicon::empty(), "full", {}, "1.0", support("model.zrm"));
  std::vector<std::uint8_t> file = testing_support::readFile(support("model.zrm"));
  file.back() ^= 0x40;
  writeText(support("model.zrm"), std::string(file.begin(), file.end()));

  ModelManager::Loaded loaded = load();
  EXPECT_THAT(lines, ElementsAre("model.zrm rejected: .zrm checksum mismatch (file damaged); falling back to "
                                 "the database"));
  EXPECT_EQ(loaded.source, "database");
}

TEST_F(ModelManagerTest, UnreadablePackagedModelLogsTheFileSystemsError) {
  std::filesystem::create_directory(support("model.zrm")); // there, but no file to read
  ModelManager::Loaded loaded = load();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0],
              testing::StartsWith("model.zrm rejected: cannot read " + support("model.zrm").string()));
  EXPECT_THAT(lines[0], testing::EndsWith("; falling back to the database"));
  EXPECT_EQ(loaded.source, "empty");
}

TEST_F(ModelManagerTest, PackagedModelWinsEvenWithoutNgramsAndTheDatabaseIsNotOpened) {
  Lexicon lexicon = Lexicon::empty();
  lexicon.userRules = {{"ghbdtn", "switch"}};
  ZrmModel::write(lexicon, "quick", {}, "2.1", support("model.zrm"));
  ModelManager::Loaded loaded = load();
  EXPECT_EQ(loaded.source, "zrm");
  EXPECT_EQ(loaded.detail, "model.zrm 2.1 (quick)");
  EXPECT_EQ(*loaded.lexicon, lexicon);
  EXPECT_FALSE(std::filesystem::exists(locations.database));
  EXPECT_TRUE(lines.empty());
}

TEST_F(ModelManagerTest, NothingAnywhereIsTheSpellCheckerOnlyStart) {
  ModelManager::Loaded loaded = load();
  EXPECT_EQ(loaded.source, "empty");
  EXPECT_EQ(loaded.detail, "no model: spell-checker only");
  EXPECT_EQ(*loaded.lexicon, Lexicon::empty());
  EXPECT_EQ(loaded.open, nullptr);
  EXPECT_TRUE(lines.empty());
  // The database was created on the way.
  EXPECT_TRUE(std::filesystem::exists(locations.database));
}

TEST_F(ModelManagerTest, DatabaseWithoutNgramsCountsAsNoModel) {
  importBase("b2", /*withNgram=*/false);
  EXPECT_EQ(load().source, "empty");
}

TEST_F(ModelManagerTest, OpenModelAloneGivesTheOpenOutcome) {
  OpenModel model = openModel("own");
  OpenModelFile::write(model, support("open.zro"));
  ModelManager::Loaded loaded = load();
  EXPECT_EQ(loaded.source, "open");
  EXPECT_EQ(loaded.detail, "open model");
  ASSERT_NE(loaded.open, nullptr);
  EXPECT_EQ(*loaded.open, model);
  EXPECT_EQ(*loaded.lexicon, Lexicon::empty());
}

TEST_F(ModelManagerTest, CorruptSupportOpenModelFallsToTheResourcesOne) {
  writeText(support("open.zro"), "ZRO2 broken");
  OpenModelFile::write(openModel("bundle"), resource("open.zro"));
  importBase("b3");
  ModelManager::Loaded loaded = load();
  EXPECT_THAT(lines, ElementsAre(support("open.zro").string() + " rejected: .zrm (de)compression failed"));
  ASSERT_NE(loaded.open, nullptr);
  EXPECT_THAT(loaded.open->sources, ElementsAre("bundle"));
  EXPECT_EQ(loaded.source, "database");
}

TEST_F(ModelManagerTest, GoodSupportOpenModelEndsTheSearch) {
  OpenModelFile::write(openModel("own"), support("open.zro"));
  writeText(resource("open.zro"), "not read at all");
  ModelManager::Loaded loaded = load();
  EXPECT_TRUE(lines.empty());
  ASSERT_NE(loaded.open, nullptr);
  EXPECT_THAT(loaded.open->sources, ElementsAre("own"));
}

TEST_F(ModelManagerTest, BothOpenModelsRejectedAreBothLogged) {
  writeText(support("open.zro"), "xx");
  writeText(resource("open.zro"), "ZRO1");
  ModelManager::Loaded loaded = load();
  EXPECT_THAT(lines, ElementsAre(support("open.zro").string() + " rejected: not a .zrm file",
                                 resource("open.zro").string() + " rejected: .zrm (de)compression failed"));
  EXPECT_EQ(loaded.open, nullptr);
  EXPECT_EQ(loaded.source, "empty");
}

TEST_F(ModelManagerTest, WithoutResourcesOnlyTheSupportFolderIsTried) {
  locations.resourceFolder.reset();
  EXPECT_THAT(ModelManager::openModelCandidates(locations), ElementsAre(support("open.zro")));
  locations.database.clear(); // no database location: no support folder, never the working folder
  EXPECT_TRUE(ModelManager::openModelCandidates(locations).empty());
  ModelManager::Loaded loaded = load();
  EXPECT_EQ(loaded.source, "empty");
  EXPECT_TRUE(lines.empty());
}

TEST_F(ModelManagerTest, LoadTimeCoversTheWholeLoad) {
  SteppingClock clock;
  ModelManager::Loaded loaded = ModelManager::load([](const std::string&) {}, locations, clock);
  EXPECT_EQ(loaded.loadTime, 2.5);
}

TEST_F(ModelManagerTest, OverridingTheDatabaseMovesBothFiles) {
  const char* old = std::getenv("VELLOQUIN_DB");
  std::string saved = old ? old : "";
  setenv("VELLOQUIN_DB", locations.database.c_str(), 1);
  EXPECT_EQ(ModelManager::supportDirectory(), dir.path() / "support");
  EXPECT_EQ(ModelManager::zrmURL(), support("model.zrm"));
  ModelManager::Locations defaults = ModelManager::defaultLocations();
  EXPECT_EQ(defaults.database, locations.database);
  EXPECT_EQ(ModelManager::openModelCandidates(defaults).front(), support("open.zro"));

  ZrmModel::write(Lexicon::empty(), "m", {}, "v", support("model.zrm"));
  OpenModelFile::write(openModel("own"), support("open.zro"));
  ModelManager::Loaded loaded = ModelManager::load([](const std::string&) {});
  EXPECT_EQ(loaded.source, "zrm");
  ASSERT_NE(loaded.open, nullptr);
  EXPECT_THAT(loaded.open->sources, ElementsAre("own"));
  if (old)
    setenv("VELLOQUIN_DB", saved.c_str(), 1);
  else
    unsetenv("VELLOQUIN_DB");
}
