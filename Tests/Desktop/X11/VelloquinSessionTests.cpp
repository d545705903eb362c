// The `velloquin` program in its session, end to end in a virtual display: a second start, the
// display going away, the clipboard manager at exit, a clipboard owner that hangs, the end on a
// signal or from the menu, a data folder that cannot be written, and who may read what it keeps.
// The store sits where the program keeps it by default, in the data folder.
#include "Database/ZarnDatabase.h"
#include "Desktop/Support/VelloquinEndToEnd.h"
#include "Platform/ApplicationInfo.h"
#include "Platform/UserDefaults.h"
#include "Support/SessionServices.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

namespace {

using namespace desktop_testing;

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

class VelloquinSession : public VelloquinEndToEnd {
protected:
  void SetUp() override {
    VelloquinEndToEnd::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::filesystem::create_directories(dataFolder());
    std::filesystem::rename(database_, dataFolder() / "velloquin.sqlite");
    database_ = dataFolder() / "velloquin.sqlite";
  }

  void TearDown() override {
    for (pid_t program : programs_) {
      if (HasFailure()) std::printf("velloquin's log:\n%s\n", desktop_->log(program).c_str());
      desktop_->stop(program);
    }
    if (windowManager_ > 0) testing_support::stopProcess(windowManager_);
    if (xvfb_ > 0) testing_support::stopProcess(xvfb_);
    VelloquinEndToEnd::TearDown();
  }

  std::filesystem::path dataFolder() const { return home_ / "data" / "Velloquin"; }
  std::filesystem::path settingsFile() const {
    return home_ / "config" / (std::string(platform::kApplicationBundleIdentifier) + ".json");
  }
  std::int64_t counter(const char* key) const {
    return platform::UserDefaults(settingsFile()).integer(key).value_or(0);
  }

  // The program's environment, on the display in use (the shared one, or the test's own).
  std::map<std::string, std::string> session() {
    auto env = environment();
    if (!ownDisplay_.empty()) env["DISPLAY"] = ownDisplay_;
    env["VELLOQUIN_DEBUG"] = "1";
    // Under the sanitizers the program checks itself as the tests do.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) env[name] = value;
    return env;
  }
  void typeInSession(const std::string& text) {
    const testing_support::ChildResult typed =
        testing_support::runChild(VELLOQUIN_CLI_EXECUTABLE, {"type", "--delay", "30", text}, session());
    ASSERT_EQ(typed.status, 0) << typed.err;
  }

  std::string log(pid_t program) const { return desktop_->log(program); }

  // Starts the program (through `wrapper`, a command line that ends with it, when given) and
  // waits until it watches the keyboard.
  pid_t launch(std::vector<std::string> wrapper = {}) {
#ifdef VELLOQUIN_PROGRAM
    pid_t program = wrapper.empty()
                        ? desktop_->launch(VELLOQUIN_PROGRAM, {}, session())
                        : desktop_->launch(wrapper.front(), {wrapper.begin() + 1, wrapper.end()}, session());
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

  // The id of the status menu's row with this label, as a tray host reads the menu; -1 without.
  int menuRow(pid_t program, const std::string& label) {
    const testing_support::ChildResult layout = testing_support::runChild(
        "/usr/bin/gdbus",
        {"call", "--session", "--dest", "org.kde.StatusNotifierItem-" + std::to_string(program) + "-1",
         "--object-path", "/MenuBar", "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1",
         "['label']"},
        session());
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
                                     session())
               .status == 0;
  }

  // A display of the test's own (Xvfb with openbox, layouts us,ru), which the test can take away;
  // session() names it from then on.
  void ownDisplay() {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    xvfb_ = testing_support::startService(
        "/usr/bin/Xvfb",
        {"-displayfd", std::to_string(pipe[1]), "-noreset", "-nolisten", "tcp", "-screen", "0", "800x600x24"},
        session(), home_ / "xvfb.log", pipe[1]);
    ::close(pipe[1]);
    const std::string number = testing_support::readLine(pipe[0], 20s);
    ::close(pipe[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    ownDisplay_ = ":" + number;
    ASSERT_EQ(testing_support::runChild("/usr/bin/setxkbmap", {"-layout", "us,ru"}, session()).status, 0);
    // A window manager, which goes with the server.
    windowManager_ =
        testing_support::startService("/usr/bin/openbox", {"--sm-disable"}, session(), home_ / "openbox.log");
    ASSERT_TRUE(eventually(
        [&] {
          return testing_support::runChild("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, session())
                     .out.find("window id") != std::string::npos;
        },
        kShows));
  }

  std::vector<pid_t> programs_;
  std::string ownDisplay_;
  pid_t xvfb_ = 0;
  pid_t windowManager_ = 0;
};

// A second start would correct every word a second time.
TEST_F(VelloquinSession, ASecondStartSaysSoInOneLineAndEnds) {
  launch();
  const testing_support::ChildResult second = testing_support::runChild(VELLOQUIN_PROGRAM, {}, session());
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "velloquin: already running on the display " + desktop_->display() + "\n");
  // The first one goes on, alone: the word is corrected once.
  const auto out = open(VELLOQUIN_TEST_ENTRY, {});
  type("ghbdtn ");
  EXPECT_TRUE(shows(out, "привет "));
}

// The session ends under the program: the counters of the last second are written, and it ends
// with status 0 and a line that says why.
TEST_F(VelloquinSession, TheDisplayGoingAwayWritesTheCountersAndEndsCleanly) {
  ASSERT_NO_FATAL_FAILURE(ownDisplay());
  const pid_t program = launch();
  pid_t window = testing_support::startService(
      VELLOQUIN_TEST_FIELD, {"--out", (home_ / "field.txt").string()}, session(), home_ / "field.log");
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(home_ / "field.txt"); }, kShows));
  typeInSession("ghbdtn ");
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
TEST_F(VelloquinSession, TheClipboardGoesToTheClipboardManagerAtTheEnd) {
  const std::filesystem::path managerOut = home_ / "manager.txt";
  windows_.push_back(desktop_->launch(VELLOQUIN_TEST_CLIPBOARD, {"--manager", "--out", managerOut.string()}));
  ASSERT_TRUE(eventually([&] { return fileText(managerOut) == "ready\n"; }, kShows));
  const pid_t program = launch();
  convertASelectedWord();
  ::kill(program, SIGTERM);
  EXPECT_EQ(ended(program), 0) << log(program);
  EXPECT_EQ(fileText(managerOut), "ready\nsaved copied before\n");
  EXPECT_EQ(clipboard(), "copied before");
}

// Converting a selection while the clipboard's owner hangs: the program does not wait on it, its
// keys stay in order, and the clipboard stays with its owner (nothing is copied over it).
TEST_F(VelloquinSession, ASelectionWhileTheClipboardsOwnerHangsLeavesTheClipboardToIt) {
  const std::filesystem::path ownerOut = home_ / "owner.txt";
  windows_.push_back(desktop_->launch(VELLOQUIN_TEST_CLIPBOARD, {"--silent", "--out", ownerOut.string()}));
  ASSERT_TRUE(eventually([&] { return fileText(ownerOut) == "ready\n"; }, kShows));
  launch();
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
TEST_F(VelloquinSession, QuitAndSigtermEndTheProgramWithItsCountersWritten) {
  for (const bool fromMenu : {false, true}) {
    SCOPED_TRACE(fromMenu ? "Quit from the menu" : "SIGTERM");
    const pid_t program = launch();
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
    closeLastWindow();
  }
}

// A data folder that cannot be written (a read-only home): the store is read as it stands, its
// rules used, and the program says once that nothing of the journal is kept.
TEST_F(VelloquinSession, AStoreThatCannotBeWrittenIsReadAndItsRulesHold) {
  {
    zarn::ZarnDatabase store(dataFolder() / "velloquin.sqlite", true, zarn::ZarnDatabase::toolBusyTimeout);
    store.setUserRule("ghbdtn", "keep");
    store.setUserRule("ntcn", "switch");
  }
  const std::string data = (home_ / "data").string();
  const std::string readOnly = "mount --bind -o ro '" + data + "' '" + data + "'";
  if (testing_support::runChild("/usr/bin/unshare", {"-rm", "sh", "-c", readOnly}, session()).status != 0)
    GTEST_SKIP() << "no mount namespace here to make a folder read-only";
  const pid_t program =
      launch({"/usr/bin/unshare", "-rm", "sh", "-c", readOnly + " && exec '" VELLOQUIN_PROGRAM "'"});
  EXPECT_NE(log(program).find("velloquin: 2 user rules"), std::string::npos) << log(program);
  EXPECT_NE(log(program).find("the store cannot be written"), std::string::npos) << log(program);
  const auto out = open(VELLOQUIN_TEST_ENTRY, {});
  type("ghbdtn ntcn ");
  EXPECT_TRUE(shows(out, "ghbdtn тест "));
}

// What the user typed (the store, its log and index) and the settings are the user's alone.
TEST_F(VelloquinSession, TheDataFolderAndItsFilesAreTheUsersAlone) {
  const pid_t program = launch();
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
