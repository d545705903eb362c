// Reading the command line: numbers in the tool's fixed forms and the options of the four option
// commands (build-model, build-open, eval-cases, train). An option's value is the entry right
// after its first occurrence, used unchanged even when it begins with "--"; an option that is
// missing or last has no value and its default holds. A flag counts anywhere. Anything else is
// ignored. Nothing here throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// An optional "+" or "-" and decimal digits only; none for anything else, the empty text or an
// overflow of 64 bits.
std::optional<std::int64_t> readInteger(std::string_view text);
// An optional "+" and decimal digits only; none for anything else or an overflow of 64 bits.
std::optional<std::uint64_t> readUnsigned(std::string_view text);
// A floating-point number as the C library's strtod reads it in the C locale (sign, digits,
// point, exponent, "inf", "nan", hexadecimal forms), with no leading white space and the whole
// text consumed; none for the empty text.
std::optional<double> readDouble(std::string_view text);

// The entry after the first occurrence of `option` among `options`, when there is one.
std::optional<std::string> optionValue(const std::vector<std::string>& options, std::string_view option);
bool hasFlag(const std::vector<std::string>& options, std::string_view flag);

struct BuildModelOptions {
  std::string mode = "personal"; // the first option entry that is "personal" or "clean"
  bool force = false;
  std::optional<std::filesystem::path> out;
};

struct BuildOpenOptions {
  std::string dir = "eval";
  std::string size = "full";
  std::int64_t minCount = 20;
  std::string hunspell = "none";
};

struct EvalCasesOptions {
  std::string dir = "eval";
  bool exportFeedback = false;
  bool showErrors = true; // false with --quiet
};

struct TrainOptions {
  std::string dir = "eval";
  bool force = false;
  double cost = 4.0;  // as read, NaN and infinities included: train refuses all outside 1e-6 to 1e6
  bool reset = false; // deletes the stored weights instead of training
};

// Each reads the entries of `args` after the command (args[0]).
BuildModelOptions readBuildModelOptions(const std::vector<std::string>& args);
BuildOpenOptions readBuildOpenOptions(const std::vector<std::string>& args);
EvalCasesOptions readEvalCasesOptions(const std::vector<std::string>& args);
// A cost that cannot be read keeps the default.
TrainOptions readTrainOptions(const std::vector<std::string>& args);

// The value of OPEN_MARGIN when it replaces the open classifier's default margin: readable by
// readDouble and not NaN (NaN would silently disable the margin test); ±inf stay as read.
std::optional<double> readOpenMargin(const std::optional<std::string>& value);

} // namespace cli
