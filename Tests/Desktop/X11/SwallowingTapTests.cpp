// The `velloquin` program with its swallowing tap, end to end, in a nested desktop: the program
// and the test windows run on Xnest, whose keyboard is a real slave keyboard; the test types on
// it by posting keys on the Xvfb around it, as a person's keyboard looks to the program. Each
// case is a script in Tests/Desktop/TapScripts/ (format in its README.md), typed the way people type: with
// rollover, held keys, Return and Tab, keys during a correction; and the program stopped and
// killed under the user's fingers.
#include <gtest/gtest.h>

#include "Desktop/Support/ProgramHome.h"
#include "Desktop/Support/VirtualDesktop.h"
#include "Platform/ApplicationInfo.h"
#include "Platform/Desktop/KeyTable.h"
#include "Platform/Desktop/Utf8.h"
#include "Platform/Desktop/VirtualKeys.h"
#include "Platform/Desktop/X11/X11Keyboard.h"
#include "Support/ChildProcess.h"
#include "Support/ScriptWords.h"
#include "Support/TestPaths.h"
#include "velloquin-cli/KeyEvents.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>

#include <signal.h>

#include <cstring>
#include <fstream>
#include <thread>
#include <tuple>

namespace {

using namespace desktop_testing;
using namespace std::chrono_literals;

constexpr auto kStart = 90s;
constexpr auto kShows = 20s;

std::filesystem::path scriptFolder() {
  return testing_support::sourceDir() / "Tests" / "Desktop" / "TapScripts";
}

std::optional<std::uint16_t> namedKey(const std::string& name) {
  namespace vk = platform::desktop::vk;
  if (name == "space") return vk::space;
  if (name == "backspace") return vk::backspace;
  if (name == "return") return vk::returnKey;
  if (name == "tab") return vk::tab;
  if (name.size() == 1)
    if (auto key = cli::usKeys().find(name); key != cli::usKeys().end()) return key->second.code;
  return std::nullopt;
}

class SwallowingTap : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
#ifdef VELLOQUIN_PROGRAM
    if (!VirtualDesktop::available() || ::access("/usr/bin/Xnest", X_OK) != 0) return;
    importError_ = ProgramHome::importTemplate(sharedDesktop({.nested = true}), VELLOQUIN_CLI_EXECUTABLE,
                                               VELLOQUIN_DEFAULT_BASE);
#endif
  }

  void SetUp() override {
#ifndef VELLOQUIN_PROGRAM
    GTEST_SKIP() << "the velloquin program is not part of this build";
#else
    if (!VirtualDesktop::available() || ::access("/usr/bin/Xnest", X_OK) != 0)
      GTEST_SKIP() << "Xvfb and Xnest are needed";
    desktop_ = &sharedDesktop({.nested = true});
    ASSERT_TRUE(importError_.empty()) << "the default base did not import: " << importError_;
    programHome_.emplace(*desktop_);
    home_ = programHome_->home;
    keyboard_ = std::make_unique<platform::x11::X11Keyboard>(desktop_->outerDisplay());
    ASSERT_EQ(tool({"layout", "en"}).out, "en\n");
#endif
  }

  void TearDown() override {
    if (program_) {
      if (HasFailure()) std::printf("velloquin's log:\n%s\n", desktop_->log(program_).c_str());
      ::kill(program_, SIGCONT);
      desktop_->stop(program_);
    }
    for (pid_t pid : windows_) desktop_->stop(pid);
    keyboard_.reset();
    if (savedRepeat_) setRepeat(savedRepeat_->first, savedRepeat_->second);
    // The nested desktop's compiled keymap again, on every keyboard.
    if (remapped_)
      desktop_->run("/usr/bin/xkbcomp", {(desktop_->folder() / "keymap.xkm").string(), desktop_->display()});
  }

  std::map<std::string, std::string> environment() { return programHome_->environment(); }

  testing_support::ChildResult tool(const std::vector<std::string>& args) {
    return testing_support::runChild(VELLOQUIN_CLI_EXECUTABLE, args, environment());
  }

  void start() {
#ifdef VELLOQUIN_PROGRAM
    bool running = false;
    std::tie(program_, running) = programHome_->start(VELLOQUIN_PROGRAM, environment(), kStart);
    ASSERT_TRUE(running) << "velloquin did not start:\n" << desktop_->log(program_);
    EXPECT_NE(desktop_->log(program_).find("velloquin: event tap: XInput 2 keyboard grab"),
              std::string::npos);
    ASSERT_TRUE(eventually([&] { return grabbed(); }, kShows)) << "the keyboard was not grabbed";
#endif
  }

  // Whether the nested keyboard is grabbed: a grabbed slave is floated for the grab's life.
  bool grabbed() {
    Display* display = XOpenDisplay(desktop_->display().c_str());
    if (!display) return false;
    int count = 0;
    bool floating = false;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i)
      if (devices[i].use == XIFloatingSlave && devices[i].name && std::strstr(devices[i].name, "keyboard"))
        floating = true;
    if (devices) XIFreeDeviceInfo(devices);
    XCloseDisplay(display);
    return floating;
  }

  std::size_t activations() {
    const std::string log = desktop_->log(program_);
    std::size_t count = 0;
    for (std::size_t at = log.find("velloquin: app "); at != std::string::npos;
         at = log.find("velloquin: app ", at + 1))
      ++count;
    return count;
  }

  // A test window in front; once the program has seen it come to the front (which drops the word
  // being typed), the first key typed there counts.
  std::filesystem::path open(const char* program) {
    const std::size_t before = program_ ? activations() : 0;
    static int windows = 0;
    std::filesystem::path out = desktop_->folder() / ("window" + std::to_string(++windows) + ".txt");
    pid_t pid = desktop_->launch(program, {"--out", out.string()}, environment());
    windows_.push_back(pid);
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(out); }, 10s)) << desktop_->log(pid);
    if (program_) {
      EXPECT_TRUE(eventually([&] { return activations() > before; }, kShows));
    }
    return out;
  }

  void key(std::uint16_t code, bool down, bool shift = false) {
    keyboard_->postKey(code, down, shift ? platform::desktop::flag::shift : 0);
  }

  // Keys at US positions, each let go before the next goes down.
  void type(const std::string& text, std::chrono::milliseconds gap) {
    for (char c : text) {
      auto found = cli::usKeys().find(std::string(1, c));
      ASSERT_NE(found, cli::usKeys().end()) << "no key types '" << c << "'";
      key(found->second.code, true, found->second.needsShift);
      std::this_thread::sleep_for(gap);
      key(found->second.code, false, found->second.needsShift);
      std::this_thread::sleep_for(gap);
    }
  }

  // Each key goes down `overlap` before the one before it comes up.
  void roll(const std::string& text, std::chrono::milliseconds overlap) {
    constexpr auto kPeriod = 60ms;
    std::optional<std::uint16_t> held;
    for (char c : text) {
      auto found = cli::usKeys().find(std::string(1, c));
      ASSERT_NE(found, cli::usKeys().end()) << "no key types '" << c << "'";
      ASSERT_FALSE(found->second.needsShift) << "rollover is typed without Shift";
      key(found->second.code, true);
      if (held) {
        std::this_thread::sleep_for(overlap);
        key(*held, false);
      }
      std::this_thread::sleep_for(kPeriod - overlap);
      held = found->second.code;
    }
    if (held) key(*held, false);
  }

  // The nested keyboard's autorepeat; the first change is undone after the script.
  void setRepeat(unsigned delay, unsigned interval) {
    Display* display = XOpenDisplay(desktop_->display().c_str());
    ASSERT_TRUE(display);
    if (!savedRepeat_) {
      unsigned was[2] = {};
      XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &was[0], &was[1]);
      savedRepeat_ = {was[0], was[1]};
    }
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, delay, interval);
    XSync(display, False);
    XCloseDisplay(display);
    // Xnest passes its keyboard settings on to the outer server, whose repeat must stay off.
    Display* outer = XOpenDisplay(desktop_->outerDisplay().c_str());
    ASSERT_TRUE(outer);
    XAutoRepeatOff(outer);
    XSync(outer, False);
    XCloseDisplay(outer);
  }

  // The X key code of a US key named by its character.
  static unsigned keycodeOf(const std::string& key) {
    return *platform::desktop::KeyTable::physicalKey(*namedKey(key)) + 8;
  }
  // The keysym of one character (Latin-1 as is, others as Unicode keysyms).
  static KeySym keysymOf(const std::string& character) {
    const std::u32string scalars = platform::desktop::utf8::decode(character);
    if (scalars.size() != 1) return NoSymbol;
    return scalars[0] < 0x100 ? scalars[0] : 0x1000000 + scalars[0];
  }

  // The core keyboard's map: the key types `character` at both levels of every group.
  void remap(const std::string& key, const std::string& character) {
    remapped_ = true;
    Display* display = XOpenDisplay(desktop_->display().c_str());
    ASSERT_TRUE(display);
    int perCode = 0;
    const auto code = static_cast<KeyCode>(keycodeOf(key));
    KeySym* row = XGetKeyboardMapping(display, code, 1, &perCode);
    ASSERT_TRUE(row);
    std::vector<KeySym> syms(row, row + perCode);
    XFree(row);
    for (KeySym& sym : syms) sym = keysymOf(character);
    XChangeKeyboardMapping(display, code, perCode, syms.data(), 1);
    XSync(display, False);
    XCloseDisplay(display);
  }

  // The nested keyboard's "Device Enabled", as `xinput disable` and `enable` set it.
  void enableKeyboard(bool on) {
    Display* display = XOpenDisplay(desktop_->display().c_str());
    ASSERT_TRUE(display);
    const int device = nestedKeyboard(display);
    ASSERT_GE(device, 0);
    unsigned char value = on ? 1 : 0;
    XIChangeProperty(display, device, XInternAtom(display, "Device Enabled", False), XA_INTEGER, 8,
                     PropModeReplace, &value, 1);
    XSync(display, False);
    XCloseDisplay(display);
  }

  // The device id of the nested server's own keyboard, -1 when there is none.
  static int nestedKeyboard(Display* display) {
    int count = 0, device = -1;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i)
      if ((devices[i].use == XISlaveKeyboard || devices[i].use == XIFloatingSlave) && devices[i].name &&
          std::strstr(devices[i].name, "Xnest keyboard"))
        device = devices[i].deviceid;
    if (devices) XIFreeDeviceInfo(devices);
    return device;
  }

  // Whether the nested keyboard's own map (not the core one) has the key type `character`.
  bool keyboardTypes(const std::string& key, const std::string& character) {
    Display* display = XOpenDisplay(desktop_->display().c_str());
    if (!display) return false;
    const int device = nestedKeyboard(display);
    bool types = false;
    if (XkbDescPtr map =
            device >= 0 ? XkbGetMap(display, XkbKeySymsMask, static_cast<unsigned>(device)) : nullptr) {
      types = XkbKeySymsPtr(map, keycodeOf(key))[0] == keysymOf(character);
      XkbFreeKeyboard(map, 0, True);
    }
    XCloseDisplay(display);
    return types;
  }

  std::string clipboardText() {
    const std::filesystem::path out = home_ / "clipboard-now.txt";
    std::filesystem::remove(out);
    pid_t reader =
        desktop_->launch("/bin/sh", {"-c", "xclip -selection clipboard -o > " + out.string()}, environment());
    eventually([&] { return !desktop_->running(reader); }, 10s);
    desktop_->stop(reader);
    return fileText(out);
  }

  ::testing::AssertionResult shows(const std::filesystem::path& out, const std::string& text) {
    if (eventually([&] { return fileText(out) == text; }, kShows)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the window shows [" << fileText(out) << "], not [" << text << "]";
  }

  // Runs one script; a failing line is named with its number.
  void run(const std::string& name) {
    std::ifstream in(scriptFolder() / name);
    ASSERT_TRUE(in) << "no script " << name;
    std::filesystem::path out;
    std::string line;
    auto typedAt = std::chrono::steady_clock::now();
    for (int number = 1; std::getline(in, line); ++number) {
      const std::size_t first = line.find_first_not_of(' ');
      if (first == std::string::npos || line[first] == '#') continue;
      SCOPED_TRACE(name + ":" + std::to_string(number) + ": " + line);
      const std::vector<std::string> words = testing_support::scriptWords(line);
      const std::string& command = words[0];
      auto word = [&](std::size_t i) { return i < words.size() ? words[i] : std::string(); };
      auto number_ = [&](std::size_t i) { return std::atoi(word(i).c_str()); };
      if (command == "start") {
        ASSERT_NO_FATAL_FAILURE(start());
      } else if (command == "setting") {
        // Before start: the settings file the program reads.
        std::ofstream(home_ / "config" / (std::string(platform::kApplicationBundleIdentifier) + ".json"))
            << "{\"" << word(1) << "\": " << word(2) << "}\n";
      } else if (command == "repeat") {
        ASSERT_NO_FATAL_FAILURE(
            setRepeat(static_cast<unsigned>(number_(1)), static_cast<unsigned>(number_(2))));
      } else if (command == "down" || command == "up") {
        const std::optional<std::uint16_t> code = namedKey(word(1));
        ASSERT_TRUE(code) << "no key " << word(1);
        key(*code, command == "down");
      } else if (command == "window") {
        out = open(word(1) == "entry" ? VELLOQUIN_TEST_ENTRY : VELLOQUIN_TEST_FIELD);
      } else if (command == "layout") {
        ASSERT_EQ(tool({"layout", word(1)}).out, word(1) + "\n");
      } else if (command == "type") {
        typedAt = std::chrono::steady_clock::now();
        ASSERT_NO_FATAL_FAILURE(type(word(2), std::chrono::milliseconds(number_(1))));
      } else if (command == "roll") {
        typedAt = std::chrono::steady_clock::now();
        ASSERT_NO_FATAL_FAILURE(roll(word(2), std::chrono::milliseconds(number_(1))));
      } else if (command == "hold") {
        const std::optional<std::uint16_t> code = namedKey(word(1));
        ASSERT_TRUE(code) << "no key " << word(1);
        key(*code, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(number_(2)));
        key(*code, false);
      } else if (command == "chord") {
        ASSERT_EQ(word(1), "ctrl+shift+v");
        namespace vk = platform::desktop::vk;
        keyboard_->postModifier(vk::command, true);
        key(*namedKey("v"), true, true);
        key(*namedKey("v"), false, true);
        keyboard_->postModifier(vk::command, false);
      } else if (command == "clipboard") {
        const std::filesystem::path file = home_ / "clipboard.txt";
        std::ofstream(file) << word(1);
        windows_.push_back(desktop_->launch("/usr/bin/xclip",
                                            {"-selection", "clipboard", "-i", file.string()}, environment()));
        ASSERT_TRUE(eventually([&] { return clipboardText() == word(1); }, kShows));
      } else if (command == "expect") {
        ASSERT_TRUE(shows(out, word(1)));
        // For the record (the figures live in the benchmarks): how long the window took.
        std::printf(
            "%s:%d: shown %.0f ms after the typing began\n", name.c_str(), number,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - typedAt).count());
      } else if (command == "signal") {
        const int signal = word(1) == "STOP" ? SIGSTOP : word(1) == "CONT" ? SIGCONT : SIGKILL;
        ASSERT_EQ(::kill(program_, signal), 0);
        if (signal == SIGKILL) {
          desktop_->stop(program_);
          program_ = 0;
        }
      } else if (command == "remap") {
        ASSERT_NO_FATAL_FAILURE(remap(word(1), word(2)));
      } else if (command == "keyboard-maps") {
        ASSERT_TRUE(eventually([&] { return keyboardTypes(word(1), word(2)); }, kShows))
            << "the keyboard's own map never got " << word(1) << " → " << word(2);
      } else if (command == "keyboard") {
        ASSERT_NO_FATAL_FAILURE(enableKeyboard(word(1) == "on"));
      } else if (command == "regrabbed") {
        ASSERT_TRUE(eventually([&] { return grabbed(); }, kShows)) << "the keyboard was not grabbed again";
      } else {
        FAIL() << "unknown command " << command;
      }
    }
  }

  static inline std::string importError_;
  VirtualDesktop* desktop_ = nullptr;
  std::unique_ptr<platform::x11::X11Keyboard> keyboard_;
  std::optional<ProgramHome> programHome_;
  std::filesystem::path home_;
  pid_t program_ = 0;
  std::vector<pid_t> windows_;
  bool remapped_ = false;
  std::optional<std::pair<unsigned, unsigned>> savedRepeat_;
};

TEST_F(SwallowingTap, ACorrectedWord) { run("corrected-word.script"); }
TEST_F(SwallowingTap, Rollover) { run("rollover.script"); }
TEST_F(SwallowingTap, TheLastLetterHeldThroughTheCorrection) { run("last-letter-held.script"); }
TEST_F(SwallowingTap, HeldBackspaceThenRetype) { run("held-backspace.script"); }
TEST_F(SwallowingTap, HeldSpace) { run("held-space.script"); }
TEST_F(SwallowingTap, ReturnAndTabEndAWord) { run("return-and-tab.script"); }
TEST_F(SwallowingTap, TypingDuringACorrection) { run("typing-during-a-correction.script"); }
TEST_F(SwallowingTap, ShiftDuringACorrection) { run("shift-during-a-correction.script"); }
TEST_F(SwallowingTap, PlainPaste) { run("plain-paste.script"); }
TEST_F(SwallowingTap, TheProgramStopped) { run("program-stopped.script"); }
TEST_F(SwallowingTap, TheProgramKilled) { run("program-killed.script"); }
TEST_F(SwallowingTap, AKeyboardEnabledAgainIsGrabbedAgain) { run("keyboard-enabled-again.script"); }
TEST_F(SwallowingTap, AKeymapChangeReachesTheGrabbedKeyboard) { run("keymap-change.script"); }

} // namespace
