// The runner of the desktop scripts: every file in Tests/Desktop/Scripts is a person at the
// virtual display with the `velloquin` program running, and what must show afterwards (the
// format: Scripts/README.md). A script whose first command is "desktop without-window-manager"
// runs in the executable whose display has none; every other one beside openbox.
#pragma once

#include "Desktop/Support/VelloquinEndToEnd.h"
#include "Support/ScriptWords.h"
#include "Support/TestPaths.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace desktop_testing {

struct DesktopScriptLine {
  int number = 0;
  std::string text;
  std::vector<std::string> words;
};

struct DesktopScriptFile {
  std::filesystem::path path;
  bool windowManager = true;
  std::vector<DesktopScriptLine> lines;
};

inline std::filesystem::path desktopScriptFolder() {
  return testing_support::sourceDir() / "Tests" / "Desktop" / "Scripts";
}

inline DesktopScriptFile readDesktopScript(const std::filesystem::path& path) {
  DesktopScriptFile script;
  script.path = path;
  std::ifstream in(path);
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos || text[first] == '#') continue;
    DesktopScriptLine line{number, text, testing_support::scriptWords(text)};
    if (line.words.size() == 2 && line.words[0] == "desktop" && script.lines.empty()) {
      script.windowManager = line.words[1] != "without-window-manager";
      continue;
    }
    script.lines.push_back(std::move(line));
  }
  return script;
}

// The scripts' file names for a display with or without a window manager, in name order.
inline std::vector<std::string> desktopScripts(bool windowManager) {
  std::vector<std::string> names;
  if (!std::filesystem::is_directory(desktopScriptFolder())) return names;
  for (const auto& entry : std::filesystem::directory_iterator(desktopScriptFolder()))
    if (entry.path().extension() == ".script" &&
        readDesktopScript(entry.path()).windowManager == windowManager)
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class DesktopScript : public VelloquinEndToEnd, public ::testing::WithParamInterface<std::string> {
protected:
  void run() {
    const DesktopScriptFile script = readDesktopScript(desktopScriptFolder() / GetParam());
    for (const DesktopScriptLine& line : script.lines) {
      SCOPED_TRACE(script.path.string() + ":" + std::to_string(line.number) + ": " + line.text);
      step(line.words);
      if (HasFatalFailure()) return;
    }
  }

private:
  struct TestWindow {
    std::filesystem::path out;
    unsigned long window = 0;
  };

  void ensureStarted() {
    if (!program_) {
      ASSERT_NO_FATAL_FAILURE(start());
    }
  }

  TestWindow& named(const std::vector<std::string>& w, std::size_t at) {
    const std::string name = w.size() > at ? w[at] : last_;
    auto found = named_.find(name);
    if (found == named_.end()) throw std::invalid_argument("no window " + name);
    return found->second;
  }

  // The pointer into the window in front, then a press and release there.
  void clickFront(unsigned button, bool shift) {
    ASSERT_NO_FATAL_FAILURE(pointIntoFrontWindow());
    click(button, shift);
  }

  void step(const std::vector<std::string>& w) {
    const std::string& verb = w.at(0);
    if (verb == "layouts") {
      ASSERT_NO_FATAL_FAILURE(setLayouts(w.at(1), w.size() > 2 ? w[2] : ""));
      return;
    }
    ASSERT_NO_FATAL_FAILURE(ensureStarted());
    if (verb == "window") {
      std::size_t first = 1;
      std::string name = "field";
      if (w.size() > 1 && !w[1].starts_with("--")) name = w[first++];
      const auto out = open(VELLOQUIN_TEST_FIELD, std::vector<std::string>(w.begin() + first, w.end()));
      platform::x11::ActiveWindow active(*connection_);
      std::optional<platform::x11::WindowInfo> front = active.current();
      named_[name] = TestWindow{out, front ? front->window : 0};
      last_ = name;
    } else if (verb == "focus") {
      TestWindow& window = named(w, 1);
      XSetInputFocus(connection_->display(), window.window, RevertToParent, CurrentTime);
      connection_->sync();
      last_ = w.at(1);
    } else if (verb == "layout") {
      ASSERT_EQ(tool({"layout", w.at(1)}).out, w[1] + "\n");
    } else if (verb == "type") {
      ASSERT_NO_FATAL_FAILURE(type(w.at(1)));
    } else if (verb == "click") {
      const std::string button = w.size() > 1 ? w[1] : "left";
      const bool shift = std::find(w.begin(), w.end(), "shift") != w.end();
      clickFront(button == "middle" ? Button2 : button == "right" ? Button3 : Button1, shift);
    } else if (verb == "chord") {
      // Modifier+key by their X key names, such as Alt_L+f.
      const std::string& keys = w.at(1);
      const std::size_t plus = keys.find('+');
      Display* display = connection_->display();
      const KeyCode held = XKeysymToKeycode(display, XStringToKeysym(keys.substr(0, plus).c_str()));
      const KeyCode pressed = XKeysymToKeycode(display, XStringToKeysym(keys.substr(plus + 1).c_str()));
      ASSERT_TRUE(held && pressed) << "no key " << keys;
      for (auto [code, down] : {std::pair{held, True}, {pressed, True}, {pressed, False}, {held, False}})
        XTestFakeKeyEvent(display, code, down, CurrentTime);
      connection_->sync();
    } else if (verb == "roll") {
      ASSERT_NO_FATAL_FAILURE(typeRolling(w.at(1), std::stoi(w.at(2))));
    } else if (verb == "hold") {
      ASSERT_NO_FATAL_FAILURE(holdKey(w.at(1), std::stoi(w.at(2))));
    } else if (verb == "autorepeat") {
      autorepeat(static_cast<unsigned>(std::stoul(w.at(1))), static_cast<unsigned>(std::stoul(w.at(2))));
    } else if (verb == "mark") {
      mark_ = programLog().size();
    } else if (verb == "expect") {
      expect(w);
    } else {
      FAIL() << "unknown command " << verb;
    }
  }

  std::string sinceMark() {
    const std::string all = programLog();
    return mark_ < all.size() ? all.substr(mark_) : std::string();
  }

  void expect(const std::vector<std::string>& w) {
    const std::string& what = w.at(1);
    if (what == "text") {
      EXPECT_TRUE(shows(named(w, 3).out, w.at(2)));
    } else if (what == "text-like") {
      const std::regex pattern(w.at(2));
      const auto& out = named(w, 3).out;
      EXPECT_TRUE(eventually([&] { return std::regex_match(fileText(out), pattern); }, kShows))
          << "the window shows " << testing_support::showText(fileText(out));
    } else if (what == "layout") {
      EXPECT_EQ(tool({"layout"}).out, w.at(2) + "\n");
    } else if (what == "log") {
      EXPECT_TRUE(eventually([&] { return sinceMark().find(w.at(2)) != std::string::npos; }, kShows))
          << "the program never wrote " << testing_support::showText(w[2]) << ":\n"
          << programLog();
    } else if (what == "no-log") {
      EXPECT_EQ(sinceMark().find(w.at(2)), std::string::npos)
          << "the program wrote " << testing_support::showText(w[2]) << ":\n"
          << programLog();
    } else {
      FAIL() << "unknown expectation " << what;
    }
  }

  std::map<std::string, TestWindow> named_;
  std::string last_ = "field";
  std::size_t mark_ = 0;
};

inline std::string desktopScriptName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = std::filesystem::path(info.param).stem().string();
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

} // namespace desktop_testing
