// The outcome of one decision function over a list of evaluation cases: correct answers per
// category (in order of each category's first case), the false switches and misses in case
// order, and the three measures. Each measure divides by at least 1, so an empty report gives 0.
#pragma once

#include "Model/EvalCase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zarn {

struct EvalReport {
  struct Category {
    std::string name;
    std::int64_t correct = 0;
    std::int64_t total = 0;

    friend bool operator==(const Category&, const Category&) = default;
  };

  std::vector<Category> categories;
  std::vector<EvalCase> falsePositives; // expected no switch, switched
  std::vector<EvalCase> misses;         // expected a switch, not switched
  std::int64_t switchCases = 0;
  std::int64_t keepCases = 0;

  double recall() const;
  double falsePositiveRate() const;
  double accuracy() const;

  friend bool operator==(const EvalReport&, const EvalReport&) = default;
};

} // namespace zarn
