// The fixture of the end-to-end tests of the `velloquin` program in a virtual display: it runs
// against a database made from the default base, the test types with `velloquin-cli type` as a
// user would (only while the English group is active, or a word in the Russian layout with the
// group locked by the tool), clicks through XTest, and reads what the test windows received.
// Where nothing may change, something that must change comes after it (or the program's debug
// line of the decision is waited for), so the program has provably handled the keys before the
// window is read.
#pragma once

#include <gtest/gtest.h>

#include "Desktop/Support/DesktopTest.h"
#include "Desktop/Support/ProgramHome.h"
#include "Platform/Desktop/KeyTable.h"
#include "Platform/Desktop/X11/ActiveWindow.h"
#include "Support/ChildProcess.h"
#include "Text/Unicode.h"
#include "velloquin-cli/KeyEvents.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fstream>
#include <optional>
#include <thread>
#include <tuple>

namespace desktop_testing {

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
    if (desktop_ && layoutsChanged_)
      desktop_->run("/usr/bin/setxkbmap", {"-layout", "us,ru", "-variant", ","});
    if (desktop_) tool({"layout", "en"});
    if (repeatRate_ && connection_) {
      XkbSetAutoRepeatRate(connection_->display(), XkbUseCoreKbd, repeatRate_->first, repeatRate_->second);
      connection_->sync();
    }
    DesktopTest::TearDown();
  }

  std::map<std::string, std::string> environment() {
    auto env = programHome_->environment();
    env["VELLOQUIN_DB"] = database_.string(); // a test may move the store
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
    bool running = false;
    std::tie(program_, running) =
        programHome_->start(VELLOQUIN_PROGRAM, environment(), kStart, withoutSessionBus);
    ASSERT_TRUE(running) << "velloquin did not start:\n" << desktop_->log(program_);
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

  // The user has copied "copied before", then selects the last word of "hello ghbdtn" with the
  // keys and converts it with a double Shift: once the window shows "hello привет" and the
  // clipboard holds what it held. The window's file.
  std::filesystem::path convertASelectedWord() {
    std::ofstream(home_ / "before.txt") << "copied before";
    windows_.push_back(desktop_->launch("/usr/bin/xclip",
                                        {"-selection", "clipboard", "-i", (home_ / "before.txt").string()}));
    EXPECT_TRUE(eventually([&] { return clipboard() == "copied before"; }, kShows));
    // The cursor at the end, nothing selected; the user selects the last word with the keys.
    const auto out = open(VELLOQUIN_TEST_ENTRY, {"--text", "hello ghbdtn", "--select", "12", "12"});
    type("{selword}");
    type("{dshift}");
    EXPECT_TRUE(shows(out, "hello привет"));
    EXPECT_TRUE(eventually([&] { return clipboard() == "copied before"; }, kShows)) << clipboard();
    return out;
  }

  // Something the program must correct, in a window of its own: once it shows, every key typed
  // before has been handled.
  void correctedElsewhere() {
    const auto out = open(VELLOQUIN_TEST_FIELD, {});
    ASSERT_EQ(tool({"layout", "en"}).out, "en\n");
    type("ntcn ");
    ASSERT_TRUE(shows(out, "тест "));
    closeLastWindow();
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

  // Whether the menu comes to show secure input (its check runs every 2 s).
  ::testing::AssertionResult secureInputShown() {
    if (eventually(
            [&] { return lastMenu().find("⚠︎ Secure input включён (") != std::string::npos; },
            kShows))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the menu never showed secure input:\n" << lastMenu();
  }

  // The menu as the program last wrote it to its debug output.
  std::string lastMenu() {
    const std::string log = desktop_->log(program_);
    const std::size_t start = log.rfind("velloquin: menu\n");
    return start == std::string::npos ? std::string() : log.substr(start);
  }

  void closeLastWindow() {
    desktop_->stop(windows_.back());
    windows_.pop_back();
  }

  // What the program wrote so far, and whether it writes `text` within the timeout.
  std::string programLog() { return program_ ? desktop_->log(program_) : std::string(); }
  ::testing::AssertionResult logShows(const std::string& text, std::chrono::milliseconds timeout = kShows) {
    if (eventually([&] { return programLog().find(text) != std::string::npos; }, timeout))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the program never wrote [" << text << "]";
  }
  std::size_t logCount(const std::string& text) {
    const std::string all = programLog();
    std::size_t count = 0;
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
    return count;
  }

  // Server autorepeat on, after `delay` ms, every `interval` ms; put back after the test.
  void autorepeat(unsigned delay, unsigned interval) {
    Display* display = connection_->display();
    unsigned oldDelay = 0, oldInterval = 0;
    if (!repeatRate_ && XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &oldDelay, &oldInterval))
      repeatRate_ = {oldDelay, oldInterval};
    XAutoRepeatOn(display);
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, delay, interval);
    connection_->sync();
  }
  // A fast typist: keys at US positions (those of `velloquin-cli type`), one every 60 ms, each
  // released `overlapMs` after the next one went down (rollover), so a space is still down when the
  // next word begins; a doubled letter comes up before it goes down again, and so does a key
  // before Shift goes down or up for the next one. The pauses are the typist's rhythm, not waits
  // for the program.
  void typeRolling(const std::string& text, int overlapMs) {
    Display* display = connection_->display();
    auto xKey = [](std::uint16_t keyCode) {
      return static_cast<KeyCode>(*platform::desktop::KeyTable::physicalKey(keyCode) + 8);
    };
    const KeyCode shiftKey = xKey(cli::leftShift.code);
    std::optional<KeyCode> held;
    bool shifted = false;
    for (std::string_view c : zarn::unicode::characters(text)) {
      auto key = cli::usKeys().find(std::string(c));
      ASSERT_TRUE(key != cli::usKeys().end()) << "no key types " << c;
      const KeyCode code = xKey(key->second.code);
      if (held && (held == code || key->second.needsShift != shifted)) {
        XTestFakeKeyEvent(display, *held, False, CurrentTime);
        held.reset();
      }
      if (key->second.needsShift != shifted) {
        shifted = key->second.needsShift;
        XTestFakeKeyEvent(display, shiftKey, shifted, CurrentTime);
      }
      XTestFakeKeyEvent(display, code, True, CurrentTime);
      connection_->sync();
      if (held) {
        std::this_thread::sleep_for(std::chrono::milliseconds(overlapMs));
        XTestFakeKeyEvent(display, *held, False, CurrentTime);
        connection_->sync();
      }
      held = code;
      std::this_thread::sleep_for(std::chrono::milliseconds(std::max(60 - overlapMs, 1)));
    }
    if (held) XTestFakeKeyEvent(display, *held, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(display, shiftKey, False, CurrentTime);
    connection_->sync();
  }
  // Holds a key, by its X name, for `ms`: the server repeats it after its repeat delay.
  void holdKey(const std::string& name, int ms) {
    Display* display = connection_->display();
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name.c_str()));
    ASSERT_TRUE(code) << "no key " << name;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    connection_->sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    connection_->sync();
  }

  // The keyboard's layouts as setxkbmap sets them ("us,ru", ",phonetic"); put back after the test.
  void setLayouts(const std::string& layouts, const std::string& variants = {}) {
    layoutsChanged_ = true;
    ASSERT_EQ(desktop_->run("/usr/bin/setxkbmap", {"-layout", layouts, "-variant", variants}), 0);
  }

  // The pointer into the window in front, and a click there with XTest (Shift held around it).
  void pointIntoFrontWindow() {
    platform::x11::ActiveWindow active(*connection_);
    std::optional<platform::x11::WindowInfo> window = active.current();
    ASSERT_TRUE(window) << "no window in front";
    Window child = None;
    int x = 0, y = 0;
    XTranslateCoordinates(connection_->display(), window->window, connection_->root(), 20, 20, &x, &y,
                          &child);
    XTestFakeMotionEvent(connection_->display(), -1, x, y, CurrentTime);
    connection_->sync();
  }
  void click(unsigned button, bool shift = false) {
    Display* display = connection_->display();
    const KeyCode shiftKey = XKeysymToKeycode(display, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(display, shiftKey, True, CurrentTime);
    connection_->sync();
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    connection_->sync();
    if (shift) XTestFakeKeyEvent(display, shiftKey, False, CurrentTime);
    connection_->sync();
  }

  static inline std::string importError_;
  std::optional<ProgramHome> programHome_;
  std::filesystem::path home_, database_;
  pid_t program_ = 0;
  std::optional<std::pair<unsigned, unsigned>> repeatRate_;
  bool layoutsChanged_ = false;
};

} // namespace desktop_testing
