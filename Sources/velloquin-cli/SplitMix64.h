// The published SplitMix64 generator, bit-exact on every machine, so that a seed and unchanged
// data give the same sample in the same order on every run: the training and packaging
// commands compare two classifiers on such samples. All arithmetic is modulo 2^64.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

struct SplitMix64 {
  std::uint64_t state;

  explicit SplitMix64(std::uint64_t seed) : state(seed) {}

  std::uint64_t next();
  // A value in 0 ..< bound (bound ≥ 1) by the multiply-and-reject method: the high half of the
  // 128-bit product, drawing again while the low half falls in the biased zone.
  std::uint64_t next(std::uint64_t upperBound);
  // Front-to-back Fisher–Yates: exactly n − 1 bounded draws for n ≥ 2, none otherwise.
  void shuffle(std::vector<std::string>& list);
};

} // namespace cli
