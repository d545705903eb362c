#include "velloquin-cli/WordLists.h"

#include "Text/Unicode.h"

namespace cli {

namespace {

bool isLineBreak(char32_t c) {
  return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isBlank(char32_t c) { return c == U'\t' || zarn::unicode::isSpaceSeparator(c); }

bool isSampleable(std::string_view line) {
  bool plainLowerAscii = true;
  for (char c : line) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      plainLowerAscii = false;
      continue;
    }
    // Any other ASCII character is a capital or no letter, and so is the character it begins.
    if (byte < 'a' || byte > 'z') return false;
  }
  if (plainLowerAscii) return line.size() >= 2;
  if (zarn::unicode::characterCount(line) < 2) return false;
  if (!zarn::unicode::canonicallyEqual(zarn::unicode::lower(line), line)) return false;
  return zarn::unicode::isAllLetters(line);
}

// The start of the scalar that ends just before `end` (never before `floor`).
std::size_t previousScalar(std::string_view text, std::size_t end, std::size_t floor) {
  std::size_t start = end - 1;
  while (start > floor && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
    --start;
  // A stray continuation byte decodes on its own (as U+FFFD), one byte at a time.
  std::size_t pos = start;
  zarn::unicode::decodeScalar(text, pos);
  return pos == end ? start : end - 1;
}

} // namespace

std::vector<std::string> wordListLines(std::string_view text) {
  std::vector<std::string> words;
  auto take = [&words, text](std::size_t first, std::size_t last) {
    while (first < last) {
      std::size_t pos = first;
      if (!isBlank(zarn::unicode::decodeScalar(text, pos))) break;
      first = pos;
    }
    while (last > first) {
      std::size_t start = previousScalar(text, last, first);
      std::size_t pos = start;
      if (!isBlank(zarn::unicode::decodeScalar(text, pos))) break;
      last = start;
    }
    if (last > first) words.emplace_back(text.substr(first, last - first));
  };
  std::size_t lineStart = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t scalarStart = pos;
    char32_t c = zarn::unicode::decodeScalar(text, pos);
    if (!isLineBreak(c)) continue;
    take(lineStart, scalarStart);
    if (c == U'\r' && pos < text.size() && text[pos] == '\n') ++pos;
    lineStart = pos;
  }
  take(lineStart, text.size());
  return words;
}

std::vector<std::string> sampleableWords(std::string_view text) {
  if (!zarn::unicode::isValidUtf8(text)) return {};
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && isSampleable(line)) words.emplace_back(line);
    start = end + 1;
  }
  return words;
}

} // namespace cli
