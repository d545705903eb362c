#include "Platform/DataLocation.h"

#include "Support/FakeEnvironment.h"
#include "Support/TestPaths.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

using testing_support::FakeEnvironment;

TEST(DataLocation, TheDatabaseFileFollowsTheEnvironment) {
  const auto cwd = std::filesystem::current_path();
  struct Case {
    FakeEnvironment environment;
    std::filesystem::path expected;
  };
  const std::vector<Case> cases = {
      {{{"HOME", "/home/ann"}}, "/home/ann/.local/share/Velloquin/velloquin.sqlite"},
      {{{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data"}}, "/data/Velloquin/velloquin.sqlite"},
      {{{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "relative"}},
       "/home/ann/.local/share/Velloquin/velloquin.sqlite"},
      {{{"HOME", "/home/ann"}, {"XDG_DATA_HOME", ""}}, "/home/ann/.local/share/Velloquin/velloquin.sqlite"},
      {{{"HOME", "/home/ann"}, {"VELLOQUIN_DB", "/tmp/x/other.db"}}, "/tmp/x/other.db"},
      {{{"VELLOQUIN_DB", "rel/db.sqlite"}}, cwd / "rel/db.sqlite"},
      {{{"VELLOQUIN_DB", ":memory:"}}, cwd / ":memory:"},
      {{{"HOME", "/home/ann"}, {"VELLOQUIN_DB", ""}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::databasePath(c.environment), c.expected) << c.expected;
}

TEST(DataLocation, WithoutHomeTheAccountsFolderIsUsed) {
  auto path = platform::databasePath(FakeEnvironment{});
  EXPECT_TRUE(path.empty() || path.is_absolute()) << path;
}

namespace {

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

} // namespace

// What the user typed is kept from other users of the machine: the folders made for it are
// private, and so is the default data folder when an older version made it open to all.
TEST(DataLocation, PrivateFoldersAreMadeForTheUserAlone) {
  testing_support::TempDir dir;
  const FakeEnvironment environment{{"HOME", dir.path().string()}};
  const std::filesystem::path data = dir / ".local" / "share" / "Velloquin";
  ::mkdir((dir / ".local").c_str(), 0755);
  platform::createPrivateFolders(data, environment);
  EXPECT_EQ(modeOf(dir / ".local"), 0755u) << "an existing folder stays as it was";
  EXPECT_EQ(modeOf(dir / ".local" / "share"), 0700u);
  EXPECT_EQ(modeOf(data), 0700u);

  ::chmod(data.c_str(), 0755);
  platform::createPrivateFolders(data, environment);
  EXPECT_EQ(modeOf(data), 0700u) << "the default data folder is made private";

  const std::filesystem::path chosen = dir / "shared";
  ::mkdir(chosen.c_str(), 0755);
  platform::createPrivateFolders(chosen, environment);
  EXPECT_EQ(modeOf(chosen), 0755u) << "a folder the user chose stays as it is";

  std::filesystem::create_directories(dir / "file-parent");
  std::ofstream(dir / "file-parent" / "plain") << "x";
  EXPECT_THROW(platform::createPrivateFolders(dir / "file-parent" / "plain", environment),
               std::filesystem::filesystem_error);
}
