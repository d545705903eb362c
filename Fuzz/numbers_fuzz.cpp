// The numbers of the command line and the environment (--min, --cost, SEED, OPEN_MARGIN) are
// outside text: each reader must agree with the C library on exactly the forms it accepts, and
// the option readers must keep their defaults for anything they cannot read. The input is the
// text of one number; split at NUL bytes it is also an argument list.
#include "velloquin-cli/Options.h"

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool isDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

void checkReaders(const std::string& text) {
  const std::string_view view(text);
  const bool signedForm = isDigits(view.starts_with('+') || view.starts_with('-') ? view.substr(1) : view);
  errno = 0;
  const long long expectedSigned = std::strtoll(text.c_str(), nullptr, 10);
  const bool signedFits = errno == 0;
  const std::optional<std::int64_t> integer = cli::readInteger(text);
  if (integer.has_value() != (signedForm && signedFits)) __builtin_trap();
  if (integer && *integer != expectedSigned) __builtin_trap();

  const bool unsignedForm = isDigits(view.starts_with('+') ? view.substr(1) : view);
  errno = 0;
  const unsigned long long expectedUnsigned = std::strtoull(text.c_str(), nullptr, 10);
  const bool unsignedFits = errno == 0;
  const std::optional<std::uint64_t> natural = cli::readUnsigned(text);
  if (natural.has_value() != (unsignedForm && unsignedFits)) __builtin_trap();
  if (natural && *natural != expectedUnsigned) __builtin_trap();

  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  char* end = nullptr;
  const double expected = strtod_l(text.c_str(), &end, c);
  const bool whole = !text.empty() && end == text.c_str() + text.size() &&
                     std::string_view(" \t\n\v\f\r").find(text.front()) == std::string_view::npos;
  const std::optional<double> real = cli::readDouble(text);
  if (real.has_value() != whole) __builtin_trap();
  if (real && !(std::isnan(*real) ? std::isnan(expected) : *real == expected)) __builtin_trap();

  const std::optional<double> margin = cli::readOpenMargin(text);
  if (margin && std::isnan(*margin)) __builtin_trap();
  if (margin.has_value() != (real && !std::isnan(*real))) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The C library reads up to the first NUL; so does every argument and variable.
  checkReaders(input.substr(0, input.find('\0')));

  std::vector<std::string> args{"train"};
  for (std::size_t start = 0; start <= input.size();) {
    const std::size_t end = std::min(input.find('\0', start), input.size());
    args.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  const cli::TrainOptions train = cli::readTrainOptions(args);
  const std::optional<std::string> cost = cli::optionValue(args, "--cost");
  const std::optional<double> readCost = cost ? cli::readDouble(*cost) : std::nullopt;
  if (!(readCost ? (std::isnan(*readCost) ? std::isnan(train.cost) : train.cost == *readCost) : train.cost == 4.0))
    __builtin_trap();
  args[0] = "build-open";
  const cli::BuildOpenOptions open = cli::readBuildOpenOptions(args);
  const std::optional<std::string> min = cli::optionValue(args, "--min");
  const std::optional<std::int64_t> readMin = min ? cli::readInteger(*min) : std::nullopt;
  if (open.minCount != readMin.value_or(20)) __builtin_trap();
  return 0;
}
