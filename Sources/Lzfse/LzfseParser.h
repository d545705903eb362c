// Match finding and parsing for LZFSE blocks (internal to the codec).
// The finder hashes the next four bytes into buckets that keep the few latest positions with
// their four bytes, so a position costs one cache line and a handful of compares whatever the
// data. The parser is greedy with one step of lazy evaluation, taken only for matches short
// enough that a later start can still pay; it weighs every match in bits against the literals it
// replaces, priced from the statistics of the blocks written so far.
// Positions are 32-bit: callers feed at most 2^30 bytes at a time.
#pragma once

#include "Lzfse/LzMatchFinder.h"
#include "Lzfse/LzfseFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

namespace lzfse::detail {

// Costs are in sixteenths of a bit.
inline constexpr int kBitCost = 16;

// What each byte value costs as a literal, from the literal counts of the last block (smoothed so
// that a value it did not use stays possible). Before the first block, every byte costs 8 bits.
class LiteralPrices {
public:
  LiteralPrices() { price_.fill(8 * kBitCost); }

  void update(const std::uint32_t* counts) {
    std::uint64_t total = 0;
    for (int b = 0; b < 256; ++b) total += counts[b];
    const double all = static_cast<double>(total) + 256 * kSmoothing;
    double sum = 0;
    for (int b = 0; b < 256; ++b) {
      const double bits = std::min(std::log2(all / (counts[b] + kSmoothing)), 15.0);
      price_[b] = static_cast<std::uint16_t>(std::lround(bits * kBitCost));
      sum += counts[b] * bits;
    }
    average_ = total != 0 ? static_cast<int>(std::lround(sum / static_cast<double>(total) * kBitCost)) : 8 * kBitCost;
  }

  int operator[](std::uint8_t b) const { return price_[b]; }
  int average() const { return average_; }

private:
  static constexpr double kSmoothing = 0.5;
  std::array<std::uint16_t, 256> price_;
  int average_ = 8 * kBitCost;
};

// Buckets of the eight latest positions whose next four bytes hash alike, with those bytes, so a
// bucket is checked without touching the input. Each bucket is a ring: inserting writes one slot.
class BucketFinder {
public:
  static constexpr int kWays = 8;

  explicit BucketFinder(int hashLog)
      : shift_(32 - hashLog), buckets_(std::size_t{1} << hashLog, emptyBucket()), heads_(std::size_t{1} << hashLog) {}

  std::uint32_t index(std::uint32_t value) const { return (value * 2654435761u) >> shift_; }
  void prefetch(std::uint32_t value) const { __builtin_prefetch(&buckets_[index(value)]); }

  // The slots of bucket i that hold v at a distance from pos within range other than `skip`; bit k
  // stands for the k-th newest slot, so lower bits are nearer.
  unsigned candidates(std::uint32_t i, std::uint32_t v, std::uint32_t pos, std::uint32_t skip) const {
    const Bucket& b = buckets_[i];
#if defined(__SSE2__)
    const __m128i* values = reinterpret_cast<const __m128i*>(b.values);
    const __m128i* positions = reinterpret_cast<const __m128i*>(b.positions);
    const __m128i x = _mm_set1_epi32(static_cast<int>(v));
    const __m128i here = _mm_set1_epi32(static_cast<int>(pos - 1));
    const __m128i limit = _mm_set1_epi32(static_cast<int>(format::kMaxD));
    const __m128i other = _mm_set1_epi32(static_cast<int>(pos - skip));
    auto lane = [&](int l) {
      // Slots never hold pos or later, so d - 1 = (pos - 1) - slot is at least 0; empty slots are
      // out of range.
      const __m128i at = _mm_load_si128(positions + l);
      const __m128i ok = _mm_and_si128(_mm_cmpeq_epi32(_mm_load_si128(values + l), x),
                                       _mm_cmplt_epi32(_mm_sub_epi32(here, at), limit));
      return _mm_movemask_ps(_mm_castsi128_ps(_mm_andnot_si128(_mm_cmpeq_epi32(at, other), ok)));
    };
    const unsigned physical = static_cast<unsigned>(lane(0) | lane(1) << 4);
#else
    unsigned physical = 0;
    for (int s = 0; s < kWays; ++s) {
      const std::uint32_t d = pos - b.positions[s];
      physical |= static_cast<unsigned>(b.values[s] == v && d - 1 < format::kMaxD && d != skip) << s;
    }
#endif
    const unsigned h = heads_[i];
    return ((physical >> h) | (physical << (kWays - h))) & 0xFFu;
  }

  // The positions of bucket i, its k-th newest slot at offset k from the returned head.
  const std::uint32_t* positions(std::uint32_t i, unsigned& head) const {
    head = heads_[i];
    return buckets_[i].positions;
  }

  void insert(std::uint32_t i, std::uint32_t pos, std::uint32_t v) {
    const unsigned h = (heads_[i] + kWays - 1) % kWays;
    heads_[i] = static_cast<std::uint8_t>(h);
    buckets_[i].values[h] = v;
    buckets_[i].positions[h] = pos;
  }

private:
  // Distances to this position are all out of range, so an empty slot never matches.
  static constexpr std::uint32_t kEmpty = 0xC0000000u;

  struct alignas(64) Bucket {
    std::uint32_t values[kWays];
    std::uint32_t positions[kWays];
  };

  static Bucket emptyBucket() {
    Bucket b{};
    std::fill(std::begin(b.positions), std::end(b.positions), kEmpty);
    return b;
  }

  int shift_;
  std::vector<Bucket> buckets_;
  std::vector<std::uint8_t> heads_; // slot of each bucket's newest position
};

// `emit(literalStart, literalLength, match)` gets every sequence; the last one has an empty match.
template <class Emit> class LzfseParser {
public:
  LzfseParser(std::span<const std::uint8_t> data, const LiteralPrices& prices, Emit& emit, int hashLog)
      : data_(data.data()), n_(static_cast<std::uint32_t>(data.size())), prices_(prices), emit_(emit),
        finder_(hashLog), sums_(kPriceWindow + 1) {}

  void run() {
    std::uint32_t pos = 0, anchor = 0, rep = 0;
    if (n_ >= 4) {
      const std::uint32_t last = n_ - 4; // last position with four bytes to hash
      while (pos <= last) {
        if (pos + 2 * kPricedLength + 2 > priceEnd_ && priceEnd_ < n_) refreshPrices(pos);
        Candidate c;
        if (!probe(pos, rep, c)) {
          ++pos;
          continue;
        }
        std::uint32_t inserted = pos + 1;
        // One literal more is worth a later match only if that match saves more than it costs.
        while (c.length < kLazyLength && pos + 1 <= last) {
          Candidate next;
          const bool found = probe(pos + 1, rep, next);
          inserted = pos + 2;
          if (!found || next.gain <= c.gain + kLazyMargin) break;
          ++pos;
          c = next;
        }
        emit_(anchor, pos - anchor, Match{c.length, c.distance});
        const std::uint32_t end = pos + c.length;
        insertRange(inserted, std::min(end, last + 1));
        pos = anchor = end;
        rep = c.distance;
      }
    }
    emit_(anchor, n_ - anchor, Match{});
  }

private:
  struct Candidate {
    std::uint32_t length = 0, distance = 0;
    int gain = 0;
  };

  static constexpr std::uint32_t kLazyLength = 32; // longer matches are taken at once
  static constexpr int kLazyMargin = 1 * kBitCost;
  static constexpr std::uint32_t kPricedLength = 32; // literals priced one by one this far
  static constexpr std::uint32_t kDenseInsert = 64;  // longer matches enter the table sparsely
  static constexpr std::uint32_t kPriceWindow = 4096;
  // L, M and D symbols of a new triple, and of one that repeats the last distance.
  static constexpr int kTripleCost = 10 * kBitCost, kRepeatTripleCost = 7 * kBitCost;

  // Looks for a match at pos worth taking, then enters pos in the table (unless its bytes are
  // those of the position before: runs would fill a bucket with one match).
  [[gnu::always_inline]] bool probe(std::uint32_t pos, std::uint32_t rep, Candidate& best) {
    const std::uint8_t* const p = data_ + pos;
    const std::uint32_t v = format::load32(p);
    const std::uint32_t i = finder_.index(v);
    if (pos + 5 <= n_) finder_.prefetch(format::load32(p + 1));
    const unsigned mask = finder_.candidates(i, v, pos, rep);
    const bool repeats = rep != 0 && rep <= pos && format::load32(p - rep) == v;
    const bool found = (mask != 0 || repeats) && evaluate(pos, rep, i, mask, repeats, best);
    if (pos == 0 || format::load32(p - 1) != v) finder_.insert(i, pos, v);
    return found;
  }

  // The best of the repeated distance and the bucket's candidates.
  [[gnu::noinline]] bool evaluate(std::uint32_t pos, std::uint32_t rep, std::uint32_t bucket, unsigned mask,
                                  bool repeats, Candidate& best) const {
    const std::uint8_t* const p = data_ + pos;
    const std::uint32_t limit = n_ - pos;
    std::uint32_t longest = 0; // of the matches looked at
    if (repeats) {
      longest = 4 + commonLength(p - rep + 4, p + 4, limit - 4);
      const int g = gain(pos, longest, rep, true);
      if (g > 0) best = {longest, rep, g};
    }
    unsigned head;
    const std::uint32_t* const slots = finder_.positions(bucket, head);
    for (; mask != 0; mask &= mask - 1) {
      const std::uint32_t d = pos - slots[(head + static_cast<unsigned>(std::countr_zero(mask))) % BucketFinder::kWays];
      // Slots get farther, so only a longer match can beat the ones looked at.
      std::uint32_t len;
      if (limit >= 8) {
        const std::uint64_t x = format::load64(p) ^ format::load64(p - d);
        len = x != 0 ? static_cast<std::uint32_t>(std::countr_zero(x)) / 8 : 8 + commonLength(p - d + 8, p + 8, limit - 8);
      } else {
        len = 4 + commonLength(p - d + 4, p + 4, limit - 4);
      }
      if (len <= longest) continue;
      longest = len;
      const int g = gain(pos, len, d, false);
      if (g > best.gain) best = {len, d, g};
    }
    return best.gain > 0;
  }

  // Bits saved by coding length bytes at pos as a match instead of literals.
  int gain(std::uint32_t pos, std::uint32_t length, std::uint32_t distance, bool repeat) const {
    const std::uint32_t priced = std::min(length, kPricedLength);
    int literals = static_cast<int>(sums_[pos + priced - priceBase_] - sums_[pos - priceBase_]);
    if (length > priced) literals += static_cast<int>(std::min(length - priced, 1u << 16)) * prices_.average();
    const int lengthBits = length < 16 ? 0 : length < 24 ? 3 : length < 56 ? 5 : length < 312 ? 8 : 11;
    if (repeat) return literals - kRepeatTripleCost - lengthBits * kBitCost;
    const int distanceBits = std::bit_width(distance + 4) - 3;
    return literals - kTripleCost - (distanceBits + lengthBits) * kBitCost;
  }

  // Running sums of literal prices over a window from pos, so a run of literals is priced with
  // two loads.
  void refreshPrices(std::uint32_t pos) {
    priceBase_ = pos;
    priceEnd_ = std::min(n_, pos + kPriceWindow);
    std::uint32_t sum = 0;
    for (std::uint32_t i = pos; i < priceEnd_; ++i) {
      sums_[i - pos] = sum;
      sum += static_cast<std::uint32_t>(prices_[data_[i]]);
    }
    sums_[priceEnd_ - pos] = sum;
  }

  void insertRange(std::uint32_t from, std::uint32_t to) {
    if (to <= from) return;
    if (to - from > kDenseInsert) { // the start and the end of a long match are what later data meets
      insertDense(from, from + kDenseInsert / 2);
      from = to - kDenseInsert / 2;
    }
    insertDense(from, to);
  }

  void insertDense(std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t at = from; at < to; ++at) {
      const std::uint32_t v = format::load32(data_ + at);
      if (format::load32(data_ + at - 1) != v) finder_.insert(finder_.index(v), at, v);
    }
  }

  const std::uint8_t* data_;
  std::uint32_t n_;
  const LiteralPrices& prices_;
  Emit& emit_;
  BucketFinder finder_;
  std::vector<std::uint32_t> sums_;
  std::uint32_t priceBase_ = 0, priceEnd_ = 0;
};

} // namespace lzfse::detail
