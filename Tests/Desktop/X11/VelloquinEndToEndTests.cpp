// The `velloquin` program end to end in a virtual display: it runs against a database made from
// the default base, the test types with `velloquin-cli type` as a user would (only while the
// English group is active, or a word in the Russian layout with the group locked by the tool),
// and reads what the test windows received. Where nothing may change (a password field, a
// terminal's manual policy), something that must change comes after it, so the program has
// provably handled the keys before the window is read.
#include <gtest/gtest.h>

#include "Desktop/Support/DesktopTest.h"
#include "Platform/Desktop/X11/KeyPoster.h"
#include "Support/ChildProcess.h"

#include <X11/XKBlib.h>

#include <fstream>
#include <map>
#include <thread>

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
    if (repeatRate_ && connection_) {
      XkbSetAutoRepeatRate(connection_->display(), XkbUseCoreKbd, repeatRate_->first, repeatRate_->second);
      XSync(connection_->display(), False);
    }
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

  // A fast typist on the observe-only tap: keys at US positions, one every 60 ms, each released
  // `overlapMs` after the next one went down (rollover), so a space is still down when the next
  // word begins. The pauses are the typist's rhythm, not waits for the program.
  void typeRolling(const std::string& text, int overlapMs) {
    static const std::map<char, unsigned> codes = [] {
      std::map<char, unsigned> m;
      const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
      const unsigned starts[] = {16, 30, 44};
      for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i]; ++i) m[rows[r][i]] = starts[r] + static_cast<unsigned>(i) + 8;
      m[' '] = 57 + 8;
      return m;
    }();
    platform::x11::KeyPoster poster(*connection_);
    std::optional<unsigned> held;
    for (char c : text) {
      const unsigned code = codes.at(c);
      // A doubled letter: the key must come up before it can go down again.
      if (held == code) {
        poster.key(code, false);
        held.reset();
      }
      poster.key(code, true);
      poster.sync();
      if (held) {
        std::this_thread::sleep_for(std::chrono::milliseconds(overlapMs));
        poster.key(*held, false);
        poster.sync();
      }
      held = code;
      std::this_thread::sleep_for(std::chrono::milliseconds(60 - overlapMs));
    }
    if (held) poster.key(*held, false);
    poster.sync();
  }
  // Server autorepeat on, after 300 ms, every 30 ms, until the test ends.
  void autorepeat() {
    Display* display = connection_->display();
    unsigned delay = 0, interval = 0;
    if (XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval)) repeatRate_ = {delay, interval};
    XAutoRepeatOn(display);
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, 300, 30);
    XSync(display, False);
  }
  std::optional<std::pair<unsigned, unsigned>> repeatRate_;
  // With autorepeat on, the program started and the text typed into a test field, whose file is `out`.
  void typedWithAutorepeat(const std::string& text, std::filesystem::path& out) {
    autorepeat();
    ASSERT_NO_FATAL_FAILURE(start());
    out = open(VELLOQUIN_TEST_FIELD, {});
    type(text);
    ASSERT_TRUE(shows(out, text));
  }
  // Holds a key (an X key code) for `ms`: the server repeats it after its repeat delay.
  void hold(unsigned code, int ms) {
    platform::x11::KeyPoster poster(*connection_);
    poster.key(code, true);
    poster.sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    poster.key(code, false);
    poster.sync();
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

// Rollover of 25 ms over every key, the spaces too: each word lands corrected, and the next
// word's first key, pressed before the space came up, stands after it in the new layout.
TEST_F(VelloquinEndToEnd, RolloverOverTheSpaceKeepsTheCorrection) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto out = open(VELLOQUIN_TEST_FIELD, {});
  typeRolling("ghbdtn hello ntcn ", 25);
  EXPECT_TRUE(shows(out, "привет hello тест "));
}

// Held keys autorepeat on the server (on here, with a short delay): the program cannot see the
// repeats, and must not act on a word it no longer knows.
TEST_F(VelloquinEndToEnd, HeldBackspaceThenAWord) {
  std::filesystem::path out;
  ASSERT_NO_FATAL_FAILURE(typedWithAutorepeat("abc ghbdtn", out));
  hold(14 + 8, 1200); // Backspace: ten characters and more
  ASSERT_TRUE(shows(out, ""));
  // A word of its own now (which the base keeps), not the end of "ghbdtn"; the next is corrected.
  type("dtn ntcn ");
  EXPECT_TRUE(shows(out, "dtn тест "));
}

TEST_F(VelloquinEndToEnd, HeldSpaceAfterAWord) {
  std::filesystem::path out;
  ASSERT_NO_FATAL_FAILURE(typedWithAutorepeat("abc ghbdtn", out));
  hold(57 + 8, 800);
  // Something corrected after it: by then the held space has been handled.
  type("ntcn ");
  ASSERT_TRUE(eventually([&] { return fileText(out).ends_with(" тест "); }, kShows)) << fileText(out);
  const std::string text = fileText(out);
  EXPECT_TRUE(text.starts_with("abc ghbdtn   ")) << text;
  EXPECT_EQ(text.find_first_not_of(' ', 10), text.size() - std::string("тест ").size()) << text;
}

TEST_F(VelloquinEndToEnd, TheToolSelectsTheLayoutBesideTheProgram) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(tool({"layout", "ru"}).out, "ru\n");
  EXPECT_EQ(tool({"layout"}).out, "ru\n");
}

} // namespace
