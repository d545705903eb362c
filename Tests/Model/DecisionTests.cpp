#include "Model/Decision.h"

#include <gtest/gtest.h>

using namespace zarn;

namespace {
Decision sample(Decision::Action action, std::string source = "ngram") {
  return Decision{action, "ghbdtn", "привет", 1, 9, false, true, std::move(source)};
}
} // namespace

TEST(Decision, ShouldSwitchFollowsTheAction) {
  EXPECT_FALSE(sample(Decision::Action::keep).shouldSwitch());
  EXPECT_TRUE(sample(Decision::Action::switchLayout).shouldSwitch());
}

TEST(Decision, EqualityCoversEveryField) {
  const Decision base = sample(Decision::Action::switchLayout);
  EXPECT_EQ(base, sample(Decision::Action::switchLayout));
  EXPECT_NE(base, sample(Decision::Action::switchLayout, "open")); // only the source differs
  EXPECT_NE(base, sample(Decision::Action::keep));
  Decision other = base;
  other.convertedKnown = false;
  EXPECT_NE(base, other);
  other = base;
  other.typedScore = 2;
  EXPECT_NE(base, other);
}

TEST(TypingContext, DefaultsToNoneAndComparesByPrevious) {
  TypingContext context;
  EXPECT_EQ(context.previous, std::nullopt);
  EXPECT_EQ(context, TypingContext(std::nullopt));
  EXPECT_EQ(TypingContext(LayoutMap::Script::cyrillic), TypingContext(LayoutMap::Script::cyrillic));
  EXPECT_NE(TypingContext(LayoutMap::Script::cyrillic), TypingContext(LayoutMap::Script::latin));
  EXPECT_NE(TypingContext(LayoutMap::Script::neutral), context); // neutral is a value, not none
  context.previous = LayoutMap::Script::latin;
  EXPECT_EQ(context, TypingContext(LayoutMap::Script::latin));
}
