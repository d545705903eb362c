// The `velloquin` program end to end in a virtual display (the fixture: VelloquinEndToEnd.h).
#include "Desktop/Support/VelloquinEndToEnd.h"
#include "Support/Identifiers.h"
#include "Text/LayoutMap.h"
#include "Text/Unicode.h"

#include <cstdlib>

#include <unistd.h>

namespace {

using namespace desktop_testing;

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
  convertASelectedWord();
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

TEST_F(VelloquinEndToEnd, NothingOfAPasswordLeavesTheFieldOfAProgramWithoutASessionBus) {
  ASSERT_NO_FATAL_FAILURE(start(/*withoutSessionBus=*/true));
  const auto out = open(VELLOQUIN_TEST_ENTRY, {"--password"});
  type("ghbdtn ");
  ASSERT_TRUE(shows(out, "ghbdtn "));
  type("{bs}");
  correctedElsewhere();
  EXPECT_EQ(fileText(out), "ghbdtn");
  expectNoTrace("ghbdtn", "привет");
}

TEST_F(VelloquinEndToEnd, AWindowWithoutItsAccessibilityBridgeIsNamedInTheMenu) {
  ASSERT_NO_FATAL_FAILURE(start());
  openWith(VELLOQUIN_TEST_ENTRY, {"--password"}, {{"NO_AT_BRIDGE", "1"}});
  EXPECT_TRUE(eventually(
      [&] {
        return lastMenu().find("⚠︎ Поля паролей в «Velloquin-test-entry» не "
                               "распознаются") != std::string::npos;
      },
      kShows))
      << lastMenu();
  // Gone when a window that tells comes to the front.
  open(VELLOQUIN_TEST_ENTRY, {});
  EXPECT_TRUE(eventually([&] { return lastMenu().find("Поля паролей") == std::string::npos; }, kShows))
      << lastMenu();
}

TEST_F(VelloquinEndToEnd, NothingOfAPasswordLeavesAPromptThatGrabsTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto out = open(VELLOQUIN_TEST_FIELD, {"--grab"});
  type("ghbdtn ");
  ASSERT_TRUE(shows(out, "ghbdtn "));
  EXPECT_TRUE(secureInputShown());
  closeLastWindow();
  correctedElsewhere();
  expectNoTrace("ghbdtn", "привет");
}

TEST_F(VelloquinEndToEnd, NothingOfAPasswordLeavesAQtPasswordField) {
  if (::access("/usr/bin/python3", X_OK) != 0 ||
      testing_support::runChild("/usr/bin/python3", {"-c", "import PyQt5.QtWidgets"}, {}).status != 0)
    GTEST_SKIP() << "PyQt5 is not installed (python3-pyqt5)";
  // Started first: Qt shows its widgets once the bus says an assistive technology is on.
  ASSERT_NO_FATAL_FAILURE(start());
  const auto out = openWith(VELLOQUIN_TEST_QT_FIELD, {}, {});
  // Qt joins the bus a moment after its window shows: typed once the program knows the field.
  ASSERT_TRUE(secureInputShown());
  type("ghbdtn ");
  ASSERT_TRUE(shows(out, "ghbdtn "));
  // Qt says for a moment longer that its field has the focus: secure input lasts that long
  // into the next window, so the field goes first.
  closeLastWindow();
  correctedElsewhere();
  EXPECT_EQ(fileText(out), "ghbdtn ");
  expectNoTrace("ghbdtn", "привет");
}

TEST_F(VelloquinEndToEnd, NothingOfAPasswordLeavesZenitysPasswordDialog) {
  if (::access("/usr/bin/zenity", X_OK) != 0) GTEST_SKIP() << "zenity is not installed";
  ASSERT_NO_FATAL_FAILURE(start());
  const std::filesystem::path out = home_ / "zenity.txt";
  windows_.push_back(
      desktop_->launch("/bin/sh", {"-c", "/usr/bin/zenity --password > " + out.string() + ".part; mv " +
                                             out.string() + ".part " + out.string()}));
  // In front once the program says so.
  ASSERT_TRUE(eventually(
      [&] { return desktop_->log(program_).find("velloquin: app zenity") != std::string::npos; }, kShows))
      << desktop_->log(program_);
  ASSERT_TRUE(secureInputShown());
  type("ghbdtn {ret}");
  EXPECT_TRUE(shows(out, "ghbdtn \n"));
  correctedElsewhere();
  expectNoTrace("ghbdtn", "привет");
}

TEST_F(VelloquinEndToEnd, NothingOfAPasswordLeavesTheUsualPromptsThatGrabTheKeyboard) {
  struct Prompt {
    const char* program;
    std::string command; // standard output: what the prompt answers
    std::string answer;
  };
  const Prompt prompts[] = {
      {"/usr/bin/ssh-askpass", "/usr/bin/ssh-askpass", "ghbdtn \n"},
      {"/usr/bin/pinentry-gtk-2", "printf 'GETPIN\\nBYE\\n' | /usr/bin/pinentry-gtk-2",
       "OK Pleased to meet you\nD ghbdtn \nOK\nOK closing connection\n"},
  };
  int tried = 0;
  for (const Prompt& prompt : prompts) {
    if (::access(prompt.program, X_OK) != 0) continue;
    SCOPED_TRACE(prompt.program);
    ++tried;
    ASSERT_EQ(tool({"layout", "en"}).out, "en\n");
    ASSERT_NO_FATAL_FAILURE(start());
    const std::filesystem::path out = home_ / (std::to_string(tried) + "-prompt.txt");
    windows_.push_back(
        desktop_->launch("/bin/sh", {"-c", prompt.command + " > " + out.string() + ".part; mv " +
                                               out.string() + ".part " + out.string()}));
    ASSERT_TRUE(secureInputShown());
    type("ghbdtn {ret}");
    EXPECT_TRUE(shows(out, prompt.answer));
    correctedElsewhere();
    expectNoTrace("ghbdtn", "привет");
    desktop_->stop(program_);
    program_ = 0;
  }
  if (!tried) GTEST_SKIP() << "neither ssh-askpass nor pinentry-gtk-2 is installed";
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
        ASSERT_NO_FATAL_FAILURE(typeRolling(identifier + " " + after + " ", 25));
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
