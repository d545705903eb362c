#include "Feedback/FeedbackLearner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace zarn;

namespace {
using Kind = FeedbackEvent::Kind;
using Expected = FeedbackEvent::Expected;

std::vector<FeedbackEvent> events(const std::vector<Kind>& kinds) {
  std::vector<FeedbackEvent> result;
  double date = 1'700'000'000;
  for (Kind kind : kinds) result.push_back(FeedbackEvent::make(kind, "ghbdtn", "com.apple.textedit", date++));
  return result;
}
} // namespace

TEST(FeedbackLearner, RuleTable) {
  const Kind undo = Kind::undoAutoswitch, backspace = Kind::backspaceAfterAutoswitch,
             manual = Kind::manualSwitch;
  struct Case {
    std::vector<Kind> kinds;
    std::optional<Expected> rule;
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{undo}, Expected::keep},
      {{backspace}, std::nullopt},
      {{backspace, backspace}, Expected::keep},
      {{manual}, std::nullopt},
      {{manual, manual}, Expected::switch_},
      {{manual, undo, manual}, Expected::switch_},
      {{manual, manual, undo}, Expected::keep},
      {{backspace, manual}, std::nullopt}, // kinds count separately
      {{manual, manual, manual}, Expected::switch_},
      {{manual, manual, backspace, backspace}, Expected::keep},
      {{undo, manual, manual, undo}, Expected::keep}, // every later event of a kind past its threshold counts
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(FeedbackLearner::rule(events(cases[i].kinds)), cases[i].rule) << "case " << i;
}

TEST(FeedbackLearner, RuleTakesTheEventsExpectedOutcome) {
  // Journal rows read back carry their own outcome; the learner does not rederive it.
  std::vector<FeedbackEvent> rows = {
      FeedbackEvent(1, "ghbdtn", "привет", "", Kind::undoAutoswitch, Expected::switch_)};
  EXPECT_EQ(FeedbackLearner::rule(rows), Expected::switch_);
}

TEST(FeedbackLearner, Thresholds) {
  EXPECT_EQ(FeedbackLearner::threshold(Kind::undoAutoswitch), 1);
  EXPECT_EQ(FeedbackLearner::threshold(Kind::backspaceAfterAutoswitch), 2);
  EXPECT_EQ(FeedbackLearner::threshold(Kind::manualSwitch), 2);
}

TEST(FeedbackEvent, RecordedEventConvertsTheWordAndSetsTheOutcome) {
  FeedbackEvent manual = FeedbackEvent::make(Kind::manualSwitch, "ghbdtn", "com.apple.notes", 12.5);
  EXPECT_EQ(manual, FeedbackEvent(12.5, "ghbdtn", "привет", "com.apple.notes", Kind::manualSwitch,
                                  Expected::switch_));
  FeedbackEvent undo = FeedbackEvent::make(Kind::undoAutoswitch, "руддщ", "", 0);
  EXPECT_EQ(undo.converted, "hello");
  EXPECT_EQ(undo.expected, Expected::keep);
  EXPECT_EQ(FeedbackEvent::make(Kind::backspaceAfterAutoswitch, "руддщ", "", 0).expected, Expected::keep);
}

TEST(FeedbackEvent, RawValues) {
  for (Kind kind : {Kind::undoAutoswitch, Kind::backspaceAfterAutoswitch, Kind::manualSwitch})
    EXPECT_EQ(FeedbackEvent::kindFromRawValue(FeedbackEvent::rawValue(kind)), kind);
  EXPECT_EQ(FeedbackEvent::rawValue(Kind::undoAutoswitch), "undo_auto");
  EXPECT_EQ(FeedbackEvent::rawValue(Kind::backspaceAfterAutoswitch), "backspace_after_auto");
  EXPECT_EQ(FeedbackEvent::rawValue(Kind::manualSwitch), "manual_switch");
  EXPECT_EQ(FeedbackEvent::rawValue(Expected::keep), "keep");
  EXPECT_EQ(FeedbackEvent::rawValue(Expected::switch_), "switch");
  EXPECT_EQ(FeedbackEvent::kindFromRawValue("Undo_Auto"), std::nullopt);
  EXPECT_EQ(FeedbackEvent::expectedFromRawValue("switch"), Expected::switch_);
  EXPECT_EQ(FeedbackEvent::expectedFromRawValue("Keep"), std::nullopt);
}
