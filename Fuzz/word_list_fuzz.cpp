// The word lists of add-words and the system word list are outside files: any bytes must split
// without a crash, and every word must be a trimmed piece of one line.
#include "Text/Unicode.h"
#include "velloquin-cli/WordLists.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool isLineBreak(char32_t c) {
  return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isBlank(char32_t c) { return c == U'\t' || zarn::unicode::isSpaceSeparator(c); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t bytes = 0;
  for (const std::string& word : cli::wordListLines(text)) {
    if (word.empty() || text.find(word) == std::string_view::npos) __builtin_trap();
    bytes += word.size();
    std::vector<char32_t> scalars = zarn::unicode::scalars(word);
    if (isBlank(scalars.front()) || isBlank(scalars.back())) __builtin_trap();
    for (char32_t c : scalars)
      if (isLineBreak(c)) __builtin_trap();
  }
  if (bytes > size) __builtin_trap();
  for (const std::string& word : cli::sampleableWords(text)) {
    if (zarn::unicode::characterCount(word) < 2 || !zarn::unicode::isAllLetters(word)) __builtin_trap();
    if (word.find('\n') != std::string::npos || !zarn::unicode::isValidUtf8(word)) __builtin_trap();
    if (!zarn::unicode::canonicallyEqual(zarn::unicode::lower(word), word)) __builtin_trap();
  }
  return 0;
}
