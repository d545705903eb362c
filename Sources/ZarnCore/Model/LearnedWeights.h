// A logistic model over the ten decision features: ten weights, the switch threshold, when they
// were trained and on how many samples. Its text form is compact JSON with sorted keys; reading
// never fails (a bad text is none), writing fails on a non-finite threshold or weight.
#pragma once

#include "Model/Features.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

class LearnedWeightsEncodingError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct LearnedWeights {
  std::vector<std::string> names;
  std::vector<double> weights;
  double threshold = 0.5;
  double trainedAt = 0; // seconds since 1970, UTC
  std::int64_t samples = 0;

  // 1 / (1 + e^-z), z the sum of weight × value over the positions both lists have.
  double probability(const Features& features) const;
  bool isCompatible() const;
  // Throws LearnedWeightsEncodingError when the threshold or a weight is not finite.
  std::string json() const;
  static std::optional<LearnedWeights> fromJson(std::string_view text);

  friend bool operator==(const LearnedWeights&, const LearnedWeights&) = default;
};

} // namespace zarn
