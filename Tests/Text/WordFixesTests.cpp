#include "Text/WordFixes.h"

#include <gtest/gtest.h>

using zarn::Keystroke;
using zarn::WordFixes;

TEST(WordFixes, DoubleCapsIndex) {
  struct Case {
    std::string word;
    std::optional<std::size_t> index;
  };
  const std::vector<Case> cases = {
      {"ПРивет", 1},
      {"HEllo", 1},
      {"ПРИвет", std::nullopt},
      {"ПР", std::nullopt},
      {"ПРи", std::nullopt},
      {"ПРив", 1},
      {"ПРивет1", std::nullopt},
      {"Привет", std::nullopt},
      {"ПРИВЕТ", std::nullopt},
      {"", std::nullopt},
      {"HE-llo", std::nullopt},
      {"ЁЖик", 1},
      {"E\u0301Eab", 1}, // a capital of two scalars still counts as a capital
  };
  for (const Case& c : cases) EXPECT_EQ(WordFixes::doubleCapsIndex(c.word), c.index) << c.word;
}

TEST(WordFixes, FixDoubleCapsLowersTheSecondKeystroke) {
  std::vector<Keystroke> typed = {{35, true, "П"}, {4, true, "Р"},   {11, false, "и"},
                                  {2, false, "в"}, {17, false, "е"}, {45, false, "т"}};
  auto fixed = WordFixes::fixDoubleCaps(typed);
  ASSERT_TRUE(fixed);
  ASSERT_EQ(fixed->size(), 6u);
  EXPECT_EQ((*fixed)[1], Keystroke(4, false, "р"));
  for (std::size_t i : {0, 2, 3, 4, 5}) EXPECT_EQ((*fixed)[i], typed[i]);

  typed[1] = {4, false, "р"};
  EXPECT_FALSE(WordFixes::fixDoubleCaps(typed));
  EXPECT_FALSE(WordFixes::fixDoubleCaps({}));
}
