// Hash-chain match finder and lazy parser of the LZVN encoder, and the match type and length
// helper both encoders share (internal). The parser walks the input once and reports (literal
// run, match) sequences; how much a match is worth is left to a cost model. The LZVN encoder only
// sees inputs of a few kilobytes, where a deep chain costs little.
// Positions are 32-bit: callers feed at most 2^31 bytes at a time.
#pragma once

#include "Lzfse/LzfseFormat.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lzfse::detail {

struct Match {
  std::uint32_t length = 0;
  std::uint32_t distance = 0;
};

// Length of the common prefix of a and b, at most limit bytes.
inline std::uint32_t commonLength(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t limit) {
  std::uint32_t len = 0;
  while (len + 8 <= limit) {
    const std::uint64_t x = format::load64(a + len) ^ format::load64(b + len);
    if (x != 0) return len + static_cast<std::uint32_t>(std::countr_zero(x) / 8);
    len += 8;
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

template <int MinMatch> class MatchFinder {
  static_assert(MinMatch == 3 || MinMatch == 4);

public:
  static constexpr int kWindowLog = 18; // covers the largest LZFSE distance
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  MatchFinder(std::span<const std::uint8_t> data, int hashLog, std::uint32_t maxDistance, int maxChain,
              std::uint32_t niceLength)
      : data_(data.data()), size_(static_cast<std::uint32_t>(data.size())), hashLog_(hashLog),
        maxDistance_(maxDistance), maxChain_(maxChain), niceLength_(niceLength),
        head_(std::size_t{1} << hashLog, kNone),
        prev_(std::size_t{1} << std::min<int>(kWindowLog, std::bit_width(size_ | 1u)), kNone),
        prevMask_(static_cast<std::uint32_t>(prev_.size() - 1)) {}

  // Last position at which a match may start (MinMatch bytes must follow).
  bool canMatchAt(std::uint32_t pos) const { return size_ >= MinMatch && pos <= size_ - MinMatch; }

  void insert(std::uint32_t pos) {
    const std::uint32_t h = hash(pos);
    prev_[pos & prevMask_] = head_[h];
    head_[h] = pos;
  }

  // Longest match at pos that is longer than `atLeast`; call before insert(pos).
  Match find(std::uint32_t pos, std::uint32_t atLeast = 0) const {
    Match best{atLeast, 0};
    const std::uint32_t limit = size_ - pos;
    if (best.length >= limit) return {};
    std::uint32_t cand = head_[hash(pos)];
    for (int chain = maxChain_; chain > 0 && cand != kNone && cand < pos; --chain) {
      const std::uint32_t d = pos - cand;
      if (d > maxDistance_) break;
      // Only a candidate that also matches at the current best length can beat it.
      if (best.length < MinMatch ? data_[cand + best.length] == data_[pos + best.length]
                                 : tail(cand, best.length) == tail(pos, best.length)) {
        const std::uint32_t len = matchLength(cand, pos, limit);
        if (len > best.length) {
          best = {len, d};
          if (len >= niceLength_ || len == limit) break;
        }
      }
      const std::uint32_t next = prev_[cand & prevMask_];
      if (next >= cand) break;
      cand = next;
    }
    return best.distance == 0 ? Match{} : best;
  }

  // Length of the common prefix of the bytes at a and b (a < b), at most limit.
  std::uint32_t matchLength(std::uint32_t a, std::uint32_t b, std::uint32_t limit) const {
    return commonLength(data_ + a, data_ + b, limit);
  }

  std::uint32_t size() const { return size_; }

private:
  // The MinMatch bytes that end one past `length`.
  std::uint32_t tail(std::uint32_t at, std::uint32_t length) const {
    const std::uint8_t* p = data_ + at + length + 1 - MinMatch;
    std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                      static_cast<std::uint32_t>(p[2]) << 16;
    if constexpr (MinMatch == 4) v |= static_cast<std::uint32_t>(p[3]) << 24;
    return v;
  }

  std::uint32_t hash(std::uint32_t pos) const {
    return (tail(pos, MinMatch - 1) * 2654435761u) >> (32 - hashLog_);
  }

  const std::uint8_t* data_;
  std::uint32_t size_;
  int hashLog_;
  std::uint32_t maxDistance_;
  int maxChain_;
  std::uint32_t niceLength_;
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> prev_;
  std::uint32_t prevMask_;
};

// Greedy parse with one step of lazy evaluation. `Cost` supplies:
//   int gain(Match m, bool repeat): estimated saving of coding m instead of literals (> 0 to use);
//   int literalPenalty(): what deferring a match by one literal costs in the same units;
//   uint32_t lazyLimit(): matches this long are taken without looking further.
// `emit(literalStart, literalLength, match)` gets every sequence; the last one has an empty match.
template <int MinMatch, class Cost, class Emit>
void lazyParse(MatchFinder<MinMatch>& finder, const Cost& cost, Emit&& emit) {
  const std::uint32_t n = finder.size();
  std::uint32_t anchor = 0, pos = 0;
  std::uint32_t repeat = 0;
  auto bestAt = [&](std::uint32_t at, int& bestGain, std::uint32_t atLeast) {
    Match m = finder.find(at, atLeast);
    bestGain = m.length != 0 ? cost.gain(m, m.distance == repeat) : 0;
    if (repeat != 0 && repeat <= at) {
      const Match r{finder.matchLength(at - repeat, at, n - at), repeat};
      const int g = r.length >= 2 ? cost.gain(r, true) : 0;
      if (g > bestGain) {
        m = r;
        bestGain = g;
      }
    }
    return m;
  };
  std::uint32_t inserted = 0; // positions below this are in the chains
  auto insertUpTo = [&](std::uint32_t end) {
    for (; inserted < end && finder.canMatchAt(inserted); ++inserted) finder.insert(inserted);
  };
  while (finder.canMatchAt(pos)) {
    int gain;
    Match m = bestAt(pos, gain, 0);
    if (gain <= 0) {
      insertUpTo(++pos);
      continue;
    }
    // Take a later, better match if it is worth the literal it costs.
    while (m.length < cost.lazyLimit() && finder.canMatchAt(pos + 1)) {
      insertUpTo(pos + 1);
      int nextGain;
      const Match next = bestAt(pos + 1, nextGain, m.length);
      if (nextGain <= gain + cost.literalPenalty()) break;
      ++pos;
      m = next;
      gain = nextGain;
    }
    emit(anchor, pos - anchor, m);
    pos += m.length;
    insertUpTo(pos);
    anchor = pos;
    repeat = m.distance;
  }
  emit(anchor, n - anchor, Match{});
}

} // namespace lzfse::detail
