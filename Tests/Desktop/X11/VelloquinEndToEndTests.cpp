// The `velloquin` program end to end in a virtual display (the fixture: VelloquinEndToEnd.h).
#include "Desktop/Support/VelloquinEndToEnd.h"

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

} // namespace
