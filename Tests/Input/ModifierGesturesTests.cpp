#include "Input/ModifierGestures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace zarn;

namespace {

using Key = ModifierKey;

// One event of a scenario at a time of the fake clock (plain seconds) and what it must return.
struct Step {
  enum class Op { down, up, other, tick } op;
  Key key = Key::leftShift;
  double time = 0;
  std::vector<GestureAction> expected = {};
};

Step down(Key key, double time) { return {Step::Op::down, key, time}; }
Step up(Key key, double time, std::vector<GestureAction> expected = {}) {
  return {Step::Op::up, key, time, std::move(expected)};
}
Step other(double time) { return {Step::Op::other, Key::leftShift, time}; }
Step tick(double time, std::vector<GestureAction> expected = {}) {
  return {Step::Op::tick, Key::leftShift, time, std::move(expected)};
}

const GestureAction kSingleLeft = GestureAction::singleShift(true);
const GestureAction kSingleRight = GestureAction::singleShift(false);
const GestureAction kDouble = GestureAction::doubleShift();
const GestureAction kBoth = GestureAction::bothShifts();
const GestureAction kOption = GestureAction::optionTap();

struct Scenario {
  std::string name;
  std::vector<Step> steps;
  std::optional<double> deadlineAfter; // pendingDeadline once all steps ran
};

std::string describe(const std::vector<GestureAction>& actions) {
  std::string text = "[";
  for (const GestureAction& action : actions) {
    text += std::to_string(static_cast<int>(action.kind));
    text += action.left ? "L " : " ";
  }
  return text + "]";
}

// The application's limits: 0.4 s between taps, 0.5 s for one tap.
void run(const std::vector<Scenario>& scenarios) {
  for (const Scenario& scenario : scenarios) {
    ModifierGestures gestures(0.4, 0.5);
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
      const Step& step = scenario.steps[i];
      std::vector<GestureAction> got;
      switch (step.op) {
      case Step::Op::down: got = gestures.modifier(step.key, true, step.time); break;
      case Step::Op::up: got = gestures.modifier(step.key, false, step.time); break;
      case Step::Op::other: gestures.otherKey(step.time); break;
      case Step::Op::tick: got = gestures.tick(step.time); break;
      }
      EXPECT_EQ(got, step.expected) << scenario.name << ", step " << i << ": got " << describe(got);
    }
    EXPECT_EQ(gestures.pendingDeadline(), scenario.deadlineAfter) << scenario.name;
  }
}

} // namespace

TEST(ModifierGestures, SingleShiftTapIsReportedByTickAfterTheInterval) {
  run({
      {"left tap pends until its deadline", {down(Key::leftShift, 0.0), up(Key::leftShift, 0.1)}, 0.5},
      {"tick just before the deadline",
       {down(Key::leftShift, 0.0), up(Key::leftShift, 0.1), tick(0.49)},
       0.5},
      {"tick at the deadline (0.1 + 0.4 is exactly 0.5)",
       {down(Key::leftShift, 0.0), up(Key::leftShift, 0.1), tick(0.49), tick(0.5, {kSingleLeft})},
       std::nullopt},
      {"right tap reports the right side",
       {down(Key::rightShift, 1.0), up(Key::rightShift, 1.25), tick(2.0, {kSingleRight}), tick(3.0)},
       std::nullopt},
      {"tick without a pending tap", {tick(5.0)}, std::nullopt},
      {"a press of exactly the tap limit is a tap",
       {down(Key::leftShift, 0.0), up(Key::leftShift, 0.5)},
       0.9},
  });
}

TEST(ModifierGestures, DoubleShiftIsReportedOnTheSecondRelease) {
  run({
      {"left then right",
       {down(Key::leftShift, 0.0), up(Key::leftShift, 0.1), down(Key::rightShift, 0.3),
        up(Key::rightShift, 0.4, {kDouble})},
       std::nullopt},
      {"right then right",
       {down(Key::rightShift, 0.0), up(Key::rightShift, 0.1), down(Key::rightShift, 0.2),
        up(Key::rightShift, 0.3, {kDouble})},
       std::nullopt},
      {"second release exactly one interval later (0.5 - 0.1 is exactly 0.4)",
       {down(Key::leftShift, 0.0), up(Key::leftShift, 0.1), down(Key::leftShift, 0.45),
        up(Key::leftShift, 0.5, {kDouble})},
       std::nullopt},
      {"0.6 - 0.2 rounds below 0.4: still a double tap",
       {down(Key::leftShift, 0.1), up(Key::leftShift, 0.2), down(Key::leftShift, 0.55), tick(0.6),
        up(Key::leftShift, 0.6, {kDouble})},
       std::nullopt},
      {"a third tap starts afresh",
       {down(Key::leftShift, 0.0), up(Key::leftShift, 0.1), down(Key::leftShift, 0.2),
        up(Key::leftShift, 0.3, {kDouble}), down(Key::leftShift, 0.35), up(Key::leftShift, 0.4)},
       0.8},
  });
}

TEST(ModifierGestures, LateSecondTapReportsTheFirstAsSingleAndPends) {
  run({
      {"released 0.1 and 0.6",
       {down(Key::leftShift, 0.0), up(Key::leftShift, 0.1), down(Key::rightShift, 0.55),
        up(Key::rightShift, 0.6, {kSingleLeft})},
       1.0},
      {"the second tap then expires on its own",
       {down(Key::leftShift, 0.0), up(Key::leftShift, 0.1), down(Key::rightShift, 0.55),
        up(Key::rightShift, 0.6, {kSingleLeft}), tick(1.0, {kSingleRight})},
       std::nullopt},
  });
}

TEST(ModifierGestures, HeldModifierIsNoTapAndDropsThePendingTap) {
  run({
      {"shift held 0.0 to 0.6", {down(Key::leftShift, 0.0), up(Key::leftShift, 0.6)}, std::nullopt},
      {"held after a pending tap",
       {down(Key::leftShift, 0.0), up(Key::leftShift, 0.1), down(Key::rightShift, 0.2),
        up(Key::rightShift, 0.8), tick(2.0)},
       std::nullopt},
      {"option held too long", {down(Key::option, 0.0), up(Key::option, 0.75)}, std::nullopt},
  });
}

TEST(ModifierGestures, BothShiftsTogether) {
  run({
      {"left and right, no duration limit",
       {down(Key::leftShift, 0.0), down(Key::rightShift, 0.05), up(Key::leftShift, 1.0),
        up(Key::rightShift, 2.0, {kBoth})},
       std::nullopt},
      {"released in the other order",
       {down(Key::rightShift, 0.0), down(Key::leftShift, 0.1), up(Key::rightShift, 0.2),
        up(Key::leftShift, 0.3, {kBoth})},
       std::nullopt},
      {"drops a pending tap",
       {down(Key::leftShift, 0.0), up(Key::leftShift, 0.1), down(Key::leftShift, 0.2),
        down(Key::rightShift, 0.25), up(Key::leftShift, 0.3), up(Key::rightShift, 0.35, {kBoth}), tick(1.0)},
       std::nullopt},
      {"left shift and option",
       {down(Key::leftShift, 0.0), down(Key::option, 0.05), up(Key::option, 0.1), up(Key::leftShift, 0.15)},
       std::nullopt},
      {"three keys",
       {down(Key::leftShift, 0.0), down(Key::rightShift, 0.05), down(Key::option, 0.1), up(Key::option, 0.15),
        up(Key::rightShift, 0.2), up(Key::leftShift, 0.25)},
       std::nullopt},
      {"a letter between",
       {down(Key::leftShift, 0.0), down(Key::rightShift, 0.05), other(0.1), up(Key::leftShift, 0.15),
        up(Key::rightShift, 0.2)},
       std::nullopt},
      {"right shift tapped twice while the left is held",
       {down(Key::leftShift, 0.0), down(Key::rightShift, 0.05), up(Key::rightShift, 0.1),
        down(Key::rightShift, 0.12), up(Key::rightShift, 0.14), up(Key::leftShift, 0.2, {kBoth})},
       std::nullopt},
  });
}

TEST(ModifierGestures, OtherKeysInterruptAndDropPendingTaps) {
  run({
      {"shift down, letter, shift up",
       {down(Key::leftShift, 0.0), other(0.05), up(Key::leftShift, 0.1)},
       std::nullopt},
      {"a letter after a tap drops it",
       {down(Key::leftShift, 0.0), up(Key::leftShift, 0.1), other(0.2), tick(1.0)},
       std::nullopt},
      {"a letter after a tap: no double follows",
       {down(Key::leftShift, 0.0), up(Key::leftShift, 0.1), other(0.2), down(Key::leftShift, 0.25),
        up(Key::leftShift, 0.3)},
       0.7},
      {"a new press starts uninterrupted",
       {down(Key::option, 0.0), other(0.05), up(Key::option, 0.1), down(Key::option, 0.2),
        up(Key::option, 0.3, {kOption})},
       std::nullopt},
  });
}

TEST(ModifierGestures, OptionTap) {
  run({
      {"down 0.0, up 0.2", {down(Key::option, 0.0), up(Key::option, 0.2, {kOption})}, std::nullopt},
      {"drops a pending shift tap",
       {down(Key::leftShift, 0.0), up(Key::leftShift, 0.1), down(Key::option, 0.15),
        up(Key::option, 0.2, {kOption}), tick(1.0)},
       std::nullopt},
      {"option tap of exactly the limit",
       {down(Key::option, 1.0), up(Key::option, 1.5, {kOption})},
       std::nullopt},
  });
}

TEST(ModifierGestures, RepeatedAndStrayReportsChangeNothing) {
  run({
      {"second down report keeps the press start",
       {down(Key::leftShift, 0.0), down(Key::leftShift, 0.3), up(Key::leftShift, 0.6)},
       std::nullopt},
      {"second down report is no chord",
       {down(Key::option, 0.0), down(Key::option, 0.1), up(Key::option, 0.2, {kOption})},
       std::nullopt},
      {"up for a key not held", {up(Key::rightShift, 0.0), up(Key::option, 0.1)}, std::nullopt},
      {"stray up keeps a pending tap",
       {down(Key::leftShift, 0.0), up(Key::leftShift, 0.1), up(Key::leftShift, 0.2), up(Key::option, 0.25)},
       0.5},
  });
}

TEST(ModifierGestures, LimitsAreReadableAndWritable) {
  ModifierGestures gestures(0.4, 0.5);
  EXPECT_EQ(gestures.doubleInterval, 0.4);
  EXPECT_EQ(gestures.maxTapDuration, 0.5);
  gestures.doubleInterval = 1.0;
  gestures.maxTapDuration = 0.25;
  gestures.modifier(ModifierKey::leftShift, true, 0.0);
  EXPECT_TRUE(gestures.modifier(ModifierKey::leftShift, false, 0.5).empty()); // now too long
  EXPECT_EQ(gestures.pendingDeadline(), std::nullopt);
  gestures.modifier(ModifierKey::leftShift, true, 1.0);
  gestures.modifier(ModifierKey::leftShift, false, 1.25);
  EXPECT_EQ(gestures.pendingDeadline(), 2.25);
}
