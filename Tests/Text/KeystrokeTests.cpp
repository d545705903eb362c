#include "Text/Keystroke.h"

#include <gtest/gtest.h>

#include <vector>

using zarn::Keystroke;

TEST(Keystroke, EqualWhenAllFieldsAreEqualUnderCanonicalEquivalence) {
  struct Case {
    Keystroke a;
    Keystroke b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {{6, false, "ё"}, {6, false, "ё"}, true},
      {{6, false, "ё"}, {6, false, "е\u0308"}, true}, // composed and decomposed
      {{6, true, "Ё"}, {6, true, "Е\u0308"}, true},
      {{6, false, "é"}, {6, false, "e\u0301"}, true},
      {{6, false, "ё"}, {6, false, "е"}, false},
      {{6, false, "ё"}, {7, false, "ё"}, false}, // key code
      {{6, false, "ё"}, {6, true, "ё"}, false},  // shift
      {{0, false, ""}, {0, false, ""}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.character << " / " << c.b.character;
    EXPECT_EQ(c.b == c.a, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}
