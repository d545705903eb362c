#include "Text/Unicode.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <memory>
#include <stdexcept>

namespace zarn::unicode {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Cyrillic scalars that stand alone as characters: the block minus its combining marks.
bool isFastCyrillic(char32_t c) { return c >= 0x0400 && c <= 0x04FF && !(c >= 0x0483 && c <= 0x0489); }

// Decodes a two-byte sequence at `pos` when it is well formed; 0 otherwise.
char32_t twoByteScalar(std::string_view text, std::size_t pos) {
  if (pos + 1 >= text.size()) return 0;
  auto b0 = static_cast<unsigned char>(text[pos]);
  auto b1 = static_cast<unsigned char>(text[pos + 1]);
  if (b0 < 0xC2 || b0 > 0xDF || !isContinuation(b1)) return 0;
  return (char32_t(b0 & 0x1F) << 6) | (b1 & 0x3F);
}

icu::UnicodeString toUnicodeString(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

const icu::Normalizer2& nfcInstance() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || instance == nullptr) throw std::runtime_error("ICU NFC data unavailable");
  return *instance;
}

struct BreakIteratorDeleter {
  void operator()(UBreakIterator* it) const { ubrk_close(it); }
};

// One character break iterator per thread: ICU iterators are not thread-safe, and opening one per
// call is the expensive part.
UBreakIterator* characterBreakIterator() {
  thread_local std::unique_ptr<UBreakIterator, BreakIteratorDeleter> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU break iterator unavailable");
    return std::unique_ptr<UBreakIterator, BreakIteratorDeleter>(it);
  }();
  return iterator.get();
}

int8_t category(char32_t c) { return static_cast<int8_t>(u_charType(static_cast<UChar32>(c))); }

} // namespace

char32_t decodeScalar(std::string_view text, std::size_t& pos) noexcept {
  auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t length;
  char32_t value;
  char32_t minimum;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, value = b0 & 0x1F, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, value = b0 & 0x0F, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, value = b0 & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  if (pos + length > text.size()) {
    ++pos;
    return kReplacement;
  }
  for (std::size_t i = 1; i < length; ++i) {
    auto b = static_cast<unsigned char>(text[pos + i]);
    if (!isContinuation(b)) {
      ++pos;
      return kReplacement;
    }
    value = (value << 6) | (b & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += length;
  return value;
}

void appendScalar(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::vector<char32_t> scalars(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) out.push_back(decodeScalar(text, pos));
  return out;
}

bool isValidUtf8(std::string_view bytes) noexcept {
  for (std::size_t pos = 0; pos < bytes.size();) {
    auto b0 = static_cast<unsigned char>(bytes[pos]);
    if (b0 < 0x80) {
      ++pos;
      continue;
    }
    std::size_t before = pos;
    char32_t c = decodeScalar(bytes, pos);
    // A well-formed U+FFFD is three bytes; a one-byte advance means the sequence was ill formed.
    if (c == kReplacement && pos - before != 3) return false;
  }
  return true;
}

std::string repairUtf8(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t pos = 0; pos < bytes.size();) {
    auto b0 = static_cast<unsigned char>(bytes[pos]);
    std::size_t before = pos;
    char32_t c = decodeScalar(bytes, pos);
    if (c == kReplacement && pos - before == 1 && b0 >= 0x80) {
      // Maximal subpart: swallow the continuation bytes that a valid lead could have taken.
      std::size_t expected = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 1;
      for (std::size_t i = 1; i < expected && pos < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[pos]);
        if (!isContinuation(b)) break;
        if (i == 1) {
          // Second-byte ranges that make a sequence ill formed from the start.
          if ((b0 == 0xE0 && b < 0xA0) || (b0 == 0xED && b > 0x9F) || (b0 == 0xF0 && b < 0x90) ||
              (b0 == 0xF4 && b > 0x8F) || b0 > 0xF4)
            break;
        }
        ++pos;
      }
    }
    appendScalar(out, c);
  }
  return out;
}

std::size_t utf16Length(std::string_view text) noexcept {
  std::size_t length = 0;
  for (std::size_t pos = 0; pos < text.size();) length += decodeScalar(text, pos) >= 0x10000 ? 2 : 1;
  return length;
}

namespace detail {

bool isFastText(std::string_view text) noexcept {
  for (std::size_t pos = 0; pos < text.size();) {
    auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
      ++pos;
      continue;
    }
    if (!isFastCyrillic(twoByteScalar(text, pos))) return false;
    pos += 2;
  }
  return true;
}

std::size_t fastCharacterLength(std::string_view text, std::size_t pos) noexcept {
  auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') return 2;
  return b0 < 0x80 ? 1 : 2;
}

std::vector<std::size_t> icuCharacterBoundaries(std::string_view text) {
  std::vector<std::size_t> bounds{0};
  if (text.empty()) return bounds;
  // ICU walks UTF-8 in place; the indices it returns are byte offsets into `text`.
  if (!isValidUtf8(text)) {
    // Slices must stay on the caller's bytes: ill-formed text falls back to one character per
    // scalar (each ill-formed byte on its own).
    for (std::size_t pos = 0; pos < text.size();) {
      decodeScalar(text, pos);
      bounds.push_back(pos);
    }
    return bounds;
  }
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU text unavailable");
  UBreakIterator* it = characterBreakIterator();
  ubrk_setUText(it, utext, &status);
  if (U_FAILURE(status)) {
    utext_close(utext);
    throw std::runtime_error("ICU break iterator failed");
  }
  ubrk_first(it);
  for (int32_t next = ubrk_next(it); next != UBRK_DONE; next = ubrk_next(it))
    bounds.push_back(static_cast<std::size_t>(next));
  // Detach the iterator from the text before the text goes away.
  UText* empty = utext_openUTF8(nullptr, "", 0, &status);
  ubrk_setUText(it, empty, &status);
  utext_close(empty);
  utext_close(utext);
  if (bounds.back() != text.size()) bounds.push_back(text.size());
  return bounds;
}

} // namespace detail

std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> out;
  forEachCharacter(text, [&](std::string_view c) { out.push_back(c); });
  return out;
}

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  forEachCharacter(text, [&](std::string_view) { ++count; });
  return count;
}

std::string_view characterPrefix(std::string_view text, std::size_t count) {
  std::size_t end = 0, seen = 0;
  forEachCharacter(text, [&](std::string_view c) {
    if (seen < count) {
      end = static_cast<std::size_t>(c.data() + c.size() - text.data());
      ++seen;
    }
  });
  return text.substr(0, end);
}

bool isTriviallyNFC(std::string_view text) noexcept {
  for (std::size_t pos = 0; pos < text.size();) {
    auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
      ++pos;
      continue;
    }
    // The whole Cyrillic block is NFC-stable: no scalar in it decomposes or composes with a
    // neighbour, and its combining marks share one combining class.
    char32_t c = twoByteScalar(text, pos);
    if (c < 0x0400 || c > 0x04FF) return false;
    pos += 2;
  }
  return true;
}

std::string nfc(std::string_view text) {
  if (isTriviallyNFC(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString normalized = nfcInstance().normalize(toUnicodeString(text), status);
  if (U_FAILURE(status)) return std::string(text);
  return toUtf8(normalized);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (isTriviallyNFC(a) && isTriviallyNFC(b)) return false;
  return nfc(a) == nfc(b);
}

namespace {

// Fast case mapping for ASCII and the basic Cyrillic letters (U+0400-U+045F). Both keep the byte
// length, so `out` receives exactly text.size() bytes; false when the text needs ICU.
bool fastMapCase(std::string_view text, bool toUpper, char* out) noexcept {
  for (std::size_t pos = 0; pos < text.size();) {
    auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
      char c = static_cast<char>(b0);
      if (toUpper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (!toUpper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      out[pos++] = c;
      continue;
    }
    char32_t c = twoByteScalar(text, pos);
    if (c < 0x0400 || c > 0x045F) return false;
    if (toUpper) {
      if (c >= 0x0430 && c <= 0x044F)
        c -= 0x20;
      else if (c >= 0x0450)
        c -= 0x50;
    } else {
      if (c >= 0x0410 && c <= 0x042F)
        c += 0x20;
      else if (c < 0x0410)
        c += 0x50;
    }
    out[pos] = static_cast<char>(0xC0 | (c >> 6));
    out[pos + 1] = static_cast<char>(0x80 | (c & 0x3F));
    pos += 2;
  }
  return true;
}

std::string icuMapCase(std::string_view text, bool toUpper) {
  icu::UnicodeString s = toUnicodeString(text);
  if (toUpper)
    s.toUpper(icu::Locale::getRoot());
  else
    s.toLower(icu::Locale::getRoot());
  return toUtf8(s);
}

} // namespace

std::string lower(std::string_view text) {
  std::string out(text.size(), '\0');
  if (fastMapCase(text, false, out.data())) return out;
  return icuMapCase(text, false);
}

std::string upper(std::string_view text) {
  std::string out(text.size(), '\0');
  if (fastMapCase(text, true, out.data())) return out;
  return icuMapCase(text, true);
}

std::string lowerNFC(std::string_view text) {
  std::string lowered = lower(text);
  if (isTriviallyNFC(lowered)) return lowered;
  return nfc(lowered);
}

bool lowerFast(std::string_view text, char* out) noexcept { return fastMapCase(text, false, out); }

bool isAlphabetic(char32_t c) noexcept {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool isLetter(char32_t c) noexcept {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_isalpha(static_cast<UChar32>(c));
}

bool isNumber(char32_t c) noexcept {
  if (c < 0x80) return c >= '0' && c <= '9';
  int8_t t = category(c);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool isSpaceSeparator(char32_t c) noexcept {
  if (c < 0x80) return c == ' ';
  return category(c) == U_SPACE_SEPARATOR;
}

bool isWhitespace(char32_t c) noexcept {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool isPunctuation(char32_t c) noexcept {
  int8_t t = category(c);
  return t == U_DASH_PUNCTUATION || t == U_START_PUNCTUATION || t == U_END_PUNCTUATION ||
         t == U_CONNECTOR_PUNCTUATION || t == U_OTHER_PUNCTUATION || t == U_INITIAL_PUNCTUATION ||
         t == U_FINAL_PUNCTUATION;
}

bool isUppercaseScalar(char32_t c) noexcept {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool isLowercaseScalar(char32_t c) noexcept {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

namespace {

char32_t firstScalar(std::string_view character) noexcept {
  if (character.empty()) return 0;
  std::size_t pos = 0;
  return decodeScalar(character, pos);
}

bool isSingleScalar(std::string_view character) noexcept {
  if (character.empty()) return false;
  std::size_t pos = 0;
  decodeScalar(character, pos);
  return pos == character.size();
}

} // namespace

bool isAlphabeticCharacter(std::string_view character) noexcept {
  return !character.empty() && isAlphabetic(firstScalar(character));
}
bool isLetterCharacter(std::string_view character) noexcept {
  return !character.empty() && isLetter(firstScalar(character));
}
bool isNumberCharacter(std::string_view character) noexcept {
  return !character.empty() && isNumber(firstScalar(character));
}
bool isPunctuationCharacter(std::string_view character) noexcept {
  return !character.empty() && isPunctuation(firstScalar(character));
}

bool isUppercaseCharacter(std::string_view character) {
  if (character.empty()) return false;
  if (isSingleScalar(character)) return isUppercaseScalar(firstScalar(character));
  return upper(character) == character && lower(character) != character;
}

bool isLowercaseCharacter(std::string_view character) {
  if (character.empty()) return false;
  if (isSingleScalar(character)) return isLowercaseScalar(firstScalar(character));
  return lower(character) == character && upper(character) != character;
}

bool isAllLetters(std::string_view text) {
  bool letters = true;
  forEachCharacter(text, [&](std::string_view c) { letters = letters && isLetterCharacter(c); });
  return letters;
}

} // namespace zarn::unicode
