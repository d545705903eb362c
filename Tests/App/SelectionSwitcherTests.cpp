#include "VelloquinApp/SelectionSwitcher.h"

#include "Platform/Desktop/Simulated/SimulatedDesktop.h"
#include "Text/LayoutMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::desktop;
using velloquin::LayoutService;
using velloquin::Retyper;
using velloquin::SelectionSwitcher;
using Lines = std::vector<std::string>;
using Items = std::vector<ClipboardItem>;

constexpr const char* plain = Clipboard::plainTextType;

std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A switcher on a simulated desktop. Each run gives what reached the desktop (layout selections
// and posted keys), with the callbacks as they were called; the field and the clipboard are read
// afterwards.
struct SelectionSwitcherTest : ::testing::Test {
  explicit SelectionSwitcherTest(SimulatedDesktop::Options options = {}) : desktop(options) {}

  SimulatedDesktop desktop;
  LayoutService layouts{desktop.inputSources()};
  Retyper retyper{desktop.makeWorker("velloquin.retype"), desktop.poster(), desktop.mainLoop()};
  bool terminal = false;
  std::unique_ptr<SelectionSwitcher> switcher =
      std::make_unique<SelectionSwitcher>(retyper, layouts, desktop.clipboard(), [this] { return terminal; });
  Lines calls;
  std::int64_t start = 0; // of the run, in microseconds
  // The clipboard as the fallback found it.
  std::optional<Items> clipboardAtFallback;

  // The field holds `text`, all of it selected.
  void select(const std::string& text) {
    desktop.field().setText(text);
    desktop.field().selectAll();
  }

  std::string at() { return std::to_string((desktop.scheduler().nowMicroseconds() - start) / 1000) + "ms "; }

  Lines run(std::optional<std::string> known) {
    desktop.clearLog();
    start = desktop.scheduler().nowMicroseconds();
    calls.clear();
    switcher->run(
        std::move(known),
        [this] {
          calls.push_back(at() + "fallback");
          clipboardAtFallback = desktop.clipboard().items();
        },
        [this](std::optional<std::string> converted) {
          calls.push_back(at() + "done " + (converted ? *converted : "none"));
        });
    desktop.scheduler().runUntilIdle();
    Lines lines = desktop.log();
    lines.insert(lines.end(), calls.begin(), calls.end());
    return lines;
  }

  // The user's clipboard as the switcher puts it back: the first item marked transient.
  static Items restored(Items items) {
    if (!items.empty()) items.front().try_emplace(Clipboard::transientType, "");
    return items;
  }

  const Items userClipboard{{{plain, "the user's"}, {"text/html", "<b>the user's</b>"}},
                            {{"image/png", std::string("\x89PNG\0", 5)}}};
};

TEST_F(SelectionSwitcherTest, ConvertsTheTextAccessibilityReports) {
  desktop.simulatedClipboard().writeItems(userClipboard);
  select("ghbdtn vbh");
  const Lines script = run(SelectionSwitcher::selectedTextViaAccessibility(desktop.accessibility()));
  EXPECT_EQ(script, (Lines{"0ms select ru", "0ms ours key 9 down command", "0ms ours key 9 up command",
                           "300ms done привет мир"}));
  EXPECT_EQ(desktop.field().text(), "привет мир");
  EXPECT_EQ(layouts.currentLanguage(), "ru");
  EXPECT_EQ(desktop.clipboard().items(), restored(userClipboard))
      << "two items again, with every type, the first marked transient";
}

TEST_F(SelectionSwitcherTest, CopiesTheSelectionWithoutKnownText) {
  desktop.simulatedClipboard().writeItems(userClipboard);
  // No text from Accessibility, and an empty one counts as none.
  for (std::optional<std::string> known : {std::optional<std::string>(), std::optional<std::string>("")}) {
    desktop.setGroup(1);
    select("руддщ цщкдв");
    const Lines script = run(known);
    EXPECT_EQ(script, (Lines{"0ms ours key 8 down command", "0ms ours key 8 up command", "150ms select us",
                             "150ms ours key 9 down command", "150ms ours key 9 up command",
                             "450ms done hello world"}));
    EXPECT_EQ(desktop.field().text(), "hello world");
    EXPECT_EQ(desktop.clipboard().items(), restored(userClipboard));
  }
}

// While the converted text is on the clipboard it carries the markers clipboard managers honour.
TEST_F(SelectionSwitcherTest, TheConvertedTextIsMarkedForClipboardManagers) {
  select("ghbdtn");
  std::optional<Items> during;
  desktop.scheduler().postAfter(0.1, [&] { during = desktop.clipboard().items(); });
  run("ghbdtn");
  ASSERT_TRUE(during);
  EXPECT_EQ(*during, (Items{{{plain, "привет"},
                             {Clipboard::transientType, ""},
                             {Clipboard::concealedType, ""},
                             {Clipboard::passwordManagerHintType, "secret"}}}));
  EXPECT_TRUE(desktop.clipboard().items().empty()) << "an empty clipboard stays empty";
}

TEST_F(SelectionSwitcherTest, TheLimitCountsUserPerceivedCharacters) {
  struct Case {
    const char* what;
    std::string text;
    bool converted;
  };
  // "е" with a combining diaeresis is one character (ё) of two scalars.
  const Case cases[] = {
      {"5000 letters", repeated("f", 5000), true},
      {"5001 letters", repeated("f", 5001), false},
      {"5000 composed letters, 10000 scalars", repeated("е\u0308", 5000), true},
      {"5001 composed letters", repeated("е\u0308", 5001), false},
  };
  desktop.simulatedClipboard().writeItems(userClipboard);
  for (const Case& c : cases) {
    for (bool known : {true, false}) {
      select(c.text);
      const std::int64_t before = desktop.clipboard().changeCount();
      clipboardAtFallback.reset();
      const Lines script = run(known ? std::optional(c.text) : std::nullopt);
      const std::string how = std::string(c.what) + (known ? " (known)" : " (copied)");
      ASSERT_FALSE(script.empty()) << how;
      if (c.converted) {
        EXPECT_EQ(desktop.field().text(), zarn::LayoutMap::convert(c.text)) << how;
        EXPECT_EQ(script.back(), (known ? "300ms done " : "450ms done ") + zarn::LayoutMap::convert(c.text))
            << how;
      } else {
        EXPECT_EQ(desktop.field().text(), c.text) << how;
        EXPECT_EQ(calls, (Lines{(known ? "0ms" : "150ms") + std::string(" fallback"),
                                (known ? "0ms" : "150ms") + std::string(" done none")}))
            << how;
        if (known) {
          EXPECT_EQ(desktop.clipboard().changeCount(), before) << how << ": the clipboard is not touched";
        }
        EXPECT_EQ(clipboardAtFallback, restored(userClipboard)) << how << ": put back before the fallback";
      }
      EXPECT_EQ(desktop.clipboard().items(), restored(userClipboard)) << how;
    }
  }
}

// A copy that yields no usable text ends with the fallback, the user's clipboard put back first.
TEST_F(SelectionSwitcherTest, ACopyWithoutUsableTextFallsBackWithTheClipboardPutBack) {
  struct Case {
    const char* what;
    Items copied; // what the application's copy leaves on the clipboard
  };
  const Case cases[] = {
      {"an image", {{{"image/png", "PNG"}}}},
      {"an empty text", {{{plain, ""}}}},
      {"a text over the limit", {{{plain, repeated("z", 5001)}}}},
  };
  SimulatedApplication& app = desktop.application("org.example.Editor");
  app.ignoresCopy = true;
  for (const Case& c : cases) {
    desktop.simulatedClipboard().writeItems(userClipboard);
    select("ghbdtn");
    clipboardAtFallback.reset();
    desktop.scheduler().postAfter(0.05, [&] { desktop.simulatedClipboard().writeItems(c.copied); });
    const Lines script = run(std::nullopt);
    EXPECT_EQ(script, (Lines{"0ms ours key 8 down command", "0ms ours key 8 up command", "150ms fallback",
                             "150ms done none"}))
        << c.what;
    EXPECT_EQ(clipboardAtFallback, restored(userClipboard)) << c.what;
    EXPECT_EQ(desktop.clipboard().items(), restored(userClipboard)) << c.what;
    EXPECT_EQ(desktop.field().text(), "ghbdtn") << c.what;
  }

  // Nothing copied at all: the clipboard was never written and stays exactly as it was.
  desktop.simulatedClipboard().writeItems(userClipboard);
  const std::int64_t before = desktop.clipboard().changeCount();
  EXPECT_EQ(run(std::nullopt).back(), "150ms done none");
  EXPECT_EQ(calls.front(), "150ms fallback");
  EXPECT_EQ(desktop.clipboard().changeCount(), before);
  EXPECT_EQ(desktop.clipboard().items(), userClipboard);
}

// Control+C stops a terminal's program: there the chords take Shift as well.
// A clipboard owner that hangs: nothing is copied or pasted, the clipboard stays its, and the
// fallback runs at once, with or without the text from accessibility.
TEST_F(SelectionSwitcherTest, AClipboardOwnerThatDoesNotAnswerKeepsItsClipboard) {
  for (std::optional<std::string> known :
       {std::optional<std::string>(), std::optional<std::string>("ghbdtn")}) {
    desktop.simulatedClipboard().ownBySilentProgram();
    select("ghbdtn");
    const std::int64_t before = desktop.clipboard().changeCount();
    EXPECT_EQ(run(known), (Lines{"0ms fallback", "0ms done none"})) << known.value_or("copied");
    EXPECT_EQ(desktop.clipboard().changeCount(), before) << "nothing written over it";
    EXPECT_EQ(desktop.clipboard().snapshot(), std::nullopt) << "still the silent program's";
    EXPECT_EQ(desktop.field().text(), "ghbdtn");
  }
}

TEST_F(SelectionSwitcherTest, TerminalsGetControlShiftChords) {
  terminal = true;
  desktop.setGroup(1);
  select("руддщ");
  EXPECT_EQ(run(std::nullopt), (Lines{"0ms ours key 8 down command shift", "0ms ours key 8 up command shift",
                                      "150ms select us", "150ms ours key 9 down command shift",
                                      "150ms ours key 9 up command shift", "450ms done hello"}));
  EXPECT_EQ(desktop.field().text(), "hello");

  desktop.simulatedClipboard().writeText("text", {});
  desktop.clearLog();
  switcher->pastePlain();
  desktop.scheduler().runUntilIdle();
  EXPECT_EQ(desktop.log(), (Lines{"0ms ours key 9 down command shift", "0ms ours key 9 up command shift"}));

  terminal = false;
  EXPECT_EQ(switcher->chordFlags(), flag::command);
}

TEST_F(SelectionSwitcherTest, NeutralTextSelectsNoLayout) {
  select("123-45");
  EXPECT_EQ(run("123-45"),
            (Lines{"0ms ours key 9 down command", "0ms ours key 9 up command", "300ms done 123-45"}));
  EXPECT_EQ(layouts.currentLanguage(), "en");
}

struct EnglishOnlySelectionSwitcherTest : SelectionSwitcherTest {
  EnglishOnlySelectionSwitcherTest() : SelectionSwitcherTest(englishOnly()) {}
  static SimulatedDesktop::Options englishOnly() {
    SimulatedDesktop::Options options;
    options.sources = {{"us", "", "", {}, {}}};
    return options;
  }
};

TEST_F(EnglishOnlySelectionSwitcherTest, NoRussianSourceSelectsNothing) {
  desktop.field().setText("ghbdtn");
  desktop.field().selectAll();
  EXPECT_EQ(run("ghbdtn"),
            (Lines{"0ms ours key 9 down command", "0ms ours key 9 up command", "300ms done привет"}));
  EXPECT_EQ(desktop.field().text(), "привет");
  EXPECT_EQ(layouts.currentLanguage(), "en");
}

TEST_F(SelectionSwitcherTest, SomethingElseWritingDuringThePasteWaitKeepsItsContent) {
  desktop.simulatedClipboard().writeItems(userClipboard);
  select("ghbdtn");
  desktop.scheduler().postAfter(0.2,
                                [&] { desktop.simulatedClipboard().writeText("another program's", {}); });
  EXPECT_EQ(run("ghbdtn").back(), "300ms done привет");
  EXPECT_EQ(desktop.clipboard().items(), (Items{{{plain, "another program's"}}}));
}

TEST_F(SelectionSwitcherTest, PastePlainKeepsOnlyTheText) {
  desktop.simulatedClipboard().writeItems(
      {{{plain, "bold"}, {"text/html", "<b>bold</b>"}}, {{"image/png", "PNG"}}});
  desktop.field().setText("x ");
  switcher->pastePlain();
  desktop.scheduler().runUntilIdle();
  EXPECT_EQ(desktop.log(), (Lines{"0ms ours key 9 down command", "0ms ours key 9 up command"}));
  EXPECT_EQ(desktop.clipboard().items(), (Items{{{plain, "bold"}}})) << "no markers, nothing put back";
  EXPECT_EQ(desktop.field().text(), "x bold");

  // Only an image: it stays, and the chord is still pressed.
  desktop.simulatedClipboard().writeItems({{{"image/png", "PNG"}}});
  const std::int64_t before = desktop.clipboard().changeCount();
  desktop.clearLog();
  switcher->pastePlain();
  desktop.scheduler().runUntilIdle();
  EXPECT_EQ(desktop.log(), (Lines{"0ms ours key 9 down command", "0ms ours key 9 up command"}));
  EXPECT_EQ(desktop.clipboard().changeCount(), before);
  EXPECT_EQ(desktop.clipboard().items(), (Items{{{"image/png", "PNG"}}}));
}

TEST_F(SelectionSwitcherTest, SelectedTextViaAccessibility) {
  SimulatedApplication& app = desktop.application("org.example.Editor");
  select("ghbdtn");
  EXPECT_EQ(SelectionSwitcher::selectedTextViaAccessibility(desktop.accessibility()), "ghbdtn");
  app.accessibilityDelay = 0.3;
  EXPECT_EQ(SelectionSwitcher::selectedTextViaAccessibility(desktop.accessibility()), std::nullopt)
      << "no answer within 0.25 s";
  app.accessibilityDelay = 0.2;
  EXPECT_EQ(SelectionSwitcher::selectedTextViaAccessibility(desktop.accessibility()), "ghbdtn");
  desktop.field().setCursor(2);
  EXPECT_EQ(SelectionSwitcher::selectedTextViaAccessibility(desktop.accessibility()), std::nullopt)
      << "nothing selected";
  desktop.field().selectAll();
  app.exportsText = false;
  EXPECT_EQ(SelectionSwitcher::selectedTextViaAccessibility(desktop.accessibility()), std::nullopt);
}

// The run's state lives in the chords' completions; with the switcher gone they do nothing.
TEST_F(SelectionSwitcherTest, CompletionsAfterTheSwitcherIsGoneDoNothing) {
  desktop.simulatedClipboard().writeItems(userClipboard);
  select("ghbdtn");
  switcher->run(
      std::nullopt, [this] { calls.push_back("fallback"); },
      [this](std::optional<std::string>) { calls.push_back("done"); });
  desktop.runDue();
  switcher.reset();
  desktop.scheduler().runUntilIdle();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(desktop.field().text(), "ghbdtn");
}

} // namespace
