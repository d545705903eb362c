#include "velloquin-cli/ReportFormat.h"

#include "Text/Format.h"
#include "Text/Unicode.h"

namespace cli {

std::string fitted(std::string_view text, std::size_t width) {
  std::string result;
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t scalar = zarn::unicode::decodeScalar(text, pos);
    std::size_t size = scalar > 0xFFFF ? 2 : 1;
    if (units + size > width) break;
    units += size;
    result.append(text.substr(start, pos - start));
  }
  result.append(width - units, ' ');
  return result;
}

std::string rightAligned(std::string_view text, std::size_t width) {
  std::size_t units = zarn::unicode::utf16Length(text);
  return std::string(units < width ? width - units : 0, ' ') + std::string(text);
}

std::string percent(double measure) { return rightAligned(zarn::format::fixed(measure * 100, 1), 5) + "%"; }

std::string signedFixed3(double value) {
  std::string text = zarn::format::fixed(value, 3);
  return text.starts_with('-') ? text : "+" + text;
}

} // namespace cli
