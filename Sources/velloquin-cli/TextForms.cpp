#include "velloquin-cli/TextForms.h"

#include "Text/Format.h"
#include "Text/Unicode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

namespace cli {

std::string listText(const std::vector<std::string>& list) {
  std::string text = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) text += ", ";
    text += '"';
    for (char c : list[i]) {
      switch (c) {
      case '"': text += "\\\""; break;
      case '\\': text += "\\\\"; break;
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '\t': text += "\\t"; break;
      default: text += c;
      }
    }
    text += '"';
  }
  return text + "]";
}

std::string timingsText(const zarn::Timings& timings) {
  using zarn::format::integer;
  return "Timings(delayAfterLayoutSwitchMs: " + integer(timings.delayAfterLayoutSwitchMs) +
         ", delayBeforeRetypeMs: " + integer(timings.delayBeforeRetypeMs) +
         ", layoutSwitchRetries: " + integer(timings.layoutSwitchRetries) +
         ", layoutSwitchRetryDelayMs: " + integer(timings.layoutSwitchRetryDelayMs) +
         ", splitShiftDelayMs: " + integer(timings.splitShiftDelayMs) +
         ", switchToEnglishOnFocus: " + (timings.switchToEnglishOnFocus ? "true" : "false") + ")";
}

std::string journalDate(double secondsSince1970) {
  // 0001-01-01 and 9999-12-31 in UTC, a day inside them so no time zone pushes a date out.
  constexpr double earliest = -62135596800.0 + 86400.0;
  constexpr double latest = 253402300799.0 - 86400.0;
  double seconds = std::isnan(secondsSince1970) ? 0 : std::clamp(secondsSince1970, earliest, latest);
  auto time = static_cast<std::time_t>(std::floor(seconds));
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) return "0000-00-00 00:00";
  char text[40];
  int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900,
                             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
  return std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

void sortByCodePoints(std::vector<std::string>& texts) {
  // UTF-8 byte order is code point order.
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(texts.size());
  for (std::string& text : texts) keyed.emplace_back(zarn::unicode::nfc(text), std::move(text));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = std::move(keyed[i].second);
}

} // namespace cli
