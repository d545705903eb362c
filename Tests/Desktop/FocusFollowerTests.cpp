// Following the accessible focus when focus events are lost or late: secure input must find a
// password field whatever the events said, and cost nothing per key while nothing changes.
#include <gtest/gtest.h>

#include "Platform/Desktop/FocusFollower.h"
#include "Support/FakeClock.h"

#include <map>
#include <string>

namespace {

using platform::desktop::FocusFollower;

// A desktop of named objects; only `focus` has the focus. Counts every round trip.
struct Desktop {
  explicit Desktop(const testing_support::FakeClock& clock) : clock(&clock) {}

  std::string focus;           // "" when nothing accessible has the focus
  std::string searchable = ""; // what a search finds, when it lags behind `focus`
  bool lagging = false;
  std::map<std::string, bool> passwords{{"entry", false}, {"password", true}, {"other", false}};
  int searches = 0, checks = 0;
  double slowSearch = 0; // seconds a search takes
  const testing_support::FakeClock* clock;

  FocusFollower<std::string>::Queries queries() {
    return {[this]() -> std::optional<std::string> {
              ++searches;
              clock->advance(slowSearch);
              const std::string& found = lagging ? searchable : focus;
              if (found.empty()) return std::nullopt;
              return found;
            },
            [this](const std::string& object) {
              ++checks;
              return object == (lagging ? searchable : focus);
            },
            [this](const std::string& object) { return passwords.at(object); }};
  }
};

class FocusFollowerTest : public ::testing::Test {
protected:
  testing_support::FakeClock clock_{0, 100};
  Desktop desktop_{clock_};
  FocusFollower<std::string> follower_{clock_, desktop_.queries()};

  std::optional<std::string> password() { return follower_.passwordField(); }
  // Questions at every key for `seconds` (a key each 10 ms): whether any found a password field.
  bool typing(double seconds) {
    bool found = false;
    for (double t = 0; t < seconds; t += 0.01) {
      found |= password().has_value();
      clock_.advance(0.01);
    }
    return found;
  }
};

TEST_F(FocusFollowerTest, APasswordWindowWhoseFocusEventIsLostIsFoundAtTheNextKey) {
  desktop_.focus = "entry";
  follower_.focusEvent("entry", true);
  EXPECT_EQ(password(), std::nullopt);
  clock_.advance(5);
  EXPECT_EQ(password(), std::nullopt);

  // The password window takes the focus: the entry says it lost it, the new window says nothing.
  desktop_.focus = "password";
  follower_.focusEvent("entry", false);
  EXPECT_EQ(password(), "password");
  EXPECT_EQ(follower_.passwordField(), "password");

  // Its window closes without an event: secure input ends at the next question.
  desktop_.focus = "entry";
  EXPECT_EQ(password(), std::nullopt);
  EXPECT_EQ(follower_.focused(), "entry");
}

TEST_F(FocusFollowerTest, NoEventAtAllIsMadeUpForByTheWindowNoticeAndThenByTheSteadyCheck) {
  desktop_.focus = "entry";
  follower_.focusEvent("entry", true);
  clock_.advance(5);
  EXPECT_EQ(password(), std::nullopt);

  // Neither application says anything; the window in front changed.
  desktop_.focus = "password";
  follower_.windowChanged();
  EXPECT_EQ(password(), "password");

  // Within one window (no notice, no event): found within the steady interval.
  desktop_.focus = "entry";
  follower_.focusEvent("entry", true);
  clock_.advance(5);
  EXPECT_EQ(password(), std::nullopt);
  desktop_.focus = "password";
  EXPECT_TRUE(typing(FocusFollower<std::string>::kSteadyInterval + 0.02));
}

TEST_F(FocusFollowerTest, ASearchThatStillSeesTheOldWindowIsCheckedAgainSoon) {
  desktop_.focus = "entry";
  follower_.focusEvent("entry", true);
  clock_.advance(5);
  // Accessibility lags behind the window system: the old entry still looks focused.
  desktop_.lagging = true;
  desktop_.searchable = "entry";
  desktop_.focus = "password";
  follower_.windowChanged();
  EXPECT_EQ(password(), std::nullopt);
  clock_.advance(0.3);
  desktop_.searchable = "password";
  clock_.advance(FocusFollower<std::string>::kFreshInterval);
  EXPECT_EQ(password(), "password");
}

TEST_F(FocusFollowerTest, NothingFollowedAtStartIsLookedForAtTheFirstQuestion) {
  desktop_.focus = "password";
  EXPECT_EQ(password(), "password");
  EXPECT_EQ(desktop_.searches, 1);
}

TEST_F(FocusFollowerTest, AStableFocusCostsOneCheckEachSteadyInterval) {
  desktop_.focus = "entry";
  follower_.focusEvent("entry", true);
  clock_.advance(5);
  password();
  const int before = desktop_.checks + desktop_.searches;
  // Ten seconds of typing, a key each 10 ms.
  EXPECT_FALSE(typing(10));
  EXPECT_LE(desktop_.checks + desktop_.searches - before,
            10 / FocusFollower<std::string>::kSteadyInterval + 1);
  EXPECT_EQ(desktop_.searches, 0);

  // A window without accessibility (an Xlib program): searched closely for two seconds, then
  // at the steady pace.
  desktop_.focus = "";
  follower_.focusEvent("entry", false);
  desktop_.searches = 0;
  EXPECT_FALSE(typing(FocusFollower<std::string>::kFreshSeconds));
  EXPECT_LE(desktop_.searches,
            FocusFollower<std::string>::kFreshSeconds / FocusFollower<std::string>::kFreshInterval + 1);
  desktop_.searches = 0;
  EXPECT_FALSE(typing(10));
  EXPECT_LE(desktop_.searches, 10 / FocusFollower<std::string>::kSteadyInterval + 1);
}

TEST_F(FocusFollowerTest, AnApplicationSlowToAnswerDoesNotHoldUpEveryKey) {
  // Nothing accessible has the focus, and every search waits 0.25 s for a hung application.
  desktop_.slowSearch = 0.25;
  follower_.focusEvent("entry", false);
  const double start = clock_.uptime();
  int keys = 0;
  while (clock_.uptime() - start < 5) {
    EXPECT_EQ(password(), std::nullopt);
    clock_.advance(0.01);
    ++keys;
  }
  // At most a fifth of the time goes to looking.
  EXPECT_LE(desktop_.searches * desktop_.slowSearch, 5 / 5.0 + desktop_.slowSearch);
  EXPECT_GT(keys, 300);
  // A new window is still looked at at once.
  const int before = desktop_.searches;
  desktop_.focus = "password";
  desktop_.slowSearch = 0;
  follower_.windowChanged();
  EXPECT_EQ(password(), "password");
  EXPECT_EQ(desktop_.searches, before + 1);
}

TEST_F(FocusFollowerTest, LateEventsOfAnObjectNotFollowedChangeNothing) {
  desktop_.focus = "password";
  follower_.focusEvent("password", true);
  EXPECT_EQ(password(), "password");
  // The entry's loss arrives after the password field's gain.
  follower_.focusEvent("entry", false);
  EXPECT_EQ(password(), "password");
  // The role is asked once per followed object, the focus at every question.
  desktop_.passwords["password"] = false;
  EXPECT_EQ(password(), "password");
}

} // namespace
