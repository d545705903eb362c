#include "Platform/Desktop/ApplicationIdentity.h"

#include "Support/FakeEnvironment.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace platform::desktop {
void PrintTo(const RunningApplication& app, std::ostream* out) {
  *out << "{" << app.applicationID.value_or("-") << ", " << app.path.value_or("-") << ", " << app.name.value_or("-")
       << "}";
}
} // namespace platform::desktop

namespace {

using namespace platform::desktop;
using testing_support::TempDir;

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct Identities : ::testing::Test {
  TempDir dir;
  std::filesystem::path proc = dir / "proc";
  DesktopEntries entries{{dir / "home/applications", dir / "usr/applications"}};

  void SetUp() override {
    writeFile(dir / "usr/applications/org.gnome.Terminal.desktop",
              "[Desktop Entry]\nName=Terminal\nName[ru]=Терминал\nExec=gnome-terminal\n");
    writeFile(dir / "usr/applications/org.kde.konsole.desktop", "[Desktop Entry]\nName=Konsole\n");
    // The user's own copy wins over the system's.
    writeFile(dir / "home/applications/org.kde.konsole.desktop", "[Desktop Entry]\nName=My Konsole\n");
    writeFile(dir / "usr/applications/code.desktop", "[Desktop Entry]\nType=Application\n");
    std::filesystem::create_directories(proc / "4242");
    std::filesystem::create_symlink("/usr/libexec/gnome-terminal-server", proc / "4242/exe");
  }
};

TEST_F(Identities, WindowPropertiesGiveTheApplication) {
  struct Case {
    const char* what;
    WindowProperties window;
    RunningApplication expected;
  };
  const Case cases[] = {
      {"the GTK application id names the desktop file",
       {"org.gnome.Terminal", std::nullopt, "gnome-terminal-server", "Gnome-terminal", 4242},
       {"org.gnome.Terminal", "/usr/libexec/gnome-terminal-server", "Terminal"}},
      {"the KDE desktop file, with or without its extension",
       {std::nullopt, "org.kde.konsole", "konsole", "konsole", std::nullopt},
       {"org.kde.konsole", std::nullopt, "My Konsole"}},
      {"", {std::nullopt, "org.kde.konsole.desktop", "konsole", "konsole", std::nullopt},
       {"org.kde.konsole", std::nullopt, "My Konsole"}},
      {"the GTK id comes before the KDE file", {"org.gnome.Terminal", "org.kde.konsole", {}, {}, {}},
       {"org.gnome.Terminal", std::nullopt, "Terminal"}},
      {"else the WM_CLASS class, which also names it", {std::nullopt, std::nullopt, "xterm", "XTerm", 99999999},
       {"XTerm", std::nullopt, "XTerm"}},
      {"a desktop file without a Name: the class", {"code", std::nullopt, "code", "Code", std::nullopt},
       {"code", std::nullopt, "Code"}},
      {"no desktop file: the class", {"com.example.Missing", std::nullopt, "missing", "Missing", std::nullopt},
       {"com.example.Missing", std::nullopt, "Missing"}},
      {"empty or unusable values are skipped", {"  ", "../../etc/passwd", "", "Foot", std::nullopt},
       {"Foot", std::nullopt, "Foot"}},
      {"a KDE file name that is only the extension", {std::nullopt, ".desktop", std::nullopt, std::nullopt, 0}, {}},
      {"a window that says nothing", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(describeApplication(c.window, entries, proc), c.expected) << c.what;
}

TEST_F(Identities, ExecutableOfAProcess) {
  EXPECT_EQ(executablePath(4242, proc), "/usr/libexec/gnome-terminal-server");
  EXPECT_EQ(executablePath(4243, proc), std::nullopt);
  EXPECT_EQ(executablePath(0, proc), std::nullopt);
  EXPECT_EQ(executablePath(-1, proc), std::nullopt);
  // The real /proc: this test's own executable.
  std::optional<std::string> self = executablePath(getpid());
  ASSERT_TRUE(self);
  EXPECT_EQ(std::filesystem::path(*self).filename(), "ApplicationIdentityTests");
}

TEST(DesktopEntries, NameOfTheMainGroup) {
  struct Case {
    const char* text;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"[Desktop Entry]\nName=Files\n", "Files"},
      {"# comment\n\n[Desktop Entry]\r\nType=Application\r\nName = Text Editor \r\n", "Text Editor"},
      {"[Desktop Entry]\nName[de]=Dateien\nGenericName=File Manager\nName=Files", "Files"},
      {"[Desktop Entry]\nName=Tab\\sand\\tescapes\\\\\\q", "Tab and\tescapes\\\\q"},
      {"[Desktop Entry]\nName=\n", std::nullopt},
      {"[Desktop Entry]\nName=\xff\xfe\n", std::nullopt},
      {"[Desktop Entry]\nExec=x\n[Desktop Action New]\nName=New Window\n", std::nullopt},
      {"[Other Group]\nName=Wrong\n[Desktop Entry]\nName=Right\n", "Right"},
      {"Name=Outside any group\n", std::nullopt},
      {"", std::nullopt},
      {"[Desktop Entry]\nName", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopEntries::parseName(c.text), c.name) << c.text;
}

TEST(DesktopEntries, FoldersFromTheEnvironment) {
  testing_support::FakeEnvironment environment{{"HOME", "/home/me"}};
  EXPECT_EQ(DesktopEntries::fromEnvironment(environment).folders(),
            (std::vector<std::filesystem::path>{"/home/me/.local/share/applications",
                                                "/usr/local/share/applications", "/usr/share/applications"}));
  environment.set("XDG_DATA_HOME", "/data");
  environment.set("XDG_DATA_DIRS", "/opt/share:relative:/usr/share");
  EXPECT_EQ(DesktopEntries::fromEnvironment(environment).folders(),
            (std::vector<std::filesystem::path>{"/data/applications", "/opt/share/applications",
                                                "/usr/share/applications"}));
  environment.set("XDG_DATA_HOME", "relative");
  EXPECT_EQ(DesktopEntries::fromEnvironment(environment).folders().front(), "/home/me/.local/share/applications");
}

} // namespace
