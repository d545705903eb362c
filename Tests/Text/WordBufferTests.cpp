#include "Text/WordBuffer.h"

#include "Support/TypedField.h"
#include "Text/LayoutMap.h"
#include "Text/Unicode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace zarn;
using testing_support::joined;
using testing_support::key;
using testing_support::TypedField;

TEST(WordBuffer, WordCharacters) {
  for (const char* c : {"ж", "Ё", "é", "ß", "`",  "a", "[", "]", ";",       "'", ",",
                        ".", "{", "}", ":", "\"", "<", ">", "~", "е\u0308", "漢"})
    EXPECT_TRUE(WordBuffer::isWordCharacter(c)) << c;
  for (const char* c : {"1", " ", "-", "@", "_", "/", "!", "?", "", "\t", "\u0308", "№"})
    EXPECT_FALSE(WordBuffer::isWordCharacter(c)) << c;
}

TEST(WordBuffer, BackspaceUndoesOneKeyThenTheLastWord) {
  WordBuffer fresh;
  fresh.backspace();
  EXPECT_TRUE(fresh.isEmpty());
  EXPECT_TRUE(fresh.lastWord.empty() && fresh.trailing.empty());

  WordBuffer b;
  b.append(key("a"));
  b.append(key("b"));
  b.commit(key(" "));
  b.backspace();
  EXPECT_TRUE(b.trailing.empty());
  EXPECT_EQ(b.lastText(), "ab");
  b.backspace();
  EXPECT_TRUE(b.lastWord.empty());
}

TEST(WordBuffer, BoundaryKeysCollectUntilTheNextWordIsCommitted) {
  WordBuffer b;
  b.append(key("a"));
  b.append(key("b"));
  b.commit(key(" "));
  b.commit(key(" "));
  EXPECT_EQ(b.lastText(), "ab");
  EXPECT_EQ(joined(b.trailing), "  ");
  // Beginning a new word leaves the boundary keys: they are still on screen after "ab".
  b.append(key("c"));
  EXPECT_EQ(joined(b.trailing), "  ");
  EXPECT_EQ(b.lastText(), "ab");
  EXPECT_EQ(b.text(), "c");
  b.commit(key("\n"));
  EXPECT_EQ(b.lastText(), "c");
  EXPECT_EQ(joined(b.trailing), "\n");
  EXPECT_TRUE(b.isEmpty());

  // A commit without a key and without a word changes nothing.
  WordBuffer before = b;
  b.commit(std::nullopt);
  EXPECT_EQ(b.lastWord, before.lastWord);
  EXPECT_EQ(b.trailing, before.trailing);
  // Without a key but with a word: the word becomes the last word, nothing trails it.
  b.append(key("d"));
  b.commit(std::nullopt);
  EXPECT_EQ(b.lastText(), "d");
  EXPECT_TRUE(b.trailing.empty());
}

TEST(WordBuffer, TextsReplacementAndReset) {
  WordBuffer b;
  EXPECT_EQ(b.lastText(), "");
  b.append(Keystroke(35, true, "П"));
  b.append(Keystroke(40, false, "р"));
  EXPECT_EQ(b.text(), "Пр");
  b.replaceCurrent({key("x")});
  EXPECT_EQ(b.text(), "x");
  b.replaceLast({key("y"), key("z")});
  EXPECT_EQ(b.lastText(), "yz");
  b.replaceCurrent({});
  EXPECT_TRUE(b.isEmpty());
  b.commit(key(" "));
  b.reset();
  EXPECT_TRUE(b.current.empty() && b.lastWord.empty() && b.trailing.empty());
}

TEST(WordBuffer, FixingTheLastWordErasesExactlyWhatWasTyped) {
  struct Case {
    const char* keys;
    const char* afterFix;
  };
  const std::vector<Case> cases = {
      {"hello ab⌫⌫", "руддщ "}, // the new word is gone again: the space after "hello" still trails it
      {"one hello ab⌫⌫", "one руддщ "}, {"one ghbdtn  ", "one привет  "}, {"one ghbdtn ⌫", "one привет"},
      {"one ghbdtn x⌫", "one привет "}, {"ab ghbdtn!\n", "ab привет!\n"}, {"ab c!", "ab с!"},
  };
  for (const Case& c : cases) {
    TypedField field;
    field.type(c.keys);
    field.fixLastWord();
    EXPECT_EQ(field.screen(), c.afterFix) << c.keys;
  }
}

TEST(WordBuffer, BufferAlwaysEndsWhatIsOnScreen) {
  // Whatever is typed and erased, the screen ends with the last word, its boundary keys and the
  // current word, in this order.
  const std::vector<std::string> keys = {"a", "b", "ж", " ", "\n", "!", "⌫", "⌫"};
  std::mt19937 random(11);
  for (int run = 0; run < 200; ++run) {
    TypedField field;
    for (int step = 0; step < 40; ++step) {
      field.type(keys[random() % keys.size()]);
      std::string tail = field.buffer.lastText() + joined(field.buffer.trailing) + field.buffer.text();
      std::string screen = field.screen();
      ASSERT_GE(screen.size(), tail.size());
      ASSERT_EQ(screen.substr(screen.size() - tail.size()), tail) << "run " << run << " step " << step;
    }
  }
}
