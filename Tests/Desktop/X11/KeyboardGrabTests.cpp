// Another client's keyboard grab in a virtual display: the probe sees a prompt's grab while it
// lasts; the watch follows grabs from the focus events of the window in front and looks with the
// probe only when another window comes to the front, so that watching costs the user nothing:
// text typed while it is asked as fast as it can arrives whole and in order, and the window in
// front sees no focus change.
#include <gtest/gtest.h>

#include "Desktop/Support/DesktopTest.h"
#include "Platform/Desktop/X11/KeyboardGrabProbe.h"
#include "Platform/Desktop/X11/KeyboardGrabWatch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace desktop_testing;
using namespace std::chrono_literals;
using platform::x11::KeyboardGrabProbe;
using platform::x11::KeyboardGrabWatch;

class KeyboardGrabTest : public DesktopTest {
protected:
  void closeLast() {
    desktop_->stop(windows_.back());
    windows_.pop_back();
  }
};

TEST_F(KeyboardGrabTest, TheProbeSeesAPromptsGrabWhileItLasts) {
  KeyboardGrabProbe probe(*connection_);
  EXPECT_FALSE(probe.heldByAnother());
  open(VELLOQUIN_TEST_FIELD, {"--grab"});
  EXPECT_TRUE(probe.heldByAnother());
  closeLast();
  EXPECT_TRUE(eventually([&] { return !probe.heldByAnother(); }, 10s));
  // Its own look leaves nothing behind: a prompt can grab right after it.
  open(VELLOQUIN_TEST_FIELD, {"--grab"});
  EXPECT_TRUE(probe.heldByAnother());
}

TEST_F(KeyboardGrabTest, TheWatchFollowsGrabsOfTheWindowInFrontAndOfPrompts) {
  KeyboardGrabWatch watch(desktop_->display());
  open(VELLOQUIN_TEST_FIELD, {});
  EXPECT_TRUE(eventually([&] { return !watch.heldByAnother(); }));
  // A prompt that grabs as it comes to the front: found by the look at the change of window.
  open(VELLOQUIN_TEST_FIELD, {"--grab"});
  EXPECT_TRUE(eventually([&] { return watch.heldByAnother(); }));
  closeLast();
  EXPECT_TRUE(eventually([&] { return !watch.heldByAnother(); }, 10s));
  // A grab taken while the window is followed (a menu, the window manager's window switcher):
  // seen from its focus events alone.
  KeyboardGrabProbe settle(*connection_);
  ASSERT_TRUE(eventually([&] { return !watch.heldByAnother() && !settle.heldByAnother(); }));
  Display* display = connection_->display();
  ASSERT_EQ(XGrabKeyboard(display, connection_->root(), False, GrabModeAsync, GrabModeAsync, CurrentTime),
            GrabSuccess);
  connection_->sync();
  EXPECT_TRUE(eventually([&] { return watch.heldByAnother(); }));
  XUngrabKeyboard(display, CurrentTime);
  connection_->sync();
  EXPECT_TRUE(eventually([&] { return !watch.heldByAnother(); }));
}

TEST_F(KeyboardGrabTest, OnAMainLoopTheLookComesAsTheWindowComesToTheFront) {
  KeyboardGrabWatch watch(desktop_->display(), g_main_context_default());
  pump();
  open(VELLOQUIN_TEST_FIELD, {});
  const pid_t field = windows_.back();
  // Nobody asks: the look, and the focus events it causes, come from the main loop.
  EXPECT_TRUE(loopUntil([&] { return desktop_->log(field).find("focus out") != std::string::npos; }));
  EXPECT_FALSE(watch.heldByAnother());
}

#ifdef VELLOQUIN_CLI_EXECUTABLE
TEST_F(KeyboardGrabTest, WatchingDoesNotDisturbTyping) {
  const auto out = open(VELLOQUIN_TEST_FIELD, {});
  const pid_t field = windows_.back();
  auto focusIns = [&] {
    const std::string log = desktop_->log(field);
    std::size_t count = 0;
    for (std::size_t at = 0; (at = log.find("focus in", at)) != std::string::npos; ++at) ++count;
    return count;
  };
  ASSERT_TRUE(eventually([&] { return focusIns() > 0; }));
  const std::size_t settled = focusIns();
  // The watch's one look at the window in front: the window hears of the grab and its end.
  KeyboardGrabWatch watch(desktop_->display());
  EXPECT_FALSE(watch.heldByAnother());
  EXPECT_TRUE(eventually([&] { return focusIns() >= settled + 2; })) << desktop_->log(field);
  const std::size_t before = desktop_->log(field).size();
  const std::string text = "The quick brown fox, jumps over the lazy dog. Again: the quick brown fox! ";
  const pid_t typist = desktop_->launch(VELLOQUIN_CLI_EXECUTABLE, {"type", "--delay", "2", text});
  std::vector<double> microseconds;
  while (desktop_->running(typist)) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(watch.heldByAnother());
    microseconds.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  EXPECT_TRUE(eventually([&] { return fileText(out) == text; }, 10s))
      << "the field shows [" << fileText(out) << "]";
  const std::string log = desktop_->log(field).substr(before);
  EXPECT_EQ(log.find("focus"), std::string::npos) << log;
  ASSERT_FALSE(microseconds.empty());
  std::sort(microseconds.begin(), microseconds.end());
  std::printf("%zu questions while typing: p50 %.1f µs, p99 %.1f µs, max %.0f µs\n", microseconds.size(),
              microseconds[microseconds.size() / 2], microseconds[microseconds.size() * 99 / 100],
              microseconds.back());
}
#endif

} // namespace
