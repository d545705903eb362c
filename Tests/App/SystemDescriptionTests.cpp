#include "VelloquinApp/SystemDescription.h"

#include "VelloquinApp/Updater.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using velloquin::SystemDescription;

TEST(SystemDescription, PrettyNameOfAnOsReleaseText) {
  struct Case {
    const char* text;
    const char* name;
  };
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 13 (trixie)\"\nID=debian\n",
       "Debian GNU/Linux 13 (trixie)"},
      {"PRETTY_NAME='Single quoted'\n", "Single quoted"},
      {"PRETTY_NAME=Bare\r\n", "Bare"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ there\"\n", "Say \"hi\" \\ there"},
      {"NAME=Fedora\n", "Linux"},          // no PRETTY_NAME: the file's own default
      {"PRETTY_NAME=\"\"\n", "Linux"},     // empty
      {"", "Linux"},                       // no file
      {"PRETTY_NAME=\"a\tb\"\n", "Linux"}, // a control character would break the report
      {"PRETTY_NAME=\x01x\x01PRETTY_NAME=A", "Linux"},
      {"PRETTY_NAME=First\nPRETTY_NAME=Last\n", "Last"},
      {"XPRETTY_NAME=No\n", "Linux"},
  };
  for (const Case& c : cases) EXPECT_EQ(SystemDescription::prettyName(c.text), c.name) << c.text;
}

TEST(SystemDescription, InstalledOnlyBesideTheDesktopFile) {
  const std::filesystem::path prefix =
      std::filesystem::temp_directory_path() / ("velloquin-system-" + std::to_string(::getpid()));
  std::filesystem::create_directories(prefix / "bin");
  const std::filesystem::path program = prefix / "bin" / "velloquin";

  const SystemDescription bare =
      SystemDescription::make(program, "PRETTY_NAME=\"Debian\"\n", "6.1.0-18-amd64");
  EXPECT_EQ(bare.version, "dev");
  EXPECT_EQ(bare.identifier, "bare binary");
  EXPECT_EQ(bare.system, "Linux Debian (6.1.0-18-amd64)");
  EXPECT_EQ(SystemDescription::make(std::nullopt, "", "6.1").identifier, "bare binary");

  std::filesystem::create_directories(prefix / "share/applications");
  std::ofstream(prefix / "share/applications/org.velloquin.Velloquin.desktop") << "[Desktop Entry]\n";
  const SystemDescription installed = SystemDescription::make(program, "", "6.1");
  EXPECT_NE(installed.version, "dev");
  EXPECT_FALSE(installed.version.empty());
  EXPECT_EQ(installed.identifier, "org.velloquin.Velloquin");
  EXPECT_EQ(installed.system, "Linux Linux (6.1)");
  std::filesystem::remove_all(prefix);
}

TEST(SystemDescription, ThisProcessIsABareBinary) {
  const SystemDescription here = SystemDescription::ofThisProcess();
  EXPECT_EQ(here.identifier, "bare binary");
  EXPECT_TRUE(here.system.starts_with("Linux ")) << here.system;
  EXPECT_TRUE(here.system.ends_with(")")) << here.system;
}

TEST(Updater, IsAlwaysOffAndSaysWhy) {
  std::ostringstream out;
  velloquin::Updater updater(out);
  EXPECT_EQ(out.str(), "updates: off (updates come with the system's packages)\n");
  EXPECT_FALSE(updater.hasController());
}

} // namespace
