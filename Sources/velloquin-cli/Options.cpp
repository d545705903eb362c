#include "velloquin-cli/Options.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace cli {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Accumulates decimal digits (at least one, nothing else) into a magnitude; none on overflow.
std::optional<std::uint64_t> readDigits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!isDigit(c)) return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::vector<std::string> optionsOf(const std::vector<std::string>& args) {
  if (args.empty()) return {};
  return {args.begin() + 1, args.end()};
}

locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

} // namespace

std::optional<std::int64_t> readInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  auto magnitude = readDigits(text);
  if (!magnitude) return std::nullopt;
  constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    if (*magnitude > maxPositive + 1) return std::nullopt;
    if (*magnitude == maxPositive + 1) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(*magnitude);
  }
  if (*magnitude > maxPositive) return std::nullopt;
  return static_cast<std::int64_t>(*magnitude);
}

std::optional<std::uint64_t> readUnsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return readDigits(text);
}

std::optional<double> readDouble(std::string_view text) {
  if (text.empty()) return std::nullopt;
  switch (text.front()) {
  case ' ':
  case '\t':
  case '\n':
  case '\v':
  case '\f':
  case '\r': return std::nullopt;
  default: break;
  }
  // strtod needs a terminated text; an embedded NUL would end it early and fail the full-length
  // check below.
  std::string terminated(text);
  char* end = nullptr;
  locale_t locale = cLocale();
  double value = locale != static_cast<locale_t>(0) ? strtod_l(terminated.c_str(), &end, locale)
                                                    : std::strtod(terminated.c_str(), &end);
  if (end != terminated.c_str() + terminated.size()) return std::nullopt;
  return value;
}

std::optional<std::string> optionValue(const std::vector<std::string>& options, std::string_view option) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i] != option) continue;
    if (i + 1 < options.size()) return options[i + 1];
    return std::nullopt;
  }
  return std::nullopt;
}

bool hasFlag(const std::vector<std::string>& options, std::string_view flag) {
  for (const std::string& entry : options)
    if (entry == flag) return true;
  return false;
}

BuildModelOptions readBuildModelOptions(const std::vector<std::string>& args) {
  std::vector<std::string> options = optionsOf(args);
  BuildModelOptions result;
  for (const std::string& entry : options) {
    if (entry == "personal" || entry == "clean") {
      result.mode = entry;
      break;
    }
  }
  result.force = hasFlag(options, "--force");
  if (auto out = optionValue(options, "--out")) result.out = std::filesystem::path(*out);
  return result;
}

BuildOpenOptions readBuildOpenOptions(const std::vector<std::string>& args) {
  std::vector<std::string> options = optionsOf(args);
  BuildOpenOptions result;
  if (auto size = optionValue(options, "--size")) result.size = *size;
  if (auto min = optionValue(options, "--min"))
    if (auto count = readInteger(*min)) result.minCount = *count;
  if (auto dir = optionValue(options, "--dir")) result.dir = *dir;
  if (auto hunspell = optionValue(options, "--hunspell")) result.hunspell = *hunspell;
  return result;
}

EvalCasesOptions readEvalCasesOptions(const std::vector<std::string>& args) {
  std::vector<std::string> options = optionsOf(args);
  EvalCasesOptions result;
  if (auto dir = optionValue(options, "--dir")) result.dir = *dir;
  result.exportFeedback = hasFlag(options, "--export-feedback");
  result.showErrors = !hasFlag(options, "--quiet");
  return result;
}

TrainOptions readTrainOptions(const std::vector<std::string>& args) {
  std::vector<std::string> options = optionsOf(args);
  TrainOptions result;
  if (auto dir = optionValue(options, "--dir")) result.dir = *dir;
  if (auto text = optionValue(options, "--cost"))
    if (auto cost = readDouble(*text)) result.cost = *cost;
  result.force = hasFlag(options, "--force");
  result.reset = hasFlag(options, "--reset");
  return result;
}

std::optional<double> readOpenMargin(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  auto margin = readDouble(*value);
  if (!margin || std::isnan(*margin)) return std::nullopt;
  return margin;
}

} // namespace cli
