#include "Text/Yo.h"

namespace zarn {

// ё U+0451 = D1 91, Ё U+0401 = D0 81, е U+0435 = D0 B5, Е U+0415 = D0 95.

bool containsYo(std::string_view text) noexcept {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
    if ((a == 0xD1 && b == 0x91) || (a == 0xD0 && b == 0x81)) return true;
  }
  return false;
}

void foldYo(std::string& text) noexcept {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
    if (a == 0xD1 && b == 0x91) {
      text[i] = static_cast<char>(0xD0), text[i + 1] = static_cast<char>(0xB5);
      ++i;
    } else if (a == 0xD0 && b == 0x81) {
      text[i + 1] = static_cast<char>(0x95);
      ++i;
    }
  }
}

std::string withoutYo(std::string_view text) {
  std::string out(text);
  foldYo(out);
  return out;
}

} // namespace zarn
