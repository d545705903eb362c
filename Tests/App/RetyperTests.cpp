#include "VelloquinApp/Retyper.h"

#include "Platform/Desktop/Simulated/SimulatedDesktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform::desktop;
using velloquin::LayoutService;
using velloquin::Retyper;
using zarn::Keystroke;
using zarn::Timings;
using Lines = std::vector<std::string>;

// A re-typer on a simulated desktop. Each run gives the script of what reached the desktop, with
// the completion as its last line.
struct RetyperTest : ::testing::Test {
  SimulatedDesktop desktop;
  LayoutService layouts{desktop.inputSources()};
  Retyper retyper{desktop.makeWorker("velloquin.retype"), desktop.poster(), desktop.mainLoop()};

  Lines run(const Retyper::Job& job, const Timings& timings = Timings::defaults(),
            std::shared_ptr<const std::atomic<bool>> abandon = nullptr) {
    desktop.clearLog();
    const std::int64_t start = desktop.scheduler().nowMicroseconds();
    retyper.run(
        job, timings, layouts,
        [this, start](bool done) {
          completions.push_back(std::to_string((desktop.scheduler().nowMicroseconds() - start) / 1000) +
                                "ms done " + (done ? "true" : "false"));
        },
        std::move(abandon));
    desktop.scheduler().runUntilIdle();
    Lines lines = desktop.log();
    lines.insert(lines.end(), completions.begin(), completions.end());
    completions.clear();
    return lines;
  }

  static Timings timings(std::int64_t afterSwitch, std::int64_t beforeRetype, std::int64_t retries,
                         std::int64_t retryDelay) {
    Timings t = Timings::defaults();
    t.delayAfterLayoutSwitchMs = afterSwitch;
    t.delayBeforeRetypeMs = beforeRetype;
    t.layoutSwitchRetries = retries;
    t.layoutSwitchRetryDelayMs = retryDelay;
    return t;
  }

  std::vector<std::string> completions;
};

std::vector<Keystroke> keys(std::initializer_list<std::uint16_t> codes) {
  std::vector<Keystroke> out;
  for (std::uint16_t code : codes) out.push_back({code, false, "?"});
  return out;
}

const std::vector<Keystroke> ghbdtnSpace = keys({5, 4, 11, 2, 17, 45, 49});

TEST_F(RetyperTest, LayoutSelectionAttemptsAndPauses) {
  struct Case {
    const char* what;
    int ignoredSelections;
    Timings timings;
    Lines script;
  };
  const Case cases[] = {
      {"a layout that never becomes current: three attempts, two retry pauses, nothing erased",
       100,
       Timings::defaults(),
       {"0ms select ru (ignored)", "25ms select ru (ignored)", "50ms select ru (ignored)", "50ms done false"}},
      {"no retries: one attempt and no pause", 100, timings(175, 100, 0, 25),
       {"0ms select ru (ignored)", "0ms done false"}},
      {"negative retries count as none", 100, timings(175, 100, -3, 25),
       {"0ms select ru (ignored)", "0ms done false"}},
      {"current at the second attempt: one retry pause, then the pause after the switch",
       1,
       Timings::defaults(),
       {"0ms select ru (ignored)", "25ms select ru", "200ms ours key 51 down", "200ms ours key 51 up",
        "300ms ours key 5 down", "300ms ours key 5 up", "300ms done true"}},
      {"all delays 0: no pause anywhere", 1, timings(0, 0, 2, 0),
       {"0ms select ru (ignored)", "0ms select ru", "0ms ours key 51 down", "0ms ours key 51 up",
        "0ms ours key 5 down", "0ms ours key 5 up", "0ms done true"}},
      {"timings from a hostile model are clamped: 2 s pauses, at most 10 retries", 100,
       timings(1'000'000'000, 1'000'000'000, 1'000'000, 1'000'000'000),
       {"0ms select ru (ignored)", "2000ms select ru (ignored)", "4000ms select ru (ignored)",
        "6000ms select ru (ignored)", "8000ms select ru (ignored)", "10000ms select ru (ignored)",
        "12000ms select ru (ignored)", "14000ms select ru (ignored)", "16000ms select ru (ignored)",
        "18000ms select ru (ignored)", "20000ms select ru (ignored)", "20000ms done false"}},
      {"clamped pauses when the switch works", 0, timings(5000, -7, 3, 25),
       {"0ms select ru", "2000ms ours key 51 down", "2000ms ours key 51 up", "2000ms ours key 5 down",
        "2000ms ours key 5 up", "2000ms done true"}},
  };
  for (const Case& c : cases) {
    desktop.setGroup(0);
    desktop.ignoreSelections(c.ignoredSelections);
    EXPECT_EQ(run({1, std::nullopt, keys({5}), "ru"}, c.timings), c.script) << c.what;
  }
}

TEST_F(RetyperTest, JobsWithoutLayoutSelection) {
  struct Case {
    const char* what;
    Retyper::Job job;
    Lines script;
  };
  const Case cases[] = {
      {"no target language: erase, the pause before typing, the keys",
       {2, std::nullopt, {{0, true, "A"}, {49, false, " "}}, std::nullopt},
       {"0ms ours key 51 down", "0ms ours key 51 up", "0ms ours key 51 down", "0ms ours key 51 up",
        "100ms ours key 0 down shift", "100ms ours key 0 up shift", "100ms ours key 49 down", "100ms ours key 49 up",
        "100ms done true"}},
      {"nothing to do but the pause before typing", {0, std::nullopt, {}, std::nullopt}, {"100ms done true"}},
      {"a negative erase erases nothing", {-4, std::nullopt, {}, std::nullopt}, {"100ms done true"}},
      {"a key that cannot be posted is skipped and the job still completes",
       {0, std::nullopt, keys({52, 1}), std::nullopt},
       {"100ms ours key 52 down (no such key)", "100ms ours key 52 up (no such key)", "100ms ours key 1 down",
        "100ms ours key 1 up", "100ms done true"}},
      {"text first, one pair of events per user-perceived character, then the keys",
       {1, "ёж😀е\u0301", keys({49}), std::nullopt},
       {"0ms ours key 51 down", "0ms ours key 51 up", "100ms ours text ё down", "100ms ours text ё up",
        "100ms ours text ж down", "100ms ours text ж up", "100ms ours text 😀 down", "100ms ours text 😀 up",
        "100ms ours text е\u0301 down", "100ms ours text е\u0301 up", "100ms ours key 49 down",
        "100ms ours key 49 up", "100ms done true"}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.job), c.script) << c.what;
}

// The whole correction of a word typed in the wrong layout, on the field.
TEST_F(RetyperTest, RetypesAWordInTheOtherLayout) {
  desktop.type("ghbdtn");
  run({6, std::nullopt, ghbdtnSpace, "ru"});
  EXPECT_EQ(desktop.field().text(), "привет ");
  EXPECT_EQ(layouts.currentLanguage(), "ru");
  run({7, "hello ", {}, "en"});
  EXPECT_EQ(desktop.field().text(), "hello ");
}

// Keys the user holds do not change posted keys: Shift would capitalise them and Control (the
// shortcut modifier) would turn "a" into select-all. They are held again after the job.
TEST_F(RetyperTest, HeldModifiersAreReleasedForTheJobAndRestoredAfter) {
  desktop.type("ghbdtn");
  desktop.keyDown(vk::shift);
  desktop.keyDown(vk::command);
  Lines script = run({6, std::nullopt, {{5, true, "G"}, {4, false, "h"}, {0, false, "a"}}, "ru"},
                     timings(0, 0, 0, 0));
  EXPECT_EQ(desktop.field().text(), "Прф");
  EXPECT_EQ(script.front(), "0ms ours release 55");
  EXPECT_EQ(script[1], "0ms ours release 56");
  EXPECT_EQ(script[script.size() - 3], "0ms ours restore 55");
  EXPECT_EQ(script[script.size() - 2], "0ms ours restore 56");
  desktop.keyUp(vk::command);
  desktop.press(5);
  EXPECT_EQ(desktop.field().text(), "ПрфП") << "Shift is held again";

  // A modifier let go during the job is not pressed again.
  desktop.clearLog();
  retyper.run({0, std::nullopt, keys({5}), std::nullopt}, Timings::defaults(), layouts, {});
  desktop.runDue();
  desktop.keyUp(vk::shift);
  desktop.scheduler().runUntilIdle();
  EXPECT_EQ(desktop.log(), (Lines{"0ms ours release 56", "100ms ours key 5 down", "100ms ours key 5 up"}));
  EXPECT_EQ(desktop.field().text(), "ПрфПп");
}

// Everything the re-typer posts comes back through the tap as its own; replayed keys as the user's.
TEST_F(RetyperTest, PostedEventsComeBackAsOurs) {
  std::vector<DesktopEvent> seen;
  ASSERT_TRUE(desktop.eventTap().start([&](const DesktopEvent& event) {
    seen.push_back(event);
    return TapVerdict::pass;
  }));
  desktop.keyDown(vk::shift);
  run({1, "ё", keys({5}), "ru"}, timings(0, 0, 0, 0));
  retyper.shortcut(vk::c, flag::command, 0, {});
  desktop.scheduler().runUntilIdle();
  const std::size_t userEvents = 1;
  ASSERT_GT(seen.size(), userEvents);
  for (std::size_t i = userEvents; i < seen.size(); ++i)
    EXPECT_EQ(seen[i].provenance, Provenance::ours) << i << " type " << static_cast<int>(seen[i].type);

  DesktopEvent copy = seen.front();
  seen.clear();
  retyper.replay({copy, copy});
  retyper.replay({});
  desktop.scheduler().runUntilIdle();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], copy);
  EXPECT_EQ(seen[1].provenance, Provenance::user);
}

TEST_F(RetyperTest, ChordsAndReplaysQueueBehindJobs) {
  desktop.keyDown(vk::shift);
  desktop.clearLog();
  retyper.run({1, std::nullopt, keys({7}), std::nullopt}, timings(0, 50, 0, 0), layouts,
              [this](bool) { completions.push_back("job done"); });
  retyper.shortcut(vk::c, flag::command, 150, [this] {
    completions.push_back("copy done at " + std::to_string(desktop.scheduler().nowMicroseconds() / 1000) + "ms");
  });
  DesktopEvent key;
  key.keyCode = 4;
  key.physicalKey = 35;
  key.flags = 0;
  retyper.replay({key});
  desktop.scheduler().runUntilIdle();
  EXPECT_EQ(desktop.log(),
            (Lines{"0ms ours release 56", "0ms ours key 51 down", "0ms ours key 51 up", "50ms ours key 7 down",
                   "50ms ours key 7 up", "50ms ours restore 56", "50ms ours release 56",
                   "50ms ours key 8 down command", "50ms ours key 8 up command", "50ms ours restore 56",
                   "200ms user repost key 4 down"}));
  EXPECT_EQ(completions, (Lines{"job done", "copy done at 200ms"}));
}

// The user's keys typed during a job's pauses arrive between its events, at their own time. A
// tap that holds them while the job runs and replays them after it puts them behind the word.
TEST_F(RetyperTest, KeysTypedDuringAJobInterleaveInVirtualTime) {
  desktop.type("ghbdtn");
  bool inFlight = false;
  std::vector<DesktopEvent> held;
  ASSERT_TRUE(desktop.eventTap().start([&](const DesktopEvent& event) {
    if (!inFlight || event.provenance != Provenance::user || event.type != DesktopEvent::Type::keyDown)
      return TapVerdict::pass;
    held.push_back(event);
    return TapVerdict::swallow;
  }));
  inFlight = true;
  retyper.run({6, std::nullopt, ghbdtnSpace, "ru"}, Timings::defaults(), layouts, [&](bool) {
    inFlight = false;
    retyper.replay(std::exchange(held, {}));
  });
  desktop.advance(0.1); // within the pause after the switch
  desktop.type("z", 0);
  EXPECT_EQ(desktop.field().text(), "ghbdtn");
  desktop.advance(0.1); // 200 ms: erased, waiting to type
  EXPECT_EQ(desktop.field().text(), "");
  desktop.type("x", 0);
  desktop.scheduler().runUntilIdle();
  EXPECT_EQ(desktop.field().text(), "привет яч");
  EXPECT_FALSE(inFlight);
}

} // namespace

namespace {

TEST_F(RetyperTest, AnAbandonedJobEndsBeforeItErases) {
  // Abandoned during the retry pause: the next step ends the job, nothing erased or typed.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  desktop.ignoreSelections(1);
  desktop.mainLoop().postAfter(0.010, [flag] { *flag = true; });
  EXPECT_EQ(run({1, std::nullopt, keys({5}), "ru"}, Timings::defaults(), flag),
            (Lines{"0ms select ru (ignored)", "25ms done false"}));

  // Once erasing has begun the job goes to its end.
  desktop.setGroup(0);
  auto late = std::make_shared<std::atomic<bool>>(false);
  desktop.mainLoop().postAfter(0.250, [late] { *late = true; });
  EXPECT_EQ(run({1, std::nullopt, keys({5}), "ru"}, Timings::defaults(), late), (Lines{"0ms select ru", "175ms ours key 51 down", "175ms ours key 51 up",
                              "275ms ours key 5 down", "275ms ours key 5 up", "275ms done true"}));
}

} // namespace
