// The `velloquin` program end to end in a virtual display: it runs against a database made from
// the default base, the test types with `velloquin-cli type` as a user would (only while the
// English group is active, or a word in the Russian layout with the group locked by the tool),
// and reads what the test windows received. Where nothing may change (a password field, a
// terminal's manual policy), something that must change comes after it, so the program has
// provably handled the keys before the window is read.
#include <gtest/gtest.h>

#include "Desktop/Support/DesktopTest.h"
#include "Platform/Desktop/KeyTable.h"
#include "Platform/Desktop/X11/KeyPoster.h"
#include "Support/ChildProcess.h"
#include "Support/Identifiers.h"
#include "Text/LayoutMap.h"
#include "Text/Unicode.h"
#include "velloquin-cli/KeyEvents.h"

#include <cstdlib>
#include <fstream>
#include <optional>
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

TEST_F(VelloquinEndToEnd, TheToolSelectsTheLayoutBesideTheProgram) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(tool({"layout", "ru"}).out, "ru\n");
  EXPECT_EQ(tool({"layout"}).out, "ru\n");
}

// Types as a fast typist does, through XTest from a connection of its own: every key goes down
// before the one before it is up, the space too; Shift goes down and up between the keys that
// need it and those that do not.
void typeWithRollover(const std::string& display, const std::string& text) {
  platform::x11::Connection connection(display);
  platform::x11::KeyPoster keys(connection);
  auto xKey = [](std::uint16_t keyCode) { return *platform::desktop::KeyTable::physicalKey(keyCode) + 8u; };
  const unsigned shift = xKey(cli::leftShift.code);
  std::optional<unsigned> held;
  bool shifted = false;
  for (std::string_view c : zarn::unicode::characters(text)) {
    const cli::UsKey key = cli::usKeys().at(std::string(c));
    if (key.needsShift != shifted) {
      if (held) keys.key(*held, false);
      held.reset();
      keys.key(shift, key.needsShift);
      shifted = key.needsShift;
    }
    // The same key twice ("ee") goes up before it goes down again.
    if (held == xKey(key.code)) {
      keys.key(*held, false);
      held.reset();
    }
    keys.key(xKey(key.code), true);
    if (held) keys.key(*held, false);
    held = xKey(key.code);
    keys.sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(35)); // the typist's pace
  }
  if (held) keys.key(*held, false);
  if (shifted) keys.key(shift, false);
  keys.sync();
}

// Identifiers with "_" and digits typed into a GTK entry, each in the right layout and in the
// wrong one, and after each a word typed in the wrong layout: no identifier comes out half
// converted, and the word after it is corrected as before. Two samples of the list, one typed
// with the tool, one with rollover; VELLOQUIN_ALL_IDENTIFIERS=1 types all of it with the tool
// (minutes) and prints the counts, on the data in the folder VELLOQUIN_IDENTIFIERS_DATA when it
// is set (the velloquin.sqlite and open.zro that the setup makes).
TEST_F(VelloquinEndToEnd, IdentifiersAreCorrectedWholeOrNotAtAll) {
  std::vector<std::string> identifiers = testing_support::identifiers();
  ASSERT_EQ(identifiers.size(), 200u);
  std::vector<std::pair<std::string, bool>> typing; // identifier, with rollover
  if (std::getenv("VELLOQUIN_ALL_IDENTIFIERS")) {
    for (const std::string& identifier : identifiers) typing.emplace_back(identifier, false);
  } else {
    for (std::size_t i = 0; i < identifiers.size(); i += 25) {
      typing.emplace_back(identifiers[i], false);
      typing.emplace_back(identifiers[i + 12], true);
    }
  }
  if (const char* data = std::getenv("VELLOQUIN_IDENTIFIERS_DATA")) {
    for (const char* name : {"velloquin.sqlite", "open.zro"}) {
      const std::filesystem::path from = std::filesystem::path(data) / name;
      if (std::filesystem::exists(from))
        std::filesystem::copy_file(from, home_ / name, std::filesystem::copy_options::overwrite_existing);
    }
  }
  ASSERT_NO_FATAL_FAILURE(start());
  const auto out = open(VELLOQUIN_TEST_ENTRY, {});
  auto length = [](const std::string& text) { return zarn::unicode::characters(text).size(); };

  struct Counts {
    int corrected = 0, asTyped = 0, half = 0;
  };
  std::map<std::string, Counts> counts; // by the layout typed in
  std::vector<std::string> halves, undecided;
  for (const auto& [identifier, rolling] : typing) {
    for (const std::string layout : {"en", "ru"}) {
      // On "en" the identifier is typed right and "ntcn" is the wrong-layout word after it; on
      // "ru" both are typed with the other layout on.
      const bool right = layout == "en";
      const std::string after = right ? "ntcn" : "test";
      const std::string fixed = right ? "тест " : "test ";
      const std::string typed = right ? identifier : zarn::LayoutMap::convert(identifier);
      const std::string before = fileText(out);
      ASSERT_EQ(tool({"layout", layout}).out, layout + "\n");
      if (rolling) {
        ASSERT_NO_FATAL_FAILURE(typeWithRollover(desktop_->display(), identifier + " " + after + " "));
      } else {
        ASSERT_NO_FATAL_FAILURE(type(identifier + " " + after + " "));
      }
      // Once the word after it is corrected, the identifier's boundary has been handled too.
      const std::size_t expected = length(before) + length(identifier) + length(after) + 2;
      const bool settled = eventually(
          [&] {
            const std::string now = fileText(out);
            return length(now) == expected && now.ends_with(fixed);
          },
          kShows);
      const std::string now = fileText(out);
      const std::string what = layout + (rolling ? " (rollover) " : " ") + identifier;
      if (!settled) {
        undecided.push_back(what + ": [" + now.substr(std::min(before.size(), now.size())) + "]");
        continue;
      }
      const std::string result = now.substr(before.size(), now.size() - before.size() - fixed.size() - 1);
      Counts& c = counts[layout];
      if (result == typed)
        ++c.asTyped;
      else if (result == zarn::LayoutMap::convert(typed))
        ++c.corrected;
      else {
        ++c.half;
        halves.push_back(what + " → " + result);
      }
    }
  }
  for (const auto& [layout, c] : counts)
    std::printf("typed on %s: %d identifiers, %d converted whole, %d left as typed, %d half converted\n",
                layout.c_str(), c.corrected + c.asTyped + c.half, c.corrected, c.asTyped, c.half);
  for (const std::string& half : halves) std::printf("half converted: %s\n", half.c_str());
  EXPECT_TRUE(halves.empty());
  std::string late;
  for (const std::string& u : undecided) late += u + "\n";
  EXPECT_TRUE(undecided.empty()) << "the word after these was not corrected:\n" << late;
}

} // namespace
