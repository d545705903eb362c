// A flat look-up table of one lexicon's n-grams for one language pair, built once per classifier so
// that scoring a word touches a few cache lines instead of a hash-map node per byte slice.
//
// An entry holds a key of up to 7 bytes, the sum of the weights of its features of that pair and
// whether one of them marks a known word; keys that add nothing (no feature of the pair, weights
// summing to 0, no known mark) are left out. Every proper prefix of a kept key is in the table too
// (weight 0 unless it is a key itself), and an entry says whether a longer key extends it, so the
// slices that start at one position are read by length until the first one that is missing or
// extended by nothing. The sums are exact: each is a 64-bit sum of 32-bit weights, as the scoring
// rule adds them. `build` gives none when a key the classifier would look up is longer than
// 7 bytes; the classifier then probes the lexicon's maps. Nothing here throws but `bad_alloc`.
#pragma once

#include "Model/Lexicon.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zarn {

class NGramIndex {
public:
  static constexpr std::size_t maxKeyLength = 7;

  // The table of the keys of at most `longest` bytes; none when one of them is longer than
  // `maxKeyLength`.
  static std::optional<NGramIndex> build(const Lexicon& lexicon, std::uint32_t langID, std::size_t longest);

  // Adds to `total` and `known` what every slice of `marked` of at most `longest` bytes brings.
  void score(std::string_view marked, std::size_t longest, std::int64_t& total, bool& known) const;

  std::size_t size() const { return entries_; }

private:
  // The key's bytes from bit 0 up, its length at bit 56, then the two flags; 0 is an empty slot.
  static constexpr std::uint64_t kLengthShift = 56;
  static constexpr std::uint64_t kKnown = 1ull << 60;
  static constexpr std::uint64_t kExtended = 1ull << 61;
  static constexpr std::uint64_t kKeyBits = (1ull << 60) - 1;

  struct Slot {
    std::uint64_t key = 0; // key bits and flags
    std::int64_t weight = 0;
  };

  // Fibonacci hashing: the top bits of the product depend on every bit of the key.
  std::size_t home(std::uint64_t key) const { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
  Slot* find(std::uint64_t key);
  const Slot* find(std::uint64_t key) const {
    for (std::size_t at = home(key);; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if ((slot.key & kKeyBits) == key) return &slot;
      if (slot.key == 0) return nullptr;
    }
  }
  void insert(std::uint64_t key);
  // The first `length` bytes of a packed key, with that length.
  static std::uint64_t prefix(std::uint64_t key, std::size_t length);

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 64;
  std::size_t entries_ = 0;
};

} // namespace zarn
