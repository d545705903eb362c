// A virtual desktop for end-to-end tests: Xvfb on a display it picks itself (-displayfd), kept
// alive between clients (-noreset), the layouts "us,ru", optionally openbox (an EWMH window
// manager) and a private D-Bus session whose accessibility bus starts on demand, each in a
// scratch folder of its own (HOME, XDG_RUNTIME_DIR). Everything it starts, and everything those
// start, is stopped by pid when it is destroyed; children also die with the test process if it
// is killed. Throws std::runtime_error when a part does not start.
#pragma once

#include "Support/TestPaths.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace desktop_testing {

class VirtualDesktop {
public:
  struct Options {
    bool windowManager = true;
    bool session = true; // D-Bus session with the accessibility bus
    std::string layouts = "us,ru";
    // Xnest inside the Xvfb: the programs run on Xnest, whose keyboard is a real slave keyboard
    // driven by keys posted on the outer Xvfb (outerDisplay()), so a keyboard grab can be tested.
    // Without it the programs keep to the observe-only tap (VELLOQUIN_TAP=observe): keys posted
    // with XTest do not pass a keyboard grab.
    bool nested = false;
  };

  // Whether Xvfb is installed here.
  static bool available();

  explicit VirtualDesktop(Options options);
  ~VirtualDesktop();
  VirtualDesktop(const VirtualDesktop&) = delete;
  VirtualDesktop& operator=(const VirtualDesktop&) = delete;

  const std::string& display() const { return display_; }
  // The Xvfb around a nested desktop, whose XTest keys are the nested keyboard's; else display().
  const std::string& outerDisplay() const { return outer_.empty() ? display_ : outer_; }
  // What a program in this desktop needs: DISPLAY, the session bus, HOME, XDG_RUNTIME_DIR, PATH.
  std::map<std::string, std::string> environment() const;
  const std::filesystem::path& folder() const { return scratch_.path(); }

  // Starts a program in this desktop, its output going to a log in the scratch folder.
  pid_t launch(const std::filesystem::path& program, const std::vector<std::string>& arguments);
  // The same with an environment of its own (start from environment()).
  pid_t launch(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment);
  // Stops a launched program (and what it started) and waits for it.
  void stop(pid_t pid);
  // What a started program wrote on its standard output and error.
  std::string log(pid_t pid) const;
  // Whether a launched program is still running.
  bool running(pid_t pid);

  // Runs a program in this desktop to its end; its exit status.
  int run(const std::filesystem::path& program, const std::vector<std::string>& arguments);

private:
  pid_t spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments, int keepFd,
              const std::map<std::string, std::string>& environment);
  void waitForWindowManager();
  void startNested(const std::string& layouts);
  void stopAll();

  testing_support::TempDir scratch_;
  std::string display_;
  std::string outer_;
  bool nested_ = false;
  std::string bus_;
  std::filesystem::path logPath(const std::filesystem::path& program);

  std::vector<pid_t> children_; // in order of start
  std::map<pid_t, std::filesystem::path> logs_;
  int launched_ = 0;
};

// One desktop per test executable, started on first use and stopped at exit.
VirtualDesktop& sharedDesktop(VirtualDesktop::Options options = {});

// Polls `done` until it is true or `timeout` passes; whether it became true.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The text of a file, "" when it does not exist.
std::string fileText(const std::filesystem::path& path);

} // namespace desktop_testing

// Skips the test (one line) only when Xvfb is not installed.
#define SKIP_WITHOUT_XVFB()                                                                                  \
  do {                                                                                                       \
    if (!desktop_testing::VirtualDesktop::available()) GTEST_SKIP() << "Xvfb is not installed";              \
  } while (0)
