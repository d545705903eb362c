#include "Model/EvalReport.h"

#include <algorithm>

namespace zarn {

namespace {
double ratio(std::int64_t part, std::int64_t whole) {
  return static_cast<double>(part) / static_cast<double>(std::max<std::int64_t>(whole, 1));
}
} // namespace

double EvalReport::recall() const {
  return ratio(switchCases - static_cast<std::int64_t>(misses.size()), switchCases);
}

double EvalReport::falsePositiveRate() const {
  return ratio(static_cast<std::int64_t>(falsePositives.size()), keepCases);
}

double EvalReport::accuracy() const {
  std::int64_t wrong = static_cast<std::int64_t>(misses.size() + falsePositives.size());
  return ratio(switchCases + keepCases - wrong, switchCases + keepCases);
}

} // namespace zarn
