// The `velloquin` program end to end in a virtual display (the fixture: VelloquinEndToEnd.h).
#include "Desktop/Support/VelloquinEndToEnd.h"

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
