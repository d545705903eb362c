#include "Platform/Bundle.h"

#include <gtest/gtest.h>

TEST(Bundle, ResourcesAreShareVelloquinBesideTheExecutablesBin) {
  EXPECT_EQ(platform::resourceDirectory("/opt/velloquin/bin/Velloquin"), "/opt/velloquin/share/velloquin");
  EXPECT_EQ(platform::resourceDirectory("/usr/bin/velloquin-cli"), "/usr/share/velloquin");
}

TEST(Bundle, ThisProcessFindsItsOwnExecutable) {
  std::optional<std::filesystem::path> executable = platform::executablePath();
  ASSERT_TRUE(executable);
  EXPECT_EQ(executable->filename(), "BundleTests");
  EXPECT_TRUE(std::filesystem::is_regular_file(*executable));
  EXPECT_EQ(platform::resourceDirectory(), platform::resourceDirectory(*executable));
}
