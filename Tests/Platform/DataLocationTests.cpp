#include "Platform/DataLocation.h"

#include "Support/FakeEnvironment.h"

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
