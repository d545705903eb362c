#include "Platform/AtomicFile.h"
#include "Support/TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

using platform::MissingFolders;
using platform::writeFileAtomically;
using testing_support::readFile;
using testing_support::TempDir;

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::string> entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

// ".build." , six random characters, ".zrm".
bool shapedName(const std::string& name) {
  return name.size() == 17 && name.starts_with(".build.") && name.ends_with(".zrm");
}

} // namespace

TEST(AtomicFile, WritesANewFileAndReplacesAnOldOneLeavingNoTemporaryBehind) {
  TempDir dir;
  auto target = dir / "model.zrm";
  writeFileAtomically(target, bytesOf("first"));
  EXPECT_EQ(readFile(target), bytesOf("first"));
  writeFileAtomically(target, bytesOf("second, longer"));
  EXPECT_EQ(readFile(target), bytesOf("second, longer"));
  writeFileAtomically(target, {});
  EXPECT_TRUE(readFile(target).empty());
  EXPECT_THAT(entries(dir.path()), testing::ElementsAre("model.zrm"));

  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(AtomicFile, MissingFoldersAreCreatedOnlyWhenAsked) {
  TempDir dir;
  auto target = dir.path() / "a" / "b" / "open.zro";
  EXPECT_THROW(writeFileAtomically(target, bytesOf("x")), std::system_error);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "a"));

  writeFileAtomically(target, bytesOf("x"), MissingFolders::create);
  EXPECT_EQ(readFile(target), bytesOf("x"));
  // An existing folder is no error.
  writeFileAtomically(target, bytesOf("y"), MissingFolders::create);
  EXPECT_EQ(readFile(target), bytesOf("y"));
}

TEST(AtomicFile, AFailedReplacementKeepsTheTargetAndRemovesTheTemporaryFile) {
  TempDir dir;
  // A folder in the target's place cannot be replaced by a file.
  std::filesystem::create_directory(dir / "busy");
  std::ofstream(dir / "busy" / "inside") << "kept";
  try {
    writeFileAtomically(dir / "busy", bytesOf("new"));
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_THAT(error.what(), testing::HasSubstr("cannot write " + (dir / "busy").string()));
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "busy"));
  EXPECT_EQ(readFile(dir / "busy" / "inside"), bytesOf("kept"));
  EXPECT_THAT(entries(dir.path()), testing::ElementsAre("busy"));
}

TEST(AtomicFile, AFileWhereTheFolderShouldBeFails) {
  TempDir dir;
  std::ofstream(dir / "plain") << "file";
  EXPECT_ANY_THROW(writeFileAtomically(dir.path() / "plain" / "x.zrm", bytesOf("x"), MissingFolders::create));
  EXPECT_EQ(readFile(dir / "plain"), bytesOf("file"));
}

TEST(StagedFile, IsPrivateUniqueAndGoneUnlessInstalled) {
  TempDir dir;
  std::filesystem::path kept;
  {
    platform::StagedFile first(dir.path(), ".build.", ".zrm"), second(dir.path(), ".build.", ".zrm");
    EXPECT_NE(first.path(), second.path());
    EXPECT_EQ(first.path().parent_path(), dir.path());
    EXPECT_TRUE(shapedName(first.path().filename().string()));
    struct stat info {};
    ASSERT_EQ(::lstat(first.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    first.write(bytesOf("a longer first text"));
    first.write(bytesOf("model"));
    EXPECT_EQ(readFile(first.path()), bytesOf("model"));
    std::ofstream(dir / "model.zrm") << "old";
    first.install(dir / "model.zrm");
    ASSERT_EQ(::stat((dir / "model.zrm").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    kept = second.path();
  }
  // The one not installed is gone, as on every failure path.
  EXPECT_FALSE(std::filesystem::exists(kept));
  EXPECT_THAT(entries(dir.path()), testing::ElementsAre("model.zrm"));
  EXPECT_EQ(readFile(dir / "model.zrm"), bytesOf("model"));
}

TEST(StagedFile, ACheckThatThrowsKeepsTheTarget) {
  TempDir dir;
  std::ofstream(dir / "model.zrm") << "old";
  {
    platform::StagedFile staged(dir.path(), ".build.", ".zrm");
    staged.write(bytesOf("new"));
    EXPECT_THROW(staged.install(dir / "model.zrm", 0644, [] { throw std::runtime_error("refused"); }),
                 std::runtime_error);
  }
  EXPECT_EQ(readFile(dir / "model.zrm"), bytesOf("old"));
  EXPECT_THAT(entries(dir.path()), testing::ElementsAre("model.zrm"));
}

TEST(StagedFile, OnlyWhatAKilledRunLeftIsCleared) {
  TempDir dir;
  platform::StagedFile live(dir.path(), ".build.", ".zrm");
  std::ofstream(dir / ".build.Ab3xYz.zrm") << "left by a killed run";
  std::ofstream(dir / ".build.toolong.zrm") << "not ours";
  std::ofstream(dir / ".build.Ab3xYz.zro") << "not ours";
  std::filesystem::create_directory(dir / ".build.folder.zrm");
  platform::removeAbandoned(dir.path(), ".build.", ".zrm");
  EXPECT_THAT(entries(dir.path()),
              testing::UnorderedElementsAre(live.path().filename().string(), ".build.toolong.zrm",
                                            ".build.Ab3xYz.zro", ".build.folder.zrm"));
}
