#include "velloquin-cli/SplitMix64.h"

#include <cassert>
#include <utility>

namespace cli {

std::uint64_t SplitMix64::next() {
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t SplitMix64::next(std::uint64_t upperBound) {
  assert(upperBound >= 1);
  using Wide = unsigned __int128;
  Wide product = static_cast<Wide>(next()) * upperBound;
  auto low = static_cast<std::uint64_t>(product);
  if (low < upperBound) {
    std::uint64_t threshold = (0 - upperBound) % upperBound;
    while (low < threshold) {
      product = static_cast<Wide>(next()) * upperBound;
      low = static_cast<std::uint64_t>(product);
    }
  }
  return static_cast<std::uint64_t>(product >> 64);
}

void SplitMix64::shuffle(std::vector<std::string>& list) {
  const std::size_t n = list.size();
  if (n < 2) return;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    std::size_t j = i + static_cast<std::size_t>(next(n - i));
    if (j != i) std::swap(list[i], list[j]);
  }
}

} // namespace cli
