#include "Text/Unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zarn::unicode;

TEST(Unicode, CharactersFollowExtendedGraphemeClusters) {
  struct Case {
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"ghbdtn", {"g", "h", "b", "d", "t", "n"}},
      {"привет", {"п", "р", "и", "в", "е", "т"}},
      {"е\u0308ж", {"е\u0308", "ж"}},                           // combining diaeresis stays with its base
      {"a\r\nb", {"a", "\r\n", "b"}},                           // CR LF is one character
      {"\U0001F1F7\U0001F1FA!", {"\U0001F1F7\U0001F1FA", "!"}}, // flag: two regional indicators
      {"й\u0483x", {"й\u0483", "x"}},                           // Cyrillic combining titlo
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (std::string_view ch : characters(c.text)) got.emplace_back(ch);
    EXPECT_EQ(got, c.expected) << c.text;
    EXPECT_EQ(characterCount(c.text), c.expected.size()) << c.text;
  }
}

TEST(Unicode, NormalisationAndCanonicalEquivalence) {
  EXPECT_EQ(nfc("е\u0308"), "ё");
  EXPECT_EQ(nfc("e\u0301"), "é");
  EXPECT_TRUE(canonicallyEqual("е\u0308", "ё"));
  EXPECT_FALSE(canonicallyEqual("е", "ё"));
  // The fast path's claim: every scalar of the Cyrillic block is NFC-stable.
  for (char32_t c = 0x0400; c <= 0x04FF; ++c) {
    std::string s;
    appendScalar(s, c);
    std::string pair = "а" + s + s;
    EXPECT_TRUE(isTriviallyNFC(pair));
    EXPECT_EQ(nfc(std::string("x\u0301") + pair).substr(3), pair) << std::hex << unsigned(c);
  }
}

TEST(Unicode, CasingUsesRootLocale) {
  EXPECT_EQ(lower("ПРИВЕТ Ёж"), "привет ёж");
  EXPECT_EQ(upper("ёж"), "ЁЖ");
  EXPECT_EQ(lower("I"), "i");   // never Turkish dotless i
  EXPECT_EQ(upper("ß"), "SS");  // full mapping
  EXPECT_EQ(lower("ӀӁ"), "ӏӂ"); // Cyrillic outside the fast range goes through ICU
}

TEST(Unicode, Properties) {
  EXPECT_TRUE(isAlphabeticCharacter("ж"));
  EXPECT_TRUE(isAlphabeticCharacter("é"));
  EXPECT_FALSE(isAlphabeticCharacter("1"));
  EXPECT_TRUE(isNumberCharacter("7"));
  EXPECT_TRUE(isNumberCharacter("½"));
  EXPECT_TRUE(isPunctuationCharacter(":"));
  EXPECT_FALSE(isPunctuationCharacter("+")); // a math symbol, not punctuation
  EXPECT_TRUE(isUppercaseCharacter("Ё"));
  EXPECT_TRUE(isLowercaseCharacter("ё"));
  EXPECT_TRUE(isUppercaseCharacter("Е\u0308"));
  EXPECT_FALSE(isUppercaseCharacter("1"));
  EXPECT_FALSE(isLowercaseCharacter("1"));
  // White_Space: spaces, tab and line breaks of every kind; not the zero-width space.
  for (char32_t c : {U' ', U'\t', U'\n', U'\r', U'\v', U'\f', U'\u0085', U'\u00A0', U'\u2003', U'\u2028', U'\u3000'})
    EXPECT_TRUE(isWhitespace(c)) << static_cast<std::uint32_t>(c);
  for (char32_t c : {U'a', U'\0', U'\u001B', U'\u007F', U'\u200B', U'ж'})
    EXPECT_FALSE(isWhitespace(c)) << static_cast<std::uint32_t>(c);
}

TEST(Unicode, Utf8ValidationAndRepair) {
  EXPECT_TRUE(isValidUtf8("привет"));
  EXPECT_TRUE(isValidUtf8("\xEF\xBF\xBD"));
  for (const char* bad : {"\xFF", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"})
    EXPECT_FALSE(isValidUtf8(bad)) << bad;
  EXPECT_EQ(repairUtf8("a\xFF"
                       "b"),
            "a\uFFFD"
            "b");
  EXPECT_EQ(repairUtf8("\xE2\x82"
                       "x"),
            "\uFFFD"
            "x");
  EXPECT_EQ(utf16Length("a\U0001F600я"), 4u);
}

TEST(Unicode, FastLowerCasingAgreesWithIcu) {
  std::string text;
  for (char32_t c = 0x20; c < 0x7F; ++c) appendScalar(text, c);
  for (char32_t c = 0x0400; c <= 0x045F; ++c) appendScalar(text, c);
  std::string out(text.size(), '\0');
  ASSERT_TRUE(lowerFast(text, out.data()));
  EXPECT_EQ(out + "ӂ", lower(text + "Ӂ")); // "Ӂ" sends lower() to ICU
  for (const char* slow : {"Ӂ", "É", "е\u0308", "\xFF", "\xD0"}) {
    std::string buffer(8, '\0');
    EXPECT_FALSE(lowerFast(slow, buffer.data())) << slow;
  }
}
