#include "Text/WordBuffer.h"

#include "Support/TypedField.h"
#include "Text/LayoutMap.h"
#include "Text/Unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(WordBuffer, ADroppedTokenLastsUntilItsBoundaryOrUntilItIsErased) {
  struct Case {
    const char* keys;
    bool dropped;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"max_len", true, "the piece after the drop"},
      {"_private", true, "a token that begins with the character"},
      {"a1b2c", true, "several drops"},
      {"max_len ", false, "the boundary ends it"},
      {"max_len x", false, "the next word"},
      {"max_⌫", true, "\"max\" still stands"},
      {"max_⌫⌫⌫⌫", false, "all of it erased"},
      {"max_⌫⌫⌫⌫⌫", false, "and more"},
      {"ab _⌫", false, "only the character was the token"},
      {"max_len ⌫", true, "the boundary erased: the token goes on"},
      {"max_len  ⌫", false, "one of two boundary keys erased"},
      {"max_len  ⌫⌫", true, "both"},
      {"max_len x⌫⌫", true, "the next word and the boundary erased"},
      {"ab ⌫_⌫", true, "\"ab\" and \"_\" were one token"},
      {"ab ⌫_⌫⌫⌫", false, "all of \"ab_\" erased"},
  };
  for (const Case& c : cases) {
    TypedField field;
    field.type(c.keys);
    EXPECT_EQ(field.buffer.inDroppedToken(), c.dropped) << c.keys << ": " << c.why;
  }

  // A commit without a boundary (a fix by gesture) keeps the token; a reset ends it.
  WordBuffer b;
  b.append(key("a"));
  b.drop();
  b.append(key("b"));
  b.commit(std::nullopt);
  EXPECT_TRUE(b.inDroppedToken());
  EXPECT_EQ(b.lastText(), "b");
  b.backspace(); // the last piece goes at once, the token's "a_" stands
  EXPECT_TRUE(b.lastWord.empty());
  EXPECT_EQ(b.droppedToken, 2u);
  b.reset();
  EXPECT_FALSE(b.inDroppedToken());
}

TEST(WordBuffer, NoPieceOfATokenWithADropIsEverUndropped) {
  // Whatever is typed and erased: while the token on screen holds "_" or a digit, the buffer is in
  // a dropped token; once no token stands, it is not. The buffer answers for the token being typed
  // and, outside a dropped token, for the word before it and the boundary keys between; Backspace
  // goes no further back here.
  const std::vector<std::string> keys = {"a", "b", ".", "_", "1", " ", "!", "⌫", "⌫", "⌫"};
  std::mt19937 random(25);
  for (int run = 0; run < 1000; ++run) {
    TypedField field;
    std::string typed;
    std::size_t floor = 0;
    for (int step = 0; step < 40; ++step) {
      const std::string& k = keys[random() % keys.size()];
      const std::vector<std::string>& screen = field.characters();
      if (k == "⌫" && screen.size() <= floor) continue;
      typed += k;
      field.type(k);
      std::size_t start = screen.size(); // of the token being typed
      while (start > 0 && TypedField::inToken(screen[start - 1])) --start;
      if (k != "⌫") {
        std::size_t previous = start;
        while (previous > 0 && !TypedField::inToken(screen[previous - 1])) --previous;
        while (previous > 0 && TypedField::inToken(screen[previous - 1])) --previous;
        floor = std::max(floor, field.buffer.inDroppedToken() ? start : previous);
      }
      bool hasDrop = false;
      for (std::size_t i = std::max(start, floor); i < screen.size(); ++i)
        hasDrop |= TypedField::drops(screen[i]);
      if (hasDrop) {
        ASSERT_TRUE(field.buffer.inDroppedToken()) << typed;
      }
      if (start == screen.size()) {
        ASSERT_FALSE(field.buffer.inDroppedToken()) << typed;
      }
    }
  }
}
