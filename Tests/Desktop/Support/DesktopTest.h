// The fixture of the in-process desktop tests: the shared virtual desktop, a connection to it
// on the default GLib main context, and test windows that are stopped after each test.
#pragma once

#include <gtest/gtest.h>

#include "Desktop/Support/VirtualDesktop.h"
#include "Platform/Desktop/X11/Connection.h"
#include "Platform/Desktop/X11/GlibEventSource.h"

namespace desktop_testing {

class DesktopTest : public ::testing::Test {
protected:
  void SetUp() override {
    SKIP_WITHOUT_XVFB();
    desktop_ = &sharedDesktop();
    connection_ = std::make_unique<platform::x11::Connection>(desktop_->display());
    source_ = std::make_unique<platform::x11::GlibEventSource>(*connection_);
  }
  void TearDown() override {
    source_.reset();
    connection_.reset();
    for (pid_t pid : windows_) desktop_->stop(pid);
  }

  // Handles what the default main context has ready.
  static void pump() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  // Runs the default main context until `done` or the timeout; whether `done` became true.
  static bool loopUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    return eventually([&] {
      pump();
      return done();
    }, timeout);
  }

  // Starts a test window and waits until it is ready; the file it writes its text to.
  std::filesystem::path open(const char* program, std::vector<std::string> arguments) {
    static int windows = 0;
    std::filesystem::path out = desktop_->folder() / ("window" + std::to_string(++windows) + ".txt");
    arguments.insert(arguments.begin(), {"--out", out.string()});
    pid_t pid = desktop_->launch(program, arguments);
    windows_.push_back(pid);
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(out); }, std::chrono::seconds(10)))
        << "the window did not start: " << desktop_->log(pid);
    return out;
  }

  // The key codes whose keysyms name a Unicode scalar (0x1000000 + code point): the spare codes
  // remapped for characters.
  int unicodeKeysyms() {
    Display* display = connection_->display();
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    int count = 0;
    for (int code = 0; code <= maxCode - minCode; ++code)
      count += (syms[code * perCode] & 0xFF000000) == 0x1000000;
    XFree(syms);
    return count;
  }

  VirtualDesktop* desktop_ = nullptr;
  std::unique_ptr<platform::x11::Connection> connection_;
  std::unique_ptr<platform::x11::GlibEventSource> source_;
  std::vector<pid_t> windows_;
};

} // namespace desktop_testing
