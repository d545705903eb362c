// The `velloquin` program in its session, end to end in a virtual display: a second start, the
// display going away, the clipboard manager at exit, the end on a signal or from the menu, a data
// folder that cannot be written, and who may read what it keeps. The test types with
// `velloquin-cli type` as a user would and reads what the test windows received.
#include <gtest/gtest.h>

#include "Database/ZarnDatabase.h"
#include "Desktop/Support/DesktopTest.h"
#include "Platform/ApplicationInfo.h"
#include "Platform/UserDefaults.h"
#include "Support/ChildProcess.h"
#include "Support/SessionServices.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>

namespace {

using namespace desktop_testing;
using namespace std::chrono_literals;

// Generous: under the sanitizers everything is several times slower; every wait ends as soon
// as its condition holds.
constexpr auto kStart = 90s;
constexpr auto kShows = 20s;

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

class SessionEndToEnd : public DesktopTest {
protected:
  void SetUp() override {
#ifndef VELLOQUIN_PROGRAM
    GTEST_SKIP() << "the velloquin program is not part of this build";
#else
    DesktopTest::SetUp();
    if (IsSkipped()) return;
    static int runs = 0;
    home_ = desktop_->folder() / ("session-" + std::to_string(++runs));
    std::filesystem::create_directories(home_ / "config");
    display_ = desktop_->environment();
    ASSERT_EQ(tool({"layout", "en"}).out, "en\n");
#endif
  }

  void TearDown() override {
    for (pid_t program : programs_) {
      if (HasFailure()) std::printf("velloquin's log:\n%s\n", desktop_->log(program).c_str());
      desktop_->stop(program);
    }
    if (windowManager_ > 0) testing_support::stopProcess(windowManager_);
    if (xvfb_ > 0) testing_support::stopProcess(xvfb_);
    DesktopTest::TearDown();
  }

  std::filesystem::path dataFolder() const { return home_ / "data" / "Velloquin"; }
  std::filesystem::path settingsFile() const {
    return home_ / "config" / (std::string(platform::kApplicationBundleIdentifier) + ".json");
  }
  std::int64_t counter(const char* key) const {
    return platform::UserDefaults(settingsFile()).integer(key).value_or(0);
  }

  // The session of the display in use, with the data and settings of this test.
  std::map<std::string, std::string> environment() const {
    auto env = display_;
    env["XDG_DATA_HOME"] = (home_ / "data").string();
    env["XDG_CONFIG_HOME"] = (home_ / "config").string();
    env["VELLOQUIN_DEBUG"] = "1";
    // Under the sanitizers the program checks itself as the tests do.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) env[name] = value;
    return env;
  }

  testing_support::ChildResult tool(const std::vector<std::string>& args) {
    return testing_support::runChild(VELLOQUIN_CLI_EXECUTABLE, args, environment());
  }
  void type(const std::string& text) {
    testing_support::ChildResult typed = tool({"type", "--delay", "30", text});
    ASSERT_EQ(typed.status, 0) << typed.err;
  }

  std::string log(pid_t program) const { return desktop_->log(program); }

  // Starts the program (through `wrapper`, a command line that ends with it, when given) and
  // waits until it watches the keyboard.
  pid_t start(std::vector<std::string> wrapper = {}) {
#ifdef VELLOQUIN_PROGRAM
    pid_t program = wrapper.empty() ? desktop_->launch(VELLOQUIN_PROGRAM, {}, environment())
                                    : desktop_->launch(wrapper.front(), {wrapper.begin() + 1, wrapper.end()},
                                                       environment());
    programs_.push_back(program);
    EXPECT_TRUE(
        eventually([&] { return log(program).find("velloquin running") != std::string::npos; }, kStart))
        << "velloquin did not start:\n"
        << log(program);
    return program;
#else
    return 0;
#endif
  }

  // The exit status once the process has ended within `timeout`; -1 when it still runs.
  int ended(pid_t program, std::chrono::milliseconds timeout = kShows) {
    int status = 0;
    if (!eventually([&] { return ::waitpid(program, &status, WNOHANG) == program; }, timeout)) return -1;
    std::erase(programs_, program);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  ::testing::AssertionResult shows(const std::filesystem::path& out, const std::string& text) {
    if (eventually([&] { return fileText(out) == text; }, kShows)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the window shows [" << fileText(out) << "], not [" << text << "]";
  }

  std::string clipboard() {
    const std::filesystem::path out = home_ / "clipboard.txt";
    std::filesystem::remove(out);
    testing_support::runChild("/bin/sh", {"-c", "timeout 10 xclip -selection clipboard -o > " + out.string()},
                              display_);
    return fileText(out);
  }

  // The id of the status menu's row with this label, as a tray host reads the menu; -1 without.
  int menuRow(pid_t program, const std::string& label) {
    const testing_support::ChildResult layout = testing_support::runChild(
        "/usr/bin/gdbus",
        {"call", "--session", "--dest", "org.kde.StatusNotifierItem-" + std::to_string(program) + "-1",
         "--object-path", "/MenuBar", "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1",
         "['label']"},
        display_);
    std::smatch match;
    if (!std::regex_search(layout.out, match, std::regex("\\((\\d+), \\{'label': <'" + label + "'>")))
      return -1;
    return std::stoi(match[1]);
  }
  bool clickMenuRow(pid_t program, int row) {
    return testing_support::runChild("/usr/bin/gdbus",
                                     {"call", "--session", "--dest",
                                      "org.kde.StatusNotifierItem-" + std::to_string(program) + "-1",
                                      "--object-path", "/MenuBar", "--method", "com.canonical.dbusmenu.Event",
                                      "--", std::to_string(row), "clicked", "<''>", "0"},
                                     display_)
               .status == 0;
  }

  // A display of the test's own (Xvfb with openbox, layouts us,ru), which the test can take
  // away; the session's variables then name it.
  void ownDisplay() {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    xvfb_ = testing_support::startService(
        "/usr/bin/Xvfb",
        {"-displayfd", std::to_string(pipe[1]), "-noreset", "-nolisten", "tcp", "-screen", "0", "800x600x24"},
        display_, home_ / "xvfb.log", pipe[1]);
    ::close(pipe[1]);
    const std::string number = testing_support::readLine(pipe[0], 20s);
    ::close(pipe[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display_["DISPLAY"] = ":" + number;
    ASSERT_EQ(testing_support::runChild("/usr/bin/setxkbmap", {"-layout", "us,ru"}, display_).status, 0);
    // A window manager, which goes with the server.
    windowManager_ =
        testing_support::startService("/usr/bin/openbox", {"--sm-disable"}, display_, home_ / "openbox.log");
    ASSERT_TRUE(eventually(
        [&] {
          return testing_support::runChild("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, display_)
                     .out.find("window id") != std::string::npos;
        },
        kShows));
  }

  std::filesystem::path home_;
  std::map<std::string, std::string> display_;
  std::vector<pid_t> programs_;
  pid_t xvfb_ = 0;
  pid_t windowManager_ = 0;
};

// A second start would correct every word a second time.
TEST_F(SessionEndToEnd, ASecondStartSaysSoInOneLineAndEnds) {
  ASSERT_NO_FATAL_FAILURE(start());
  const testing_support::ChildResult second = testing_support::runChild(VELLOQUIN_PROGRAM, {}, environment());
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "velloquin: already running on the display " + display_.at("DISPLAY") + "\n");
  // The first one goes on, alone: the word is corrected once.
  const auto out = open(VELLOQUIN_TEST_ENTRY, {});
  type("ghbdtn ");
  EXPECT_TRUE(shows(out, "привет "));
}

// The session ends under the program: the counters of the last second are written, and it ends
// with status 0 and a line that says why.
TEST_F(SessionEndToEnd, TheDisplayGoingAwayWritesTheCountersAndEndsCleanly) {
  ASSERT_NO_FATAL_FAILURE(ownDisplay());
  const pid_t program = start();
  pid_t window = testing_support::startService(
      VELLOQUIN_TEST_FIELD, {"--out", (home_ / "field.txt").string()}, display_, home_ / "field.log");
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(home_ / "field.txt"); }, kShows));
  type("ghbdtn ");
  EXPECT_TRUE(shows(home_ / "field.txt", "привет ")) << log(program);
  testing_support::stopProcess(std::exchange(xvfb_, 0));
  EXPECT_EQ(ended(program), 0) << log(program);
  testing_support::stopProcess(window);
  EXPECT_NE(log(program).find("velloquin: the X display went away (the session ended): quitting"),
            std::string::npos)
      << log(program);
  EXPECT_EQ(counter("stats.autoswitch"), 1);
  EXPECT_EQ(counter("stats.chars"), 6);
}

// After a selection conversion the program owns the clipboard it gave back; at its end the
// session's clipboard manager takes it over, so the user's copy outlives the program.
TEST_F(SessionEndToEnd, TheClipboardGoesToTheClipboardManagerAtTheEnd) {
  const std::filesystem::path managerOut = home_ / "manager.txt";
  windows_.push_back(desktop_->launch(VELLOQUIN_TEST_CLIPBOARD, {"--manager", "--out", managerOut.string()}));
  ASSERT_TRUE(eventually([&] { return fileText(managerOut) == "ready\n"; }, kShows));
  const pid_t program = start();
  std::ofstream(home_ / "before.txt") << "copied before";
  windows_.push_back(
      desktop_->launch("/usr/bin/xclip", {"-selection", "clipboard", "-i", (home_ / "before.txt").string()}));
  ASSERT_TRUE(eventually([&] { return clipboard() == "copied before"; }, kShows));

  const auto out = open(VELLOQUIN_TEST_ENTRY, {"--text", "hello ghbdtn", "--select", "12", "12"});
  type("{selword}");
  type("{dshift}");
  ASSERT_TRUE(shows(out, "hello привет"));
  ASSERT_TRUE(eventually([&] { return clipboard() == "copied before"; }, kShows)) << clipboard();

  ::kill(program, SIGTERM);
  EXPECT_EQ(ended(program), 0) << log(program);
  EXPECT_EQ(fileText(managerOut), "ready\nsaved copied before\n");
  EXPECT_EQ(clipboard(), "copied before");
}

// Converting a selection while the clipboard's owner hangs: the program does not wait on it, its
// keys stay in order, and the clipboard stays with its owner (nothing is copied over it).
TEST_F(SessionEndToEnd, ASelectionWhileTheClipboardsOwnerHangsLeavesTheClipboardToIt) {
  const std::filesystem::path ownerOut = home_ / "owner.txt";
  windows_.push_back(desktop_->launch(VELLOQUIN_TEST_CLIPBOARD, {"--silent", "--out", ownerOut.string()}));
  ASSERT_TRUE(eventually([&] { return fileText(ownerOut) == "ready\n"; }, kShows));
  start();
  const auto entry = open(VELLOQUIN_TEST_ENTRY, {"--text", "hello ghbdtn", "--select", "12", "12"});
  type("{selword}");
  type("{dshift}");
  // What comes next is handled, in order: a word in another window is corrected.
  const auto field = open(VELLOQUIN_TEST_ENTRY, {});
  type("ntcn ");
  EXPECT_TRUE(shows(field, "тест "));
  EXPECT_EQ(fileText(entry), "hello ghbdtn");
  EXPECT_EQ(fileText(ownerOut), "ready\n") << "the clipboard was taken from its owner";
}

// Quit (from the menu, as a tray host clicks it) and SIGTERM (the session ending) both end the
// program at once, with the counters written.
TEST_F(SessionEndToEnd, QuitAndSigtermEndTheProgramWithItsCountersWritten) {
  for (const bool fromMenu : {false, true}) {
    SCOPED_TRACE(fromMenu ? "Quit from the menu" : "SIGTERM");
    const pid_t program = start();
    const auto out = open(VELLOQUIN_TEST_ENTRY, {});
    ASSERT_EQ(tool({"layout", "en"}).out, "en\n"); // the last word left the Russian one
    type("ghbdtn ");
    ASSERT_TRUE(shows(out, "привет "));
    int quit = -1;
    if (fromMenu) {
      ASSERT_TRUE(eventually([&] { return (quit = menuRow(program, "Выйти из Velloquin")) >= 0; }, kShows));
    }
    const auto asked = std::chrono::steady_clock::now();
    if (fromMenu) {
      ASSERT_TRUE(clickMenuRow(program, quit));
    } else {
      ::kill(program, SIGTERM);
    }
    EXPECT_EQ(ended(program), 0) << log(program);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    RecordProperty(fromMenu ? "quit_seconds" : "sigterm_seconds", std::to_string(seconds));
    std::printf("the program ended %.3f s after %s\n", seconds, fromMenu ? "Quit" : "SIGTERM");
    EXPECT_EQ(counter("stats.autoswitch"), fromMenu ? 2 : 1) << fileText(settingsFile()) << log(program);
    desktop_->stop(windows_.back());
    windows_.pop_back();
  }
}

// A data folder that cannot be written (a read-only home): the store is read as it stands, its
// rules used, and the program says once that nothing of the journal is kept.
TEST_F(SessionEndToEnd, AStoreThatCannotBeWrittenIsReadAndItsRulesHold) {
  {
    zarn::ZarnDatabase store(dataFolder() / "velloquin.sqlite", true, zarn::ZarnDatabase::toolBusyTimeout);
    store.setUserRule("ghbdtn", "keep");
    store.setUserRule("ntcn", "switch");
  }
  const std::string data = (home_ / "data").string();
  const std::string readOnly = "mount --bind -o ro '" + data + "' '" + data + "'";
  if (testing_support::runChild("/usr/bin/unshare", {"-rm", "sh", "-c", readOnly}, display_).status != 0)
    GTEST_SKIP() << "no mount namespace here to make a folder read-only";
  const pid_t program =
      start({"/usr/bin/unshare", "-rm", "sh", "-c", readOnly + " && exec '" VELLOQUIN_PROGRAM "'"});
  EXPECT_NE(log(program).find("velloquin: 2 user rules"), std::string::npos) << log(program);
  EXPECT_NE(log(program).find("the store cannot be written"), std::string::npos) << log(program);
  const auto out = open(VELLOQUIN_TEST_ENTRY, {});
  type("ghbdtn ntcn ");
  EXPECT_TRUE(shows(out, "ghbdtn тест "));
}

// What the user typed (the store, its log and index) and the settings are the user's alone.
TEST_F(SessionEndToEnd, TheDataFolderAndItsFilesAreTheUsersAlone) {
  const pid_t program = start();
  const auto out = open(VELLOQUIN_TEST_ENTRY, {});
  type("ghbdtn ");
  ASSERT_TRUE(shows(out, "привет "));
  EXPECT_EQ(modeOf(dataFolder()), 0700u);
  EXPECT_EQ(modeOf(dataFolder() / "velloquin.sqlite"), 0600u);
  EXPECT_EQ(modeOf(dataFolder() / "velloquin.sqlite-shm"), 0600u);
  ::kill(program, SIGTERM);
  EXPECT_EQ(ended(program), 0) << log(program);
  EXPECT_EQ(modeOf(settingsFile()), 0600u);
}

} // namespace
