// What the user does besides typing letters reaches the `velloquin` program, on the tap that only
// observes (XInput 2 raw events): mouse buttons, Alt chords, Tab and Return, Shift+clicks, a
// selection in a terminal, keyboards whose layouts are not QWERTY and ЙЦУКЕН, and a keymap that
// changes under it. Each test is the person's steps, then what the window shows.
#include "Desktop/Support/VelloquinEndToEnd.h"

#include "Platform/Desktop/X11/X11InputSources.h"

namespace {

using namespace desktop_testing;

class VelloquinWhatTheUserDoes : public VelloquinEndToEnd {
protected:
  // Holds the modifier, presses the key, lets go, as XTest keys of another program.
  void chord(KeySym modifier, KeySym key) {
    Display* display = connection_->display();
    const KeyCode held = XKeysymToKeycode(display, modifier), pressed = XKeysymToKeycode(display, key);
    XTestFakeKeyEvent(display, held, True, CurrentTime);
    XTestFakeKeyEvent(display, pressed, True, CurrentTime);
    XTestFakeKeyEvent(display, pressed, False, CurrentTime);
    XTestFakeKeyEvent(display, held, False, CurrentTime);
    connection_->sync();
  }
};

TEST_F(VelloquinWhatTheUserDoes, AMiddleButtonPasteInsideAWordIsNoPartOfIt) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto out = open(VELLOQUIN_TEST_FIELD, {"--paste", "PASTE"});
  ASSERT_NO_FATAL_FAILURE(pointIntoFrontWindow());
  type("hel");
  click(Button2);
  ASSERT_TRUE(shows(out, "helPASTE"));
  type("lo ");
  ASSERT_TRUE(shows(out, "helPASTElo "));
  // The word after the paste is "lo" alone: a double Shift fixes that, never the pasted text.
  type("{dshift}");
  EXPECT_TRUE(shows(out, "helPASTEдщ "));
}

TEST_F(VelloquinWhatTheUserDoes, AnAltChordInsideAWordDropsIt) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto out = open(VELLOQUIN_TEST_FIELD, {});
  type("hel");
  chord(XK_Alt_L, XK_f); // a menu's accelerator: it types nothing
  type("lo ");
  ASSERT_TRUE(shows(out, "hello "));
  ASSERT_TRUE(logShows("reset: Alt chord"));
  type("{dshift}");
  EXPECT_TRUE(shows(out, "helдщ "));
}

TEST_F(VelloquinWhatTheUserDoes, NothingBeforeTabOrReturnIsFixedByHand) {
  ASSERT_NO_FATAL_FAILURE(start());
  struct Case {
    const char* what;
    std::vector<std::string> window;
    const char* typed;
  };
  const Case cases[] = {
      {"Tab to the next field", {}, "hello\t"},
      {"Return sends the message", {}, "hello\n"},
      // Under the manual policy a fix there would type the word and Return at the next prompt.
      {"Return runs the command in a terminal", {"--class", "xterm", "XTerm"}, "ghbdtn\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto out = open(VELLOQUIN_TEST_FIELD, c.window);
    ASSERT_EQ(tool({"layout", "en"}).out, "en\n");
    type(c.typed);
    ASSERT_TRUE(shows(out, c.typed));
    const std::size_t before = logCount("double-shift: no word to fix");
    type("{dshift}");
    EXPECT_TRUE(eventually([&] { return logCount("double-shift: no word to fix") > before; }, kShows))
        << programLog();
    EXPECT_EQ(fileText(out), c.typed);
    EXPECT_EQ(logCount("fix last"), 0u);
    closeLastWindow();
  }
}

TEST_F(VelloquinWhatTheUserDoes, TwoShiftClicksAreNoDoubleShift) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto out = open(VELLOQUIN_TEST_FIELD, {});
  type("hello ");
  ASSERT_TRUE(shows(out, "hello "));
  ASSERT_NO_FATAL_FAILURE(pointIntoFrontWindow());
  // Extending a selection twice, well within the double-tap interval.
  click(Button1, true);
  click(Button1, true);
  // A key after them: once the program has seen it, it has handled both clicks.
  type("x");
  ASSERT_TRUE(shows(out, "hello x"));
  ASSERT_TRUE(logShows("keyDown code=7"));
  EXPECT_EQ(logCount("gesture"), 0u) << programLog();
  EXPECT_EQ(tool({"layout"}).out, "en\n");
}

TEST_F(VelloquinWhatTheUserDoes, ADoubleShiftWithASelectionInATerminalSendsNoChord) {
  ASSERT_NO_FATAL_FAILURE(start());
  // A terminal shows Control+letters as they reach it ("^C" would stop the running program).
  const auto out = open(VELLOQUIN_TEST_FIELD, {"--class", "xterm", "XTerm", "--terminal"});
  ASSERT_EQ(tool({"layout", "en"}).out, "en\n");
  type("ls");
  type("{selword}");
  type("{dshift}");
  ASSERT_TRUE(logShows("terminal: the selection is left alone"));
  ASSERT_TRUE(logShows("double-shift: no word to fix"));
  EXPECT_EQ(fileText(out), "ls");
}

TEST_F(VelloquinWhatTheUserDoes, LayoutsThatTypeOtherLettersStillGetTheRightWord) {
  ASSERT_NO_FATAL_FAILURE(start());
  struct Case {
    const char* what;
    const char* layouts;
    const char* variants;
    const char* typedIn; // the layout the user types in, at the US key positions
    const char* typed;
    const char* shows;
  };
  const Case cases[] = {
      // Its keys there would give "гхбдтн": the word goes as text.
      {"ru phonetic", "us,ru", ",phonetic", "en", "ghbdtn ", "привет "},
      // The keys of "hello" in the Russian layout; typed again in Dvorak they would give "d.nnr".
      {"Dvorak before QWERTY", "us,ru,us", "dvorak,,", "ru", "hello ", "hello "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(setLayouts(c.layouts, c.variants));
    const auto out = open(VELLOQUIN_TEST_FIELD, {});
    ASSERT_EQ(tool({"layout", c.typedIn}).out, std::string(c.typedIn) + "\n");
    type(c.typed);
    EXPECT_TRUE(shows(out, c.shows));
    closeLastWindow();
  }
}

TEST_F(VelloquinWhatTheUserDoes, AShrinkingLayoutListRefreshesTheCurrentLayout) {
  ASSERT_NO_FATAL_FAILURE(setLayouts("us,ru,de"));
  platform::x11::X11InputSources sources(*connection_);
  const std::vector<platform::desktop::InputSource> three = sources.keyboardSources();
  ASSERT_EQ(three.size(), 3u);
  sources.select(three[2]);
  ASSERT_TRUE(loopUntil([&] { return sources.currentSource() && sources.currentSource()->id == "de"; }));
  int notices = 0;
  platform::desktop::Subscription subscription = sources.observeChanges([&] { ++notices; });
  // The German group goes: whoever shows the current layout hears of it and reads another one.
  ASSERT_NO_FATAL_FAILURE(setLayouts("us,ru"));
  EXPECT_TRUE(loopUntil([&] { return notices > 0 && sources.keyboardSources().size() == 2; }));
  ASSERT_TRUE(sources.currentSource());
  EXPECT_NE(sources.currentSource()->id, "de");
}

} // namespace
