// `cmake --install` of this build into a scratch prefix: the programs, their resources where
// they look for them, and the desktop file and icon where desktops look.
#include "Platform/Desktop/ApplicationIdentity.h"
#include "Support/ChildProcess.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

using platform::desktop::DesktopEntries;
using testing_support::runChild;
using testing_support::TempDir;

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Install, PutsEverythingInTheUsualPlaces) {
  TempDir scratch;
  const std::filesystem::path prefix = scratch / "prefix";
  const testing_support::ChildResult install =
      runChild(VELLOQUIN_CMAKE_COMMAND, {"--install", VELLOQUIN_BINARY_DIR, "--prefix", prefix.string()},
               {{"PATH", "/usr/bin:/bin"}});
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  std::vector<std::string> programs{"velloquin-cli"};
  if (VELLOQUIN_HAS_APP) programs.emplace_back("velloquin");
  for (const std::string& program : programs)
    EXPECT_EQ(::access((prefix / "bin" / program).c_str(), X_OK), 0) << program;

  const std::filesystem::path base = prefix / "share/velloquin/default-base.vbase";
  ASSERT_TRUE(std::filesystem::exists(base));
  EXPECT_EQ(read(base),
            read(std::filesystem::path(VELLOQUIN_BINARY_DIR) / "share/velloquin/default-base.vbase"));

  const std::string entry = read(prefix / "share/applications/org.velloquin.Velloquin.desktop");
  EXPECT_EQ(DesktopEntries::parseName(entry), "Velloquin");
  EXPECT_EQ(DesktopEntries::parseValue(entry, "Type"), "Application");
  EXPECT_EQ(DesktopEntries::parseValue(entry, "Exec"), "velloquin");
  EXPECT_EQ(DesktopEntries::parseValue(entry, "Icon"), "org.velloquin.Velloquin");
  const std::string icon = read(prefix / "share/icons/hicolor/scalable/apps/org.velloquin.Velloquin.svg");
  EXPECT_NE(icon.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);

  // The installed tool works from there with the installed resources.
  const testing_support::ChildResult imported = runChild(
      prefix / "bin/velloquin-cli", {"import-base", base.string()},
      {{"VELLOQUIN_DB", (scratch / "velloquin.sqlite").string()}, {"HOME", scratch.path().string()}});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.out.find("imported base velloquin-default-1"), std::string::npos) << imported.out;
}

} // namespace
