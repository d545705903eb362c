// The one text module of the core: every Unicode question (user-perceived characters, NFC,
// casing, character properties, UTF-8 validity) is answered here, from ICU. Nothing else in the
// project includes ICU headers.
//
// All text is UTF-8 in std::string / std::string_view. Plain ASCII and Cyrillic text takes a fast
// path that creates no ICU object and allocates nothing beyond the result, because these calls sit
// on the per-key and per-word paths of the typing engine. Casing is the full Unicode mapping in the
// root locale, never the process locale. Ill-formed UTF-8 never crashes a call: functions that walk
// scalars treat each ill-formed byte as U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarn::unicode {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar at `pos` and advances `pos`. An ill-formed sequence yields U+FFFD and advances
// by one byte. `pos` must be < text.size().
char32_t decodeScalar(std::string_view text, std::size_t& pos) noexcept;
// Appends the UTF-8 encoding of a scalar (surrogates and values past U+10FFFF become U+FFFD).
void appendScalar(std::string& out, char32_t scalar);
std::vector<char32_t> scalars(std::string_view text);

// Strict well-formedness (no overlongs, no surrogates, nothing past U+10FFFF).
bool isValidUtf8(std::string_view bytes) noexcept;
// Replaces every ill-formed sequence by U+FFFD (maximal-subpart rule).
std::string repairUtf8(std::string_view bytes);

std::size_t utf16Length(std::string_view text) noexcept;

// --- User-perceived characters (extended grapheme clusters) ---

// Calls `visit(std::string_view character)` for each character in order.
template <class Visit> void forEachCharacter(std::string_view text, Visit&& visit);
std::vector<std::string_view> characters(std::string_view text);
std::size_t characterCount(std::string_view text);
// The first `count` characters of `text` (all of it when shorter).
std::string_view characterPrefix(std::string_view text, std::size_t count);

// --- Normalisation ---

// True when `text` is certainly in NFC without consulting ICU (ASCII and Cyrillic fast path).
bool isTriviallyNFC(std::string_view text) noexcept;
std::string nfc(std::string_view text);
// Canonical equivalence: equal after NFC.
bool canonicallyEqual(std::string_view a, std::string_view b);

// --- Casing (full mapping, root locale) ---

std::string lower(std::string_view text);
std::string upper(std::string_view text);
// The lower-cased text in NFC: the form of every text key (word tables, rules, caches).
std::string lowerNFC(std::string_view text);
// Allocation-free lower-casing for plain ASCII and basic Cyrillic (U+0400-U+045F): writes exactly
// text.size() bytes to `out` and returns true. Returns false (with `out` partly written) when the
// text needs ICU; the caller then uses lower().
bool lowerFast(std::string_view text, char* out) noexcept;

// --- Properties of a scalar ---

bool isAlphabetic(char32_t scalar) noexcept;
bool isLetter(char32_t scalar) noexcept;         // general category L*
bool isNumber(char32_t scalar) noexcept;         // general category N*
bool isPunctuation(char32_t scalar) noexcept;    // general category P*
bool isSpaceSeparator(char32_t scalar) noexcept; // general category Zs (the space, no-break space, …)
bool isWhitespace(char32_t scalar) noexcept;     // the White_Space property (Zs, tab, line breaks, …)
bool isUppercaseScalar(char32_t scalar) noexcept;
bool isLowercaseScalar(char32_t scalar) noexcept;

// --- Properties of a character (one grapheme cluster) ---
// A character's letter/number/punctuation/alphabetic property is that of its first scalar. A
// one-scalar character is upper/lower case by the scalar's property; a longer one when it has case
// and the mapping to that case leaves it unchanged.
bool isAlphabeticCharacter(std::string_view character) noexcept;
bool isLetterCharacter(std::string_view character) noexcept;
bool isNumberCharacter(std::string_view character) noexcept;
bool isPunctuationCharacter(std::string_view character) noexcept;
bool isUppercaseCharacter(std::string_view character);
bool isLowercaseCharacter(std::string_view character);
// Every character of the text is a letter (true for the empty text).
bool isAllLetters(std::string_view text);

// --- implementation of the template ---

namespace detail {
// Length in bytes of the character that starts at `pos`, or 0 when the fast path cannot tell
// (the caller then asks ICU).
std::size_t fastCharacterLength(std::string_view text, std::size_t pos) noexcept;
// Boundaries of all characters through ICU (offsets, first 0, last text.size()).
std::vector<std::size_t> icuCharacterBoundaries(std::string_view text);
bool isFastText(std::string_view text) noexcept;
} // namespace detail

template <class Visit> void forEachCharacter(std::string_view text, Visit&& visit) {
  if (detail::isFastText(text)) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t length = detail::fastCharacterLength(text, pos);
      visit(text.substr(pos, length));
      pos += length;
    }
    return;
  }
  std::vector<std::size_t> bounds = detail::icuCharacterBoundaries(text);
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i)
    visit(text.substr(bounds[i], bounds[i + 1] - bounds[i]));
}

} // namespace zarn::unicode
