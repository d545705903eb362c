// The `velloquin` program end to end in a virtual display: it runs against a database made from
// the default base, the test types with `velloquin-cli type` as a user would (only while the
// English group is active, or a word in the Russian layout with the group locked by the tool),
// and reads what the test windows received. Where nothing may change (a password field, a
// terminal's manual policy), something that must change comes after it, so the program has
// provably handled the keys before the window is read.
#include <gtest/gtest.h>

#include "Desktop/Support/DesktopTest.h"
#include "Support/ChildProcess.h"

#include <fstream>

#include <unistd.h>

namespace {

using namespace desktop_testing;
using namespace std::chrono_literals;

// Generous: the program starts Hunspell and the model, and under the sanitizers everything is
// several times slower; every wait ends as soon as its condition holds.
constexpr auto kStart = 90s;
constexpr auto kShows = 20s;

class VelloquinEndToEnd : public DesktopTest {
protected:
  static void SetUpTestSuite() {
#ifdef VELLOQUIN_PROGRAM
    if (!VirtualDesktop::available()) return;
    // One database for the suite, made once from the default base; each test works on a copy.
    VirtualDesktop& desktop = sharedDesktop();
    template_ = desktop.folder() / "default.sqlite";
    if (!std::filesystem::exists(template_)) {
      auto env = desktop.environment();
      env["VELLOQUIN_DB"] = template_.string();
      testing_support::ChildResult made =
          testing_support::runChild(VELLOQUIN_CLI_EXECUTABLE, {"import-base", VELLOQUIN_DEFAULT_BASE}, env);
      if (made.status != 0) {
        std::filesystem::remove(template_);
        importError_ = made.err;
      }
    }
#endif
  }

  void SetUp() override {
#ifndef VELLOQUIN_PROGRAM
    GTEST_SKIP() << "the velloquin program is not part of this build";
#else
    DesktopTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(std::filesystem::exists(template_)) << "the default base did not import: " << importError_;
    static int runs = 0;
    home_ = desktop_->folder() / ("velloquin-" + std::to_string(++runs));
    std::filesystem::create_directories(home_ / "data");
    std::filesystem::create_directories(home_ / "config");
    database_ = home_ / "velloquin.sqlite";
    std::filesystem::copy_file(template_, database_);
    ASSERT_EQ(tool({"layout", "en"}).out, "en\n");
#endif
  }

  void TearDown() override {
    if (program_) {
      if (HasFailure()) std::printf("velloquin's log:\n%s\n", desktop_->log(program_).c_str());
      desktop_->stop(program_);
    }
    if (desktop_) tool({"layout", "en"});
    DesktopTest::TearDown();
  }

  std::map<std::string, std::string> environment() {
    auto env = desktop_->environment();
    env["VELLOQUIN_DB"] = database_.string();
    env["XDG_DATA_HOME"] = (home_ / "data").string();
    env["XDG_CONFIG_HOME"] = (home_ / "config").string();
    return env;
  }

  testing_support::ChildResult tool(const std::vector<std::string>& args) {
    return testing_support::runChild(VELLOQUIN_CLI_EXECUTABLE, args, environment());
  }

  // Types as the user: keys at US positions in whatever group is active.
  void type(const std::string& text) {
    testing_support::ChildResult typed = tool({"type", "--delay", "30", text});
    ASSERT_EQ(typed.status, 0) << typed.err;
  }

  // Starts the program and waits until it watches the keyboard; `withoutSessionBus`: as from a
  // shell that has none (the accessibility bus is then found on the root window).
  void start(bool withoutSessionBus = false) {
#ifdef VELLOQUIN_PROGRAM
    auto env = environment();
    env["VELLOQUIN_DEBUG"] = "1";
    if (withoutSessionBus) env.erase("DBUS_SESSION_BUS_ADDRESS");
    program_ = desktop_->launch(VELLOQUIN_PROGRAM, {}, env);
    ASSERT_TRUE(eventually(
        [&] { return desktop_->log(program_).find("velloquin running") != std::string::npos; }, kStart))
        << "velloquin did not start:\n"
        << desktop_->log(program_);
#endif
  }

  ::testing::AssertionResult shows(const std::filesystem::path& out, const std::string& text,
                                   std::chrono::milliseconds timeout = kShows) {
    if (eventually([&] { return fileText(out) == text; }, timeout)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the window shows [" << fileText(out) << "], not [" << text << "]";
  }

  std::string clipboard() {
    const std::filesystem::path out = home_ / "clipboard.txt";
    std::filesystem::remove(out);
    pid_t reader = desktop_->launch("/bin/sh", {"-c", "xclip -selection clipboard -o > " + out.string()});
    eventually([&] { return !desktop_->running(reader); }, 10s);
    desktop_->stop(reader);
    return fileText(out);
  }

  // Something the program must correct, in a window of its own: once it shows, every key typed
  // before has been handled.
  void correctedElsewhere() {
    const auto out = open(VELLOQUIN_TEST_FIELD, {});
    ASSERT_EQ(tool({"layout", "en"}).out, "en\n");
    type("ntcn ");
    ASSERT_TRUE(shows(out, "тест "));
    desktop_->stop(windows_.back());
    windows_.pop_back();
  }

  // Starts a window with an environment of its own (see open()).
  std::filesystem::path openWith(const std::filesystem::path& program, std::vector<std::string> arguments,
                                 const std::map<std::string, std::string>& extra) {
    static int windows = 0;
    const std::filesystem::path out = home_ / ("own-window" + std::to_string(++windows) + ".txt");
    arguments.insert(arguments.begin(), {"--out", out.string()});
    auto env = desktop_->environment();
    for (const auto& [name, value] : extra) env[name] = value;
    windows_.push_back(desktop_->launch(program, arguments, env));
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(out); }, kShows))
        << "the window did not start: " << desktop_->log(windows_.back());
    return out;
  }

  // Nothing of a password typed as `keys` (and of what its conversion would be) is in the
  // program's output (its debug lines, its menus) or in the database files.
  void expectNoTrace(const std::string& keys, const std::string& converted) {
    const std::string log = desktop_->log(program_);
    for (const std::string& text : {keys, converted}) {
      EXPECT_EQ(log.find(text), std::string::npos) << text << " in velloquin's output";
      for (const char* suffix : {"", "-wal"})
        EXPECT_EQ(fileText(database_.string() + suffix).find(text), std::string::npos)
            << text << " in " << database_ << suffix;
    }
    EXPECT_EQ(tool({"feedback"}).out.find(keys), std::string::npos);
  }

  // The menu as the program last wrote it to its debug output.
  std::string lastMenu() {
    const std::string log = desktop_->log(program_);
    const std::size_t start = log.rfind("velloquin: menu\n");
    return start == std::string::npos ? std::string() : log.substr(start);
  }

  static inline std::filesystem::path template_;
  static inline std::string importError_;
  std::filesystem::path home_, database_;
  pid_t program_ = 0;
};

TEST_F(VelloquinEndToEnd, AWordTypedInTheEnglishLayoutBecomesRussian) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto out = open(VELLOQUIN_TEST_FIELD, {});
  type("ghbdtn ");
  EXPECT_TRUE(shows(out, "привет "));
  EXPECT_EQ(tool({"layout"}).out, "ru\n");
}

TEST_F(VelloquinEndToEnd, AWordTypedInTheRussianLayoutBecomesEnglish) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto out = open(VELLOQUIN_TEST_FIELD, {});
  ASSERT_EQ(tool({"layout", "ru"}).out, "ru\n");
  // The keys of "hello" in the Russian layout give "руддщ".
  type("hello ");
  EXPECT_TRUE(shows(out, "hello "));
  EXPECT_EQ(tool({"layout"}).out, "en\n");
}

TEST_F(VelloquinEndToEnd, DoubleShiftFixesTheLastWordByHand) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto out = open(VELLOQUIN_TEST_FIELD, {});
  // A real English word stays; the user meant the Russian keys.
  type("hello ");
  ASSERT_TRUE(shows(out, "hello "));
  type("{dshift}");
  EXPECT_TRUE(shows(out, "руддщ "));
}

TEST_F(VelloquinEndToEnd, BackspaceRightAfterACorrectionIsJournalled) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto out = open(VELLOQUIN_TEST_FIELD, {});
  type("ghbdtn ");
  ASSERT_TRUE(shows(out, "привет "));
  type("{bs}");
  EXPECT_TRUE(shows(out, "привет"));
  std::string journal;
  EXPECT_TRUE(eventually(
      [&] {
        journal = tool({"feedback"}).out;
        return journal.find("backspace_after_auto  ghbdtn → привет") != std::string::npos;
      },
      kShows))
      << journal;
}

TEST_F(VelloquinEndToEnd, ASelectedWordIsConvertedAndTheClipboardComesBack) {
  ASSERT_NO_FATAL_FAILURE(start());
  // What the user had copied before.
  std::ofstream(home_ / "before.txt") << "copied before";
  windows_.push_back(
      desktop_->launch("/usr/bin/xclip", {"-selection", "clipboard", "-i", (home_ / "before.txt").string()}));
  ASSERT_TRUE(eventually([&] { return clipboard() == "copied before"; }, kShows));

  // The cursor at the end, nothing selected; the user selects the last word with the keys.
  const auto out = open(VELLOQUIN_TEST_ENTRY, {"--text", "hello ghbdtn", "--select", "12", "12"});
  type("{selword}");
  type("{dshift}");
  EXPECT_TRUE(shows(out, "hello привет"));
  EXPECT_TRUE(eventually([&] { return clipboard() == "copied before"; }, kShows)) << clipboard();
}

TEST_F(VelloquinEndToEnd, NothingChangesInAPasswordField) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto out = open(VELLOQUIN_TEST_ENTRY, {"--password"});
  type("ghbdtn ");
  ASSERT_TRUE(shows(out, "ghbdtn "));
  type("{dshift}");
  correctedElsewhere();
  EXPECT_EQ(fileText(out), "ghbdtn ");
}

TEST_F(VelloquinEndToEnd, NothingOfAPasswordLeavesTheFieldOfAProgramWithoutASessionBus) {
  ASSERT_NO_FATAL_FAILURE(start(/*withoutSessionBus=*/true));
  const auto out = open(VELLOQUIN_TEST_ENTRY, {"--password"});
  type("ghbdtn ");
  ASSERT_TRUE(shows(out, "ghbdtn "));
  type("{bs}");
  correctedElsewhere();
  EXPECT_EQ(fileText(out), "ghbdtn");
  expectNoTrace("ghbdtn", "привет");
}

TEST_F(VelloquinEndToEnd, AWindowWithoutItsAccessibilityBridgeIsNamedInTheMenu) {
  ASSERT_NO_FATAL_FAILURE(start());
  openWith(VELLOQUIN_TEST_ENTRY, {"--password"}, {{"NO_AT_BRIDGE", "1"}});
  EXPECT_TRUE(eventually(
      [&] {
        return lastMenu().find("⚠︎ Поля паролей в «Velloquin-test-entry» не "
                               "распознаются") != std::string::npos;
      },
      kShows))
      << lastMenu();
  // Gone when a window that tells comes to the front.
  open(VELLOQUIN_TEST_ENTRY, {});
  EXPECT_TRUE(eventually([&] { return lastMenu().find("Поля паролей") == std::string::npos; }, kShows))
      << lastMenu();
}

TEST_F(VelloquinEndToEnd, NothingOfAPasswordLeavesAPromptThatGrabsTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto out = open(VELLOQUIN_TEST_FIELD, {"--grab"});
  type("ghbdtn ");
  ASSERT_TRUE(shows(out, "ghbdtn "));
  EXPECT_TRUE(eventually(
      [&] { return lastMenu().find("⚠︎ Secure input включён (") != std::string::npos; }, kShows))
      << lastMenu();
  desktop_->stop(windows_.back());
  windows_.pop_back();
  correctedElsewhere();
  expectNoTrace("ghbdtn", "привет");
}

TEST_F(VelloquinEndToEnd, NothingOfAPasswordLeavesAQtPasswordField) {
  if (::access("/usr/bin/python3", X_OK) != 0 ||
      testing_support::runChild("/usr/bin/python3", {"-c", "import PyQt5.QtWidgets"}, {}).status != 0)
    GTEST_SKIP() << "PyQt5 is not installed (python3-pyqt5)";
  // Started first: Qt shows its widgets once the bus says an assistive technology is on.
  ASSERT_NO_FATAL_FAILURE(start());
  const auto out = openWith(VELLOQUIN_TEST_QT_FIELD, {}, {});
  type("ghbdtn ");
  ASSERT_TRUE(shows(out, "ghbdtn "));
  // Qt says for a moment longer that its field has the focus: secure input lasts that long
  // into the next window, so the field goes first.
  desktop_->stop(windows_.back());
  windows_.pop_back();
  correctedElsewhere();
  EXPECT_EQ(fileText(out), "ghbdtn ");
  expectNoTrace("ghbdtn", "привет");
}

TEST_F(VelloquinEndToEnd, NothingOfAPasswordLeavesZenitysPasswordDialog) {
  if (::access("/usr/bin/zenity", X_OK) != 0) GTEST_SKIP() << "zenity is not installed";
  ASSERT_NO_FATAL_FAILURE(start());
  const std::filesystem::path out = home_ / "zenity.txt";
  windows_.push_back(
      desktop_->launch("/bin/sh", {"-c", "/usr/bin/zenity --password > " + out.string() + ".part; mv " +
                                             out.string() + ".part " + out.string()}));
  // In front once the program says so.
  ASSERT_TRUE(eventually(
      [&] { return desktop_->log(program_).find("velloquin: app zenity") != std::string::npos; }, kShows))
      << desktop_->log(program_);
  type("ghbdtn {ret}");
  EXPECT_TRUE(shows(out, "ghbdtn \n"));
  correctedElsewhere();
  expectNoTrace("ghbdtn", "привет");
}

TEST_F(VelloquinEndToEnd, ATerminalIsLeftToTheUser) {
  ASSERT_NO_FATAL_FAILURE(start());
  // A window whose class is a terminal's: the manual policy.
  const auto out = open(VELLOQUIN_TEST_FIELD, {"--class", "xterm", "XTerm"});
  ASSERT_EQ(tool({"layout", "en"}).out, "en\n");
  type("ghbdtn ");
  ASSERT_TRUE(shows(out, "ghbdtn "));
  // By hand it works: and once it did, the space before was handled and left alone.
  type("{dshift}");
  EXPECT_TRUE(shows(out, "привет "));
}

TEST_F(VelloquinEndToEnd, TheToolSelectsTheLayoutBesideTheProgram) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(tool({"layout", "ru"}).out, "ru\n");
  EXPECT_EQ(tool({"layout"}).out, "ru\n");
}

} // namespace
