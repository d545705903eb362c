// The login item as the user's XDG autostart entry.
#include "Platform/Desktop/AutostartLoginItem.h"

#include "Platform/Bundle.h"
#include "Platform/Desktop/ApplicationIdentity.h"
#include "Support/FakeEnvironment.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using platform::desktop::AutostartLoginItem;
using platform::desktop::DesktopEntries;
using testing_support::FakeEnvironment;
using testing_support::TempDir;

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(AutostartLoginItem, WrittenReadBackAndRemoved) {
  TempDir home;
  const FakeEnvironment environment{{"XDG_CONFIG_HOME", (home / "config").string()},
                                    {"HOME", "/nonexistent"}};
  AutostartLoginItem item = AutostartLoginItem::forThisProgram(environment);
  const std::filesystem::path entry = home / "config/autostart/org.velloquin.Velloquin.desktop";
  EXPECT_EQ(item.entryFile(), entry);
  EXPECT_FALSE(item.isEnabled());

  EXPECT_EQ(item.enable(), std::nullopt);
  EXPECT_TRUE(item.isEnabled());
  const std::string text = read(entry);
  // Exec is this very program, by its absolute path; nothing hides the entry.
  const std::optional<std::string> exec = DesktopEntries::parseValue(text, "Exec");
  ASSERT_TRUE(exec);
  EXPECT_EQ(*exec, platform::executablePath()->string());
  EXPECT_TRUE(std::filesystem::path(*exec).is_absolute());
  EXPECT_EQ(DesktopEntries::parseValue(text, "Hidden"), std::nullopt);
  EXPECT_EQ(DesktopEntries::parseValue(text, "Type"), "Application");
  EXPECT_EQ(DesktopEntries::parseName(text), "Velloquin");
  EXPECT_EQ(std::filesystem::status(entry).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0644));

  EXPECT_EQ(item.disable(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(item.isEnabled());
  EXPECT_EQ(item.disable(), std::nullopt); // already off
}

TEST(AutostartLoginItem, EntriesTheSessionWouldSkip) {
  TempDir folder;
  const std::filesystem::path entry = folder / "org.velloquin.Velloquin.desktop";
  AutostartLoginItem item(entry, "/usr/bin/velloquin");
  const std::vector<std::pair<std::string, bool>> cases{
      {"[Desktop Entry]\nExec=/usr/bin/velloquin\n", true},
      {"[Desktop Entry]\nExec=/usr/bin/velloquin\nHidden=true\n", false},
      {"[Desktop Entry]\nExec=/usr/bin/velloquin\nHidden=false\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
  };
  for (const auto& [text, enabled] : cases) {
    std::ofstream(entry) << text;
    EXPECT_EQ(item.isEnabled(), enabled) << text;
  }
  // Enabling over an entry that the user switched off puts ours in its place.
  EXPECT_EQ(item.enable(), std::nullopt);
  EXPECT_TRUE(item.isEnabled());
}

TEST(AutostartLoginItem, ExecQuotesWhatTheSessionWouldSplit) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"/usr/bin/velloquin", "Exec=/usr/bin/velloquin\n"},
      {"/opt/My Apps/velloquin", "Exec=\"/opt/My Apps/velloquin\"\n"},
      {"/opt/100%/velloquin", "Exec=/opt/100%%/velloquin\n"},
      {"/opt/$HOME/velloquin", "Exec=\"/opt/\\\\$HOME/velloquin\"\n"},
      {"/opt/a\\b/velloquin", "Exec=\"/opt/a\\\\\\\\b/velloquin\"\n"},
      {"/opt/say \"hi\"/velloquin", "Exec=\"/opt/say \\\\\"hi\\\\\"/velloquin\"\n"},
      {"/home/пользователь/velloquin", "Exec=/home/пользователь/velloquin\n"},
  };
  for (const auto& [program, line] : cases) {
    const std::optional<std::string> text = AutostartLoginItem::entryText(program);
    ASSERT_TRUE(text) << program;
    EXPECT_NE(text->find("\n" + line), std::string::npos) << *text;
  }
  for (const char* program : {"velloquin", "bin/velloquin", "/opt/a\nb/velloquin", "/opt/\xff/velloquin"})
    EXPECT_EQ(AutostartLoginItem::entryText(program), std::nullopt) << program;
}

TEST(AutostartLoginItem, FailuresSayWhyAndChangeNothing) {
  TempDir home;
  // The autostart folder cannot be made: a file stands in its way.
  std::ofstream(home / "autostart") << "";
  AutostartLoginItem blocked(home / "autostart" / AutostartLoginItem::entryName, "/usr/bin/velloquin");
  const std::optional<std::string> reason = blocked.enable();
  ASSERT_TRUE(reason);
  EXPECT_NE(reason->find("autostart"), std::string::npos) << *reason;
  EXPECT_FALSE(blocked.isEnabled());

  EXPECT_EQ(AutostartLoginItem(home / "a.desktop", std::nullopt).enable(),
            "the program's own path is unknown");
  EXPECT_EQ(AutostartLoginItem(home / "a.desktop", "relative/velloquin").enable(),
            "the program's path cannot stand in an autostart entry: relative/velloquin");
  EXPECT_FALSE(std::filesystem::exists(home / "a.desktop"));
  AutostartLoginItem homeless = AutostartLoginItem::forThisProgram(FakeEnvironment{{"HOME", "relative"}});
  EXPECT_EQ(homeless.entryFile(), "");
  EXPECT_TRUE(homeless.enable());
  EXPECT_FALSE(homeless.isEnabled());

  // What cannot be removed stays, and says why (a folder in the entry's place, which is no entry).
  const std::filesystem::path folder = home / "config/autostart" / AutostartLoginItem::entryName;
  std::filesystem::create_directories(folder / "inside");
  AutostartLoginItem item(folder, "/usr/bin/velloquin");
  EXPECT_FALSE(item.isEnabled());
  const std::optional<std::string> removal = item.disable();
  ASSERT_TRUE(removal);
  EXPECT_TRUE(removal->starts_with("cannot remove " + folder.string() + ": ")) << *removal;
  EXPECT_TRUE(std::filesystem::exists(folder / "inside"));
}

TEST(AutostartLoginItem, EntryPathFollowsTheConfigurationFolder) {
  EXPECT_EQ(AutostartLoginItem::entryPath(FakeEnvironment{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/h"}}),
            "/cfg/autostart/org.velloquin.Velloquin.desktop");
  EXPECT_EQ(AutostartLoginItem::entryPath(FakeEnvironment{{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/h"}}),
            "/h/.config/autostart/org.velloquin.Velloquin.desktop");
}

} // namespace
