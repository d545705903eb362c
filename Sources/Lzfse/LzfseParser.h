// Match finding and parsing for LZFSE blocks (internal to the codec).
// The finder keeps, per hash of the next six bytes, a ring of the eight latest positions with
// their next four bytes, so that a position costs one cache line and a vector compare whatever
// the data. The parser is greedy, extends each match back over the literals before it, and
// looks one position further only for matches short enough that a later start can still pay. It
// weighs every match in bits against the literals it replaces, priced from the statistics of the
// last block written. Positions are 32-bit: callers feed at most 2^30 bytes at a time.
#pragma once

#include "Lzfse/LzMatchFinder.h"
#include "Lzfse/LzfseFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Buckets of the eight latest positions whose next bytes hash alike, with their next four bytes,
// so a bucket is checked without touching the input. Each bucket is a ring: inserting writes one
// slot, and heads_ says which slot is the newest.
class BucketFinder {
public:
  static constexpr int kWays = 8;

  explicit BucketFinder(int hashLog)
      : shift_(32 - hashLog), buckets_(std::size_t{1} << hashLog, emptyBucket()), heads_(std::size_t{1} << hashLog) {}

  // Buckets are chosen by the next six bytes: four-byte matches are rarely worth their bits far
  // back, and text fills a bucket keyed on four bytes with them. Needs eight readable bytes.
  std::uint32_t index(const std::uint8_t* p) const {
    return static_cast<std::uint32_t>(((format::load64(p) << 16) * 0x9E3779B97F4A7C15ull) >> (32 + shift_));
  }
  void prefetch(std::uint32_t i) const { __builtin_prefetch(&buckets_[i]); }

  // The slots of bucket i that hold v, as bits by slot.
  unsigned matching(std::uint32_t i, std::uint32_t v) const {
    const Bucket& b = buckets_[i];
#if defined(__SSE2__)
    const __m128i x = _mm_set1_epi32(static_cast<int>(v));
    const __m128i* values = reinterpret_cast<const __m128i*>(b.values);
    const int lo = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_load_si128(values), x)));
    const int hi = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_load_si128(values + 1), x)));
    return static_cast<unsigned>(lo | hi << 4);
#else
    unsigned found = 0;
    for (int s = 0; s < kWays; ++s) found |= static_cast<unsigned>(b.values[s] == v) << s;
    return found;
#endif
  }

  // The distances from pos of the slots in `found`, nearest first, that are in range and not
  // `skip`; returns how many.
  int distances(std::uint32_t i, unsigned found, std::uint32_t pos, std::uint32_t skip, std::uint32_t* out) const {
    const unsigned h = heads_[i];
    unsigned byAge = ((found >> h) | (found << (kWays - h))) & 0xFFu; // bit k: k-th newest slot
    int n = 0;
    for (; byAge != 0; byAge &= byAge - 1) {
      // Slots never hold pos or later; empty ones are out of range.
      const std::uint32_t d = pos - buckets_[i].positions[(h + static_cast<unsigned>(std::countr_zero(byAge))) % kWays];
      out[n] = d;
      n += d - 1 < format::kMaxD && d != skip ? 1 : 0;
    }
    return n;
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
        finder_(hashLog) {}

  void run() {
    std::uint32_t pos = 0, anchor = 0, rep = 0;
    if (n_ >= 16) {
      const std::uint32_t last = n_ - 8; // last position with eight bytes to hash
      std::uint32_t bucket = finder_.index(data_);
      while (pos <= last) {
        Candidate c;
        if (!probe(pos, rep, bucket, c)) {
          ++pos;
          continue;
        }
        std::uint32_t inserted = pos + 1;
        // One literal more is worth a later match only if that match saves more than it costs.
        while (c.length < kLazyLength && pos + 1 <= last) {
          Candidate next;
          // A match one later that ends before this one rarely saves more.
          const bool found = probe(pos + 1, rep, bucket, next, c.length - 1);
          inserted = pos + 2;
          if (!found || next.gain <= c.gain + kLazyMargin) break;
          ++pos;
          c = next;
        }
        // The match may have started among the literals before it.
        while (pos > anchor && pos > c.distance && data_[pos - 1] == data_[pos - 1 - c.distance]) {
          --pos;
          ++c.length;
        }
        emit_(anchor, pos - anchor, Match{c.length, c.distance});
        const std::uint32_t end = pos + c.length;
        insertRange(inserted, std::min(end, last + 1));
        pos = anchor = end;
        rep = c.distance;
        if (pos <= last) bucket = finder_.index(data_ + pos);
      }
    }
    emit_(anchor, n_ - anchor, Match{});
  }

private:
  struct Candidate {
    std::uint32_t length = 0, distance = 0;
    int gain = 0;
  };

  static constexpr std::uint32_t kLazyLength = 16; // longer matches are taken at once
  static constexpr int kLazyMargin = 1 * kBitCost;
  static constexpr std::uint32_t kPricedLength = 16; // literals priced one by one this far
  static constexpr std::uint32_t kDenseInsert = 64;  // longer matches enter the table sparsely
  // L, M and D symbols of a new triple, and of one that repeats the last distance.
  static constexpr int kTripleCost = 10 * kBitCost, kRepeatTripleCost = 7 * kBitCost;

  // Looks for a match at pos worth taking and enters pos in the table (unless its bytes are those
  // of the position before: a run would fill a bucket with one match). `bucket` is pos's bucket on
  // entry and pos + 1's on return.
  [[gnu::always_inline]] bool probe(std::uint32_t pos, std::uint32_t rep, std::uint32_t& bucket, Candidate& best,
                                    std::uint32_t atLeast = 0) {
    const std::uint8_t* const p = data_ + pos;
    const std::uint32_t v = format::load32(p);
    const std::uint32_t i = bucket;
    bucket = pos + 9 <= n_ ? finder_.index(p + 1) : 0;
    finder_.prefetch(bucket);
    const unsigned found = finder_.matching(i, v);
    // A repeated distance is valid wherever it was used before.
    const bool repeats = rep != 0 && format::load32(p - rep) == v;
    const bool worth = (found != 0 || repeats) && evaluate(pos, rep, i, found, repeats, atLeast, best);
    if (pos == 0 || format::load32(p - 1) != v) finder_.insert(i, pos, v);
    return worth;
  }

  // The best of the repeated distance and the bucket's candidates.
  [[gnu::noinline]] bool evaluate(std::uint32_t pos, std::uint32_t rep, std::uint32_t bucket, unsigned found,
                                  bool repeats, std::uint32_t atLeast, Candidate& best) const {
    const std::uint8_t* const p = data_ + pos;
    const std::uint32_t limit = n_ - pos; // at least 8
    // What the bytes from p would cost as literals: the first kPricedLength one by one (summed as
    // far as a candidate needed), the rest at the average.
    std::uint32_t priced = 0;
    int pricedSum = 0;
    auto literals = [&](std::uint32_t length) {
      for (const std::uint32_t upTo = std::min(length, kPricedLength); priced < upTo; ++priced)
        pricedSum += prices_[p[priced]];
      return pricedSum + static_cast<int>(std::min(length - priced, 1u << 16)) * prices_.average();
    };
    std::uint32_t longest = atLeast; // of the matches looked at
    if (repeats) {
      const std::uint32_t len = 4 + commonLength(p - rep + 4, p + 4, limit - 4);
      const int g = literals(len) - matchCost(len, rep, true);
      if (g > 0) best = {len, rep, g};
      longest = std::max(longest, len);
    }
    std::uint32_t distances[BucketFinder::kWays];
    const int n = finder_.distances(bucket, found, pos, rep, distances);
    const std::uint64_t here = format::load64(p);
    for (int k = 0; k < n; ++k) {
      const std::uint32_t d = distances[k];
      // Slots get farther, so only a longer match can beat the ones looked at.
      if (longest >= 8 && (longest >= limit || p[longest] != (p - d)[longest])) continue;
      const std::uint64_t x = here ^ format::load64(p - d);
      const std::uint32_t len = x != 0 ? static_cast<std::uint32_t>(std::countr_zero(x)) / 8
                                       : 8 + commonLength(p - d + 8, p + 8, limit - 8);
      if (len <= longest) continue;
      longest = len;
      const int g = literals(len) - matchCost(len, d, false);
      if (g > best.gain) best = {len, d, g};
    }
    return best.gain > 0;
  }

  // Bits a match costs: its triple's symbols and extra bits.
  static int matchCost(std::uint32_t length, std::uint32_t distance, bool repeat) {
    const int lengthBits = length < 16 ? 0 : length < 24 ? 3 : length < 56 ? 5 : length < 312 ? 8 : 11;
    if (repeat) return kRepeatTripleCost + lengthBits * kBitCost;
    const int distanceBits = std::bit_width(distance + 4) - 3;
    return kTripleCost + (distanceBits + lengthBits) * kBitCost;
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
      if (format::load32(data_ + at - 1) != v) finder_.insert(finder_.index(data_ + at), at, v);
    }
  }

  const std::uint8_t* data_;
  std::uint32_t n_;
  const LiteralPrices& prices_;
  Emit& emit_;
  BucketFinder finder_;
};

} // namespace lzfse::detail
