// The X11 desktop through the seam's interfaces, in a virtual display with a window manager and
// an accessibility bus: the tap's provenance and flags, the poster, the input sources and the
// characters of the live keymap, the frontmost application, the clipboard, accessibility and
// secure input, and a re-typer job typed into the Xlib test field. The timings the engine and
// the program rely on are printed (they are measured, not asserted).
#include <gtest/gtest.h>

#include "Desktop/Support/DesktopTest.h"
#include "Platform/Desktop/X11/X11Desktop.h"
#include "Support/ChildProcess.h"
#include "Support/FakeEnvironment.h"
#include "VelloquinApp/LayoutService.h"
#include "VelloquinApp/Retyper.h"

#include <fstream>

namespace {

using namespace desktop_testing;
using namespace platform::desktop;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string describe(const DesktopEvent& event) {
  static const char* const types[] = {"keyDown",   "keyUp",   "flagsChanged",
                                      "mouseDown", "mouseUp", "tapDisabled"};
  static const char* const provenances[] = {"user", "ours", "tool"};
  char flags[32];
  std::snprintf(flags, sizeof flags, "0x%llx", static_cast<unsigned long long>(event.flags));
  std::string key = event.text.empty() ? std::to_string(event.keyCode) : event.text;
  return std::string(provenances[static_cast<int>(event.provenance)]) + " " +
         types[static_cast<int>(event.type)] + " " + key + " " + flags;
}

TEST(X11DesktopOpening, SaysWhyItCannotOpen) {
  testing_support::FakeEnvironment environment;
  struct Case {
    const char* display;
    const char* message;
  };
  const char* saved = std::getenv("DISPLAY");
  const std::string previous = saved ? saved : "";
  ::unsetenv("DISPLAY");
  const Case cases[] = {{"", "no X display: DISPLAY is not set"},
                        {":4242", "cannot open the X display :4242"}};
  for (const Case& c : cases) {
    try {
      platform::x11::openDesktop(environment, c.display);
      ADD_FAILURE() << c.display << " opened";
    } catch (const platform::x11::X11Error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  if (saved) ::setenv("DISPLAY", previous.c_str(), 1);
}

class X11DesktopTest : public DesktopTest {
protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped()) return;
    const auto data = desktop_->folder() / "data";
    std::filesystem::create_directories(data / "applications");
    std::ofstream(data / "applications" / "org.velloquin.Terminal.desktop")
        << "[Desktop Entry]\nType=Application\nName=Velloquin Terminal\n";
    environment_ = testing_support::FakeEnvironment{
        {"XDG_DATA_HOME", data.string()},
        {"XDG_DATA_DIRS", (desktop_->folder() / "none").string()},
        // Its keys are posted with XTest, which a keyboard grab does not see.
        {"VELLOQUIN_TAP", "observe"}};
    x11_ = platform::x11::openDesktop(environment_, desktop_->display());
  }
  void TearDown() override {
    x11_.reset();
    if (desktop_) tool({"layout", "en"});
    DesktopTest::TearDown();
  }

  testing_support::ChildResult tool(const std::vector<std::string>& args) {
    auto env = desktop_->environment();
    env["VELLOQUIN_DB"] = (desktop_->folder() / "none.sqlite").string();
    return testing_support::runChild(VELLOQUIN_CLI_EXECUTABLE, args, env);
  }

  // Starts the tap, every event described in seen_.
  void watch() {
    ASSERT_TRUE(x11_->eventTap().start([this](const DesktopEvent& event) {
      seen_.push_back(describe(event));
      events_.push_back(event);
      seenAt_.push_back(Clock::now());
      return TapVerdict::pass;
    }));
    EXPECT_FALSE(x11_->eventTap().canSwallow());
    EXPECT_EQ(x11_->eventTap().name(), "XInput 2 raw events (observe only)");
    EXPECT_TRUE(x11_->eventTap().isEnabled());
  }
  // The events seen from `from` on, once there are `count` of them.
  std::vector<std::string> seenFrom(std::size_t from, std::size_t count) {
    loopUntil([&] { return seen_.size() >= from + count; }, 3s);
    return std::vector<std::string>(seen_.begin() + static_cast<long>(std::min(from, seen_.size())),
                                    seen_.end());
  }

  ::testing::AssertionResult shows(const std::filesystem::path& out, const std::string& text) {
    if (loopUntil([&] { return fileText(out) == text; }, 3s)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the field shows [" << fileText(out) << "], not [" << text << "]";
  }

  testing_support::FakeEnvironment environment_;
  std::unique_ptr<Desktop> x11_;
  std::vector<std::string> seen_;
  std::vector<DesktopEvent> events_;
  std::vector<Clock::time_point> seenAt_;
};

// Runs the default main context, sleeping in its poll rather than in a test's loop, until
// `done` or the timeout, so what it measures is the time the events take.
bool dispatchUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 2s) {
  const auto end = Clock::now() + timeout;
  GSource* guard = g_timeout_source_new(10);
  g_source_set_callback(
      guard, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  g_source_attach(guard, nullptr);
  while (!done() && Clock::now() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_destroy(guard);
  g_source_unref(guard);
  return done();
}

TEST_F(X11DesktopTest, TheTapTellsOurKeysFromTheUsers) {
  watch();
  const auto out = open(VELLOQUIN_TEST_FIELD, {});

  // The tool's keys are another program's XTest events: the user's.
  ASSERT_EQ(tool({"type", "--delay", "0", "aB{rshift}"}).status, 0);
  EXPECT_EQ(seenFrom(0, 8),
            (std::vector<std::string>{"user keyDown 0 0x0", "user keyUp 0 0x0",
                                      "user flagsChanged 56 0x20002", "user keyDown 11 0x20002",
                                      "user keyUp 11 0x20002", "user flagsChanged 56 0x0",
                                      "user flagsChanged 60 0x20004", "user flagsChanged 60 0x0"}));

  EventPoster& poster = x11_->poster();
  const int spareBefore = unicodeKeysyms();
  poster.postKey(vk::a, true, 0);
  poster.postKey(vk::a, false, 0);
  poster.postKey(11, true, flag::shift);
  poster.postKey(11, false, flag::shift);
  poster.postText("ё", true);
  poster.postText("ё", false);
  EXPECT_EQ(seenFrom(8, 8), (std::vector<std::string>{
                                "ours keyDown 0 0x0", "ours keyUp 0 0x0", "ours flagsChanged 56 0x20002",
                                "ours keyDown 11 0x20002", "ours keyUp 11 0x20002",
                                "ours flagsChanged 56 0x0", "ours keyDown ё 0x0", "ours keyUp ё 0x0"}));
  EXPECT_EQ(events_.at(14).keyCode, kNoVirtualKey);
  // A user's key posted again comes back as the user's.
  DesktopEvent held = events_.at(0);
  poster.repost(held);
  held.type = DesktopEvent::Type::keyUp;
  poster.repost(held);
  EXPECT_EQ(seenFrom(16, 2), (std::vector<std::string>{"user keyDown 0 0x0", "user keyUp 0 0x0"}));
  EXPECT_TRUE(shows(out, "aBaBёa"));
  // The spare key code of ё gets its empty mapping back once the field has had its time.
  EXPECT_EQ(unicodeKeysyms(), spareBefore + 1);
  EXPECT_TRUE(loopUntil([&] { return unicodeKeysyms() == spareBefore; }, 3s));

  // How long a posted key takes to reach a client (this one) through the server.
  std::vector<double> delays;
  for (int i = 0; i < 40; ++i) {
    const std::size_t before = seen_.size();
    const auto start = Clock::now();
    poster.postKey(vk::right, i % 2 == 0, 0);
    ASSERT_TRUE(dispatchUntil([&] { return seen_.size() > before; }));
    delays.push_back(std::chrono::duration<double, std::milli>(seenAt_[before] - start).count());
  }
  std::sort(delays.begin(), delays.end());
  std::printf("posted key to the tap: median %.3f ms, max %.3f ms\n", delays[delays.size() / 2],
              delays.back());
}

TEST_F(X11DesktopTest, InputSourcesAreTheGroups) {
  InputSources& sources = x11_->inputSources();
  const std::vector<InputSource> expected{{"us", "English (US)", {"en"}, true},
                                          {"ru", "Russian", {"ru"}, false}};
  ASSERT_EQ(sources.keyboardSources(), expected);
  EXPECT_EQ(sources.currentSource(), expected[0]);
  int notices = 0;
  Subscription subscription = sources.observeChanges([&] { ++notices; });

  // A selection is read back at once; its notice comes through the main loop.
  const auto start = Clock::now();
  sources.select(expected[1]);
  EXPECT_EQ(sources.currentSource(), expected[1]);
  const double readBack = millisecondsSince(start);
  ASSERT_TRUE(dispatchUntil([&] { return notices == 1; }));
  std::printf("group lock read back after %.3f ms, its notice after %.3f ms\n", readBack,
              millisecondsSince(start));

  // Characters on the live keymap, in the current group.
  velloquin::LayoutService layouts(sources);
  struct Case {
    std::uint16_t keyCode;
    bool shift, caps;
    std::optional<std::string> ru, us;
  };
  const Case cases[] = {
      {5 /* g */, false, false, "п", "g"},
      {5, true, false, "П", "G"},
      {5, false, true, "П", "G"},
      {5, true, true, "п", "g"},
      {41 /* ; */, false, false, "ж", ";"},
      {50 /* ` */, false, false, "ё", "`"},
      {47 /* . */, false, false, "ю", "."},
      {vk::space, false, false, {}, {}},
      {vk::backspace, false, false, {}, {}},
      {vk::returnKey, false, false, {}, {}},
      {vk::forwardDelete, false, false, {}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(layouts.character(c.keyCode, c.shift, c.caps), c.ru) << c.keyCode << " in ru";
  EXPECT_EQ(layouts.currentLanguage(), "ru");
  EXPECT_EQ(layouts.source("en"), expected[0]);
  // Each translation reads the current group from the server.
  const auto translating = Clock::now();
  for (int i = 0; i < 200; ++i) layouts.character(5, false, false);
  std::printf("a key's character on the live keymap: %.1f µs\n", millisecondsSince(translating) * 1000 / 200);

  // Someone else switches: noticed, and the characters follow.
  ASSERT_EQ(tool({"layout", "en"}).out, "en\n");
  ASSERT_TRUE(loopUntil([&] { return notices == 2; }));
  EXPECT_EQ(sources.currentSource(), expected[0]);
  for (const Case& c : cases)
    EXPECT_EQ(layouts.character(c.keyCode, c.shift, c.caps), c.us) << c.keyCode << " in us";

  subscription.cancel();
  sources.select(expected[1]);
  sources.select(expected[0]);
  pump();
  EXPECT_EQ(notices, 2);
}

TEST_F(X11DesktopTest, TheFrontmostApplicationIsTheActiveWindow) {
  ApplicationWatcher& applications = x11_->applications();
  std::vector<std::optional<RunningApplication>> activations;
  Subscription subscription = applications.observeActivations(
      [&](const std::optional<RunningApplication>& app) { activations.push_back(app); });
  const std::string field = std::filesystem::canonical(VELLOQUIN_TEST_FIELD).string();

  // A terminal's class.
  open(VELLOQUIN_TEST_FIELD, {"--class", "xterm", "XTerm"});
  const RunningApplication terminal{"XTerm", field, "XTerm"};
  EXPECT_EQ(applications.frontmost(), terminal);
  ASSERT_TRUE(loopUntil([&] { return !activations.empty() && activations.back() == terminal; }));

  // A desktop-file id, named by its desktop file.
  open(VELLOQUIN_TEST_FIELD, {"--gtk-id", "org.velloquin.Terminal"});
  const RunningApplication named{"org.velloquin.Terminal", field, "Velloquin Terminal"};
  EXPECT_EQ(applications.frontmost(), named);
  ASSERT_TRUE(loopUntil([&] { return activations.back() == named; }));

  // The window goes: the terminal is in front again.
  desktop_->stop(windows_.back());
  windows_.pop_back();
  ASSERT_TRUE(loopUntil([&] { return activations.back() == terminal; }));
  EXPECT_EQ(applications.frontmost(), terminal);
}

TEST_F(X11DesktopTest, TheClipboardRoundTrips) {
  Clipboard& clipboard = x11_->clipboard();
  const auto outFile = desktop_->folder() / "xclip-out";
  auto xclipRead = [&](const std::string& target) {
    std::filesystem::remove(outFile);
    pid_t pid = desktop_->launch(
        "/bin/sh", {"-c", "xclip -selection clipboard -o -t '" + target + "' > " + outFile.string()});
    EXPECT_TRUE(loopUntil([&] { return !desktop_->running(pid); }, 10s));
    desktop_->stop(pid);
    return fileText(outFile);
  };
  const std::int64_t start = clipboard.changeCount();
  clipboard.writeText("привет",
                      {{Clipboard::transientType, ""}, {Clipboard::passwordManagerHintType, "secret"}});
  EXPECT_EQ(clipboard.changeCount(), start + 1);
  EXPECT_EQ(xclipRead("UTF8_STRING"), "привет");
  EXPECT_EQ(xclipRead("text/plain;charset=utf-8"), "привет");
  EXPECT_EQ(xclipRead(Clipboard::passwordManagerHintType), "secret");
  const std::string targets = xclipRead("TARGETS");
  EXPECT_NE(targets.find(Clipboard::transientType), std::string::npos) << targets;
  const ClipboardItem written{{Clipboard::plainTextType, "привет"},
                              {Clipboard::transientType, ""},
                              {Clipboard::passwordManagerHintType, "secret"}};
  EXPECT_EQ(clipboard.items(), std::vector<ClipboardItem>{written});
  EXPECT_EQ(clipboard.changeCount(), start + 1);

  // Another program takes it.
  std::ofstream(desktop_->folder() / "other.txt") << "hello";
  pid_t owner = desktop_->launch(
      "/usr/bin/xclip", {"-selection", "clipboard", "-i", (desktop_->folder() / "other.txt").string()});
  windows_.push_back(owner);
  ASSERT_TRUE(loopUntil([&] { return clipboard.changeCount() == start + 2; }));
  EXPECT_EQ(clipboard.plainString(), "hello");
  std::vector<ClipboardItem> others = clipboard.items();
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(others[0].at(Clipboard::plainTextType), "hello");

  // What was there before goes back, markers and all.
  clipboard.writeItems({written});
  EXPECT_EQ(clipboard.changeCount(), start + 3);
  EXPECT_EQ(xclipRead("UTF8_STRING"), "привет");
  EXPECT_EQ(xclipRead(Clipboard::passwordManagerHintType), "secret");
  clipboard.clear();
  EXPECT_EQ(clipboard.changeCount(), start + 4);
  EXPECT_EQ(clipboard.plainString(), std::nullopt);
  EXPECT_EQ(clipboard.items(), std::vector<ClipboardItem>{});
}

TEST_F(X11DesktopTest, AccessibilityReadsTheSelectionAndSecureInputFollowsPasswordFields) {
  Accessibility& accessibility = x11_->accessibility();
  SecureInput& secure = x11_->secureInput();
  EXPECT_TRUE(accessibility.isTrusted());

  open(VELLOQUIN_TEST_ENTRY, {"--text", "hello world", "--select", "6", "11"});
  std::optional<std::string> selected;
  ASSERT_TRUE(loopUntil([&] { return (selected = accessibility.selectedText(0.25)).has_value(); }, 10s));
  EXPECT_EQ(selected, "world");
  EXPECT_FALSE(secure.isSecureInputOn());
  EXPECT_EQ(secure.secureInputOwner(), std::nullopt);

  // A window without accessibility takes the focus: the entry reports its loss, nothing its
  // successor.
  open(VELLOQUIN_TEST_FIELD, {});
  EXPECT_FALSE(secure.isSecureInputOn());

  // A password window that starts and takes the focus at once; its own focus event may never
  // come, so the answer must not wait for it.
  open(VELLOQUIN_TEST_ENTRY, {"--password", "--text", "secret"});
  ASSERT_TRUE(loopUntil([&] { return secure.isSecureInputOn(); }, 20s));
  EXPECT_EQ(secure.secureInputOwner(), "velloquin-test-entry");
  // A password field's text is not handed out as a selection.
  EXPECT_EQ(accessibility.selectedText(0.25), std::nullopt);

  // The password window closes: secure input ends with it.
  desktop_->stop(windows_.back());
  windows_.pop_back();
  EXPECT_TRUE(loopUntil([&] { return !secure.isSecureInputOn(); }, 20s));
}

TEST_F(X11DesktopTest, TheRetyperTypesIntoTheField) {
  watch();
  const auto out = open(VELLOQUIN_TEST_FIELD, {});
  ASSERT_EQ(tool({"type", "--delay", "0", "ghbdtn"}).status, 0);
  ASSERT_TRUE(shows(out, "ghbdtn"));

  velloquin::LayoutService layouts(x11_->inputSources());
  // The sources are read once before the job, as the engine does long before its first job: the
  // first reading fetches the keymap from the server (and, once per process, the layout registry).
  auto cold = Clock::now();
  ASSERT_EQ(layouts.keyboardSources().size(), 2u);
  std::printf("first reading of the input sources: %.3f ms\n", millisecondsSince(cold));
  velloquin::Retyper retyper(x11_->makeWorker("velloquin.retype"), x11_->poster(), x11_->mainLoop());
  zarn::Timings zero;
  zero.delayAfterLayoutSwitchMs = 0;
  zero.delayBeforeRetypeMs = 0;
  zero.layoutSwitchRetryDelayMs = 0;
  // Runs a job of `events` key events; when its last one reached the tap and when it completed.
  auto run = [&](const velloquin::Retyper::Job& job, std::size_t events) {
    std::optional<bool> done;
    const std::size_t before = seen_.size();
    const auto start = Clock::now();
    retyper.run(job, zero, layouts, [&](bool ok) { done = ok; });
    EXPECT_TRUE(dispatchUntil([&] { return done.has_value() && seen_.size() >= before + events; }));
    const double completed = millisecondsSince(start);
    EXPECT_EQ(done, true);
    for (std::size_t i = before; i < seen_.size(); ++i)
      EXPECT_EQ(events_[i].provenance, Provenance::ours) << seen_[i];
    const double last =
        seen_.size() > before ? std::chrono::duration<double, std::milli>(seenAt_.back() - start).count() : 0;
    return std::pair(last, completed);
  };
  auto keys = [](std::initializer_list<std::pair<std::uint16_t, bool>> codes) {
    std::vector<zarn::Keystroke> keystrokes;
    for (auto [code, shift] : codes) keystrokes.emplace_back(code, shift, "");
    return keystrokes;
  };

  velloquin::Retyper::Job russian;
  russian.targetLanguage = "ru";
  russian.erase = 6;
  russian.text = "«";
  russian.keys =
      keys({{5, false}, {4, false}, {11, false}, {2, false}, {17, false}, {45, false}, {44, true}});
  velloquin::Retyper::Job english;
  english.targetLanguage = "en";
  english.erase = 8;
  english.keys = keys({{4, false}, {14, false}, {37, false}, {37, false}, {31, false}});
  // Job start to its last key at the tap, and to its completion on the main loop.
  std::vector<double> lastKey[2], completion[2];
  for (int i = 0; i < 5; ++i) {
    // Backspace, «, seven keys (one with Shift), each down and up.
    auto [last, completed] = run(russian, 2 * russian.erase + 2 + 2 * 7 + 2);
    ASSERT_TRUE(shows(out, "«привет,"));
    EXPECT_EQ(layouts.currentLanguage(), "ru");
    lastKey[0].push_back(last);
    completion[0].push_back(completed);
    std::tie(last, completed) = run(english, 2 * 8 + 2 * 5);
    ASSERT_TRUE(shows(out, "hello"));
    EXPECT_EQ(layouts.currentLanguage(), "en");
    lastKey[1].push_back(last);
    completion[1].push_back(completed);
    russian.erase = 5;
  }
  auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  std::printf(
      "re-typer jobs with zero delays, medians of 5 (last key at the tap / completion): select + erase + "
      "1 character + 7 keys %.3f / %.3f ms; select + erase 8 + 5 keys %.3f / %.3f ms\n",
      median(lastKey[0]), median(completion[0]), median(lastKey[1]), median(completion[1]));
}

} // namespace
