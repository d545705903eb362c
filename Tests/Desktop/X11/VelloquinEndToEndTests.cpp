// The `velloquin` program end to end in a virtual display: it runs against a database made from
// the default base, the test types with `velloquin-cli type` as a user would (only while the
// English group is active, or a word in the Russian layout with the group locked by the tool),
// and reads what the test windows received. Where nothing may change (a password field, a
// terminal's manual policy), something that must change comes after it, so the program has
// provably handled the keys before the window is read.
#include <gtest/gtest.h>

#include "Desktop/Support/DesktopTest.h"
#include "Desktop/Support/ProgramHome.h"
#include "Support/ChildProcess.h"

#include <fstream>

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
    importError_ =
        ProgramHome::importTemplate(sharedDesktop(), VELLOQUIN_CLI_EXECUTABLE, VELLOQUIN_DEFAULT_BASE);
#endif
  }

  void SetUp() override {
#ifndef VELLOQUIN_PROGRAM
    GTEST_SKIP() << "the velloquin program is not part of this build";
#else
    DesktopTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(importError_.empty()) << "the default base did not import: " << importError_;
    programHome_.emplace(*desktop_);
    home_ = programHome_->home;
    database_ = programHome_->database;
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

  std::map<std::string, std::string> environment() { return programHome_->environment(); }

  testing_support::ChildResult tool(const std::vector<std::string>& args) {
    return testing_support::runChild(VELLOQUIN_CLI_EXECUTABLE, args, environment());
  }

  // Types as the user: keys at US positions in whatever group is active.
  void type(const std::string& text) {
    testing_support::ChildResult typed = tool({"type", "--delay", "30", text});
    ASSERT_EQ(typed.status, 0) << typed.err;
  }

  // Starts the program and waits until it watches the keyboard.
  void start() {
#ifdef VELLOQUIN_PROGRAM
    auto env = environment();
    env["VELLOQUIN_DEBUG"] = "1";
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

  static inline std::string importError_;
  std::optional<ProgramHome> programHome_;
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
