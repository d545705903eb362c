#include "Platform/AtomicFile.h"
#include "Support/TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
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
