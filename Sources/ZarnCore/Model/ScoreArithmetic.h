// Exact and safe arithmetic on classifier scores and corpus counts: comparisons of sums and
// products of 64-bit values without overflow, and real-valued scores turned into integers without
// undefined behaviour (a non-finite value counts as 0).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace zarn::scores {

using Wide = __int128; // holds any sum or product of two 64-bit values exactly

inline Wide wide(std::int64_t value) { return static_cast<Wide>(value); }

// a + b, held at the 64-bit limits instead of wrapping.
inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  Wide sum = wide(a) + wide(b);
  if (sum > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (sum < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(sum);
}

inline double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

// Rounded to the nearest integer, halves away from zero; 0 for a non-finite value, the 64-bit
// limits beyond them.
inline std::int64_t roundedScore(double value) {
  if (!std::isfinite(value)) return 0;
  double rounded = std::round(value);
  if (rounded >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (rounded < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

} // namespace zarn::scores
