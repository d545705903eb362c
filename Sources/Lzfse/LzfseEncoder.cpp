// LZFSE stream encoder. Block kinds follow the size thresholds the platform's own encoder uses:
// raw under 8 bytes, one LZVN block under 4096 bytes, LZFSE v2 blocks above; any block that does
// not come out smaller than its bytes is stored raw instead.
#include "Lzfse/Lzfse.h"
#include "Lzfse/LzfseBuffer.h"
#include "Lzfse/LzfseFormat.h"
#include "Lzfse/LzfseParser.h"
#include "Lzfse/LzvnEncoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace lzfse::detail {
namespace {

using namespace format;

constexpr std::size_t kLzvnLimit = 4096;   // inputs below this get one LZVN block
constexpr std::size_t kRawLimit = 8;       // inputs below this are stored raw
constexpr std::size_t kSegment = 1u << 30; // the match finder's positions are 32-bit

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Forward bit stream, LSB first, into a buffer sized by the caller with 8 bytes to spare; the
// decoder reads it back from the end. Up to 56 bits may be written between flushes.
class BitWriter {
public:
  explicit BitWriter(std::uint8_t* out) : start_(out), out_(out) {}

  // v < 2^k.
  void write(std::uint64_t v, unsigned k) {
    acc_ |= v << count_;
    count_ += k;
  }

  void flush() {
    store64(out_, acc_);
    out_ += count_ / 8;
    acc_ = count_ >= 64 ? 0 : acc_ >> (count_ & ~7u);
    count_ &= 7;
  }

  // Flushes the last partial byte; returns the bytes written and sets the stream's bits field:
  // minus the unused high bits.
  std::size_t finish(int& bitsField) {
    flush();
    bitsField = count_ == 0 ? 0 : -static_cast<int>(8 - count_);
    if (count_ != 0) ++out_;
    return static_cast<std::size_t>(out_ - start_);
  }

private:
  std::uint8_t* start_;
  std::uint8_t* out_;
  std::uint64_t acc_ = 0;
  unsigned count_ = 0;
};

// Scales counts to frequencies summing to exactly 2^logStates, every used symbol at least 1,
// minimising the coded size sum(count * log2(N / freq)): start from the rounded proportional
// share, then move one unit at a time where it gains most (the cost is convex in each frequency,
// so this greedy walk ends at the optimum).
void normalize(const std::uint32_t* counts, int symbols, int logStates, std::uint16_t* freq) {
  const std::int64_t states = std::int64_t{1} << logStates;
  std::uint64_t total = 0;
  for (int s = 0; s < symbols; ++s) total += counts[s];
  std::fill(freq, freq + symbols, 0);
  if (total == 0) { // an unused table still sums to N, as decoders expect
    freq[0] = static_cast<std::uint16_t>(states);
    return;
  }
  std::int64_t sum = 0;
  for (int s = 0; s < symbols; ++s) {
    if (counts[s] == 0) continue;
    freq[s] = static_cast<std::uint16_t>(std::max<std::uint64_t>(
        1, (2 * counts[s] * static_cast<std::uint64_t>(states) + total) / (2 * total)));
    sum += freq[s];
  }
  constexpr double kNever = std::numeric_limits<double>::infinity();
  std::array<double, kLiteralSymbols> up{}, down{};
  auto rate = [&](int s) {
    const double c = counts[s], f = freq[s];
    up[s] = c == 0 ? -kNever : c * std::log2((f + 1) / f);
    down[s] = c == 0 || f <= 1 ? kNever : c * std::log2(f / (f - 1));
  };
  for (int s = 0; s < symbols; ++s) rate(s);
  while (sum != states) {
    int best = 0;
    if (sum < states) {
      for (int s = 1; s < symbols; ++s)
        if (up[s] > up[best]) best = s;
      ++freq[best];
      ++sum;
    } else {
      for (int s = 1; s < symbols; ++s)
        if (down[s] < down[best]) best = s;
      --freq[best];
      --sum;
    }
    rate(best);
  }
}

// FSE encoding of one alphabet: symbol s owns states [start, start + freq). The coder keeps
// x = state + N in [N, 2N): coding s writes the low bits of x that the decoder reads back and
// moves x into s's range, (x >> nb) + N + start - freq.
class FseEncoder {
public:
  void init(const std::uint16_t* freq, int symbols, int logStates) {
    std::uint32_t start = 0;
    const auto states = static_cast<std::int32_t>(1u << logStates);
    for (int s = 0; s < symbols; ++s) {
      const auto f = static_cast<std::int32_t>(freq[s]);
      if (f != 0) {
        // nb is k, or k - 1 for x below f << k: one shift and add finds it.
        const int k = logStates - (std::bit_width(static_cast<std::uint32_t>(f)) - 1);
        entries_[s] = {(k << 16) - (f << k), states + static_cast<std::int32_t>(start) - f};
      }
      start += static_cast<std::uint32_t>(f);
    }
  }

  void encode(std::uint32_t& x, int symbol, BitWriter& out) const {
    const Entry e = entries_[symbol];
    const unsigned nb = (x + static_cast<std::uint32_t>(e.deltaBits)) >> 16;
    out.write(x & ((1u << nb) - 1), nb);
    x = (x >> nb) + static_cast<std::uint32_t>(e.deltaState);
  }

private:
  struct Entry {
    std::int32_t deltaBits = 0, deltaState = 0;
  };
  std::array<Entry, kLiteralSymbols> entries_{};
};

// The v2 header's frequency code (values 0..1047).
void writeFrequency(BitWriter& out, std::uint32_t v) {
  if (v < 2)
    out.write(v << 1, 2);
  else if (v < 4)
    out.write(1 | (v - 2) << 2, 3);
  else if (v < 8)
    out.write(3 | (v - 4) << 3, 5);
  else if (v < 24)
    out.write(7 | (v - 8) << 4, 8);
  else
    out.write(15 | (v - 24) << 4, 14);
}

// Builds the stream's blocks from the parser's sequences.
class BlockWriter {
public:
  BlockWriter(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out, LiteralPrices& prices)
      : input_(input), out_(out), prices_(prices), literals_(kMaxLiterals + 32),
        header_(kV2FixedHeaderSize + kFrequencyCount * 14 / 8 + 16), literalPayload_(kMaxLiterals * 10 / 8 + 16),
        lmdPayload_(8 + kMaxMatches * 7 + 16) {
    triples_.reserve(kMaxMatches);
  }

  void sequence(std::uint32_t literalStart, std::uint32_t l, Match m) {
    const std::uint8_t* lit = input_.data() + literalStart;
    while (l > kMaxL) {
      push({kMaxL, 0, 0}, lit);
      lit += kMaxL;
      l -= kMaxL;
    }
    if (m.length == 0) {
      if (l != 0) push({l, 0, 0}, lit);
      return;
    }
    std::uint32_t rest = m.length;
    const std::uint32_t head = std::min(rest, kMaxM);
    push({l, head, m.distance}, lit);
    rest -= head;
    while (rest > 0) {
      const std::uint32_t chunk = std::min(rest, kMaxM);
      push({0, chunk, m.distance}, nullptr);
      rest -= chunk;
    }
  }

  void finish() { flush(); }

private:
  // d == 0 marks a literal-only triple.
  struct Triple {
    std::uint32_t l, m, d;
  };

  void push(Triple t, const std::uint8_t* lit) {
    if (triples_.size() == kMaxMatches || nLiterals_ + t.l > kMaxLiterals) flush();
    triples_.push_back(t);
    if (t.l != 0) {
      std::uint8_t* dst = literals_.data() + nLiterals_;
      // Runs are short: copy them in wide steps where the input has bytes to spare.
      if (static_cast<std::size_t>(input_.data() + input_.size() - lit) >= t.l + 16)
        wideCopy(dst, lit, t.l);
      else
        std::memcpy(dst, lit, t.l);
    }
    nLiterals_ += t.l;
    blockSize_ += t.l + t.m;
  }

  void flush() {
    if (triples_.empty()) return;
    encodeBlock();
    const std::size_t encoded = headerSize_ + literalSize_ + lmdSize_;
    if (encoded < blockSize_ + kRawHeaderSize) {
      out_.insert(out_.end(), header_.begin(), header_.begin() + static_cast<std::ptrdiff_t>(headerSize_));
      out_.insert(out_.end(), literalPayload_.begin(), literalPayload_.begin() + static_cast<std::ptrdiff_t>(literalSize_));
      out_.insert(out_.end(), lmdPayload_.begin(), lmdPayload_.begin() + static_cast<std::ptrdiff_t>(lmdSize_));
      lastRaw_ = kNoRaw;
    } else {
      appendRaw(input_.data() + blockStart_, blockSize_);
    }
    blockStart_ += blockSize_;
    blockSize_ = 0;
    triples_.clear();
    nLiterals_ = 0;
  }

  // Consecutive raw blocks merge into one.
  void appendRaw(const std::uint8_t* p, std::size_t n) {
    if (lastRaw_ != kNoRaw && lastRawSize_ + n <= std::numeric_limits<std::uint32_t>::max()) {
      lastRawSize_ += n;
      for (int i = 0; i < 4; ++i) out_[lastRaw_ + 4 + i] = static_cast<std::uint8_t>(lastRawSize_ >> (8 * i));
    } else {
      lastRaw_ = out_.size();
      lastRawSize_ = n;
      put32(out_, kMagicRaw);
      put32(out_, static_cast<std::uint32_t>(n));
    }
    out_.insert(out_.end(), p, p + n);
  }

  void encodeBlock() {
    std::array<std::uint32_t, kLiteralSymbols> literalCount{};
    const std::uint8_t* const literals = literals_.data();
    for (std::uint32_t i = 0; i < nLiterals_; ++i) ++literalCount[literals[i]];
    prices_.update(literalCount.data());
    // Literals, padded to a multiple of four.
    const std::uint32_t padding = (4 - nLiterals_ % 4) % 4;
    std::fill_n(literals_.data() + nLiterals_, padding, 0);
    literalCount[0] += padding;
    const std::uint32_t nLiterals = nLiterals_ + padding;

    // L/M/D symbols; a repeated distance is coded as 0 and a literal-only triple reuses the
    // previous distance (or 1 at the start of a block, which is valid after its literals).
    std::array<std::uint32_t, kLSymbols> lCount{};
    std::array<std::uint32_t, kMSymbols> mCount{};
    std::array<std::uint32_t, kDSymbols> dCount{};
    dValues_.resize(triples_.size());
    std::uint32_t prevD = 0;
    for (std::size_t i = 0; i < triples_.size(); ++i) {
      const Triple& t = triples_[i];
      std::uint32_t dv;
      if (t.d == 0) {
        dv = prevD != 0 ? 0 : 1;
        if (prevD == 0) prevD = 1;
      } else if (t.d == prevD) {
        dv = 0;
      } else {
        dv = prevD = t.d;
      }
      dValues_[i] = dv;
      ++lCount[lSymbol(t.l)];
      ++mCount[mSymbol(t.m)];
      ++dCount[dSymbol(dv)];
    }

    std::array<std::uint16_t, kFrequencyCount> freq{};
    std::uint16_t *lFreq = freq.data(), *mFreq = lFreq + kLSymbols, *dFreq = mFreq + kMSymbols,
                  *literalFreq = dFreq + kDSymbols;
    normalize(lCount.data(), kLSymbols, kLLogStates, lFreq);
    normalize(mCount.data(), kMSymbols, kMLogStates, mFreq);
    normalize(dCount.data(), kDSymbols, kDLogStates, dFreq);
    normalize(literalCount.data(), kLiteralSymbols, kLiteralLogStates, literalFreq);

    // Literal payload: four interleaved states, coded from the last group to the first; a
    // literal takes at most 10 bits.
    literalEncoder_.init(literalFreq, kLiteralSymbols, kLiteralLogStates);
    constexpr std::uint32_t kLiteralStates = 1u << kLiteralLogStates;
    std::uint32_t q[4] = {kLiteralStates, kLiteralStates, kLiteralStates, kLiteralStates};
    BitWriter literalBits(literalPayload_.data());
    for (std::size_t i = nLiterals; i > 0; i -= 4) {
      for (int j = 3; j >= 0; --j) literalEncoder_.encode(q[j], literals[i - 4 + j], literalBits);
      literalBits.flush();
    }
    int literalBitsField;
    literalSize_ = literalBits.finish(literalBitsField);
    for (std::uint32_t& x : q) x -= kLiteralStates;

    // L/M/D payload: 8 zero bytes, then the triples from last to first, each D, M, L with its
    // extra bits before its state bits (at most 54 bits a triple).
    std::fill_n(lmdPayload_.data(), 8, 0);
    lEncoder_.init(lFreq, kLSymbols, kLLogStates);
    mEncoder_.init(mFreq, kMSymbols, kMLogStates);
    dEncoder_.init(dFreq, kDSymbols, kDLogStates);
    std::uint32_t lState = 1u << kLLogStates, mState = 1u << kMLogStates, dState = 1u << kDLogStates;
    BitWriter lmdBits(lmdPayload_.data() + 8);
    for (std::size_t i = triples_.size(); i-- > 0;) {
      const Triple& t = triples_[i];
      const std::uint32_t dv = dValues_[i];
      const int ds = dSymbol(dv), ms = mSymbol(t.m), ls = lSymbol(t.l);
      lmdBits.write(dv - dBase(ds), dExtraBits(ds));
      dEncoder_.encode(dState, ds, lmdBits);
      lmdBits.write(t.m - kMBase[ms], kMExtraBits[ms]);
      mEncoder_.encode(mState, ms, lmdBits);
      lmdBits.write(t.l - kLBase[ls], kLExtraBits[ls]);
      lEncoder_.encode(lState, ls, lmdBits);
      lmdBits.flush();
    }
    int lmdBitsField;
    lmdSize_ = 8 + lmdBits.finish(lmdBitsField);
    lState -= 1u << kLLogStates;
    mState -= 1u << kMLogStates;
    dState -= 1u << kDLogStates;

    // Header: fixed fields, then the frequency tables (at most 14 bits each).
    BitWriter tableBits(header_.data() + kV2FixedHeaderSize);
    for (std::uint16_t f : freq) {
      writeFrequency(tableBits, f);
      tableBits.flush();
    }
    int unused;
    headerSize_ = kV2FixedHeaderSize + tableBits.finish(unused);
    const std::uint64_t headerSize = headerSize_;
    const std::uint64_t f0 = nLiterals | std::uint64_t{literalSize_} << 20 |
                             std::uint64_t{triples_.size()} << 40 | std::uint64_t(literalBitsField + 7) << 60;
    const std::uint64_t f1 = q[0] | std::uint64_t{q[1]} << 10 | std::uint64_t{q[2]} << 20 |
                             std::uint64_t{q[3]} << 30 | std::uint64_t{lmdSize_} << 40 |
                             std::uint64_t(lmdBitsField + 7) << 60;
    const std::uint64_t f2 =
        headerSize | std::uint64_t{lState} << 32 | std::uint64_t{mState} << 42 | std::uint64_t{dState} << 52;
    std::uint8_t* h = header_.data();
    store64(h, kMagicV2 | std::uint64_t{static_cast<std::uint32_t>(blockSize_)} << 32);
    store64(h + 8, f0);
    store64(h + 16, f1);
    store64(h + 24, f2);
  }

  static constexpr std::size_t kNoRaw = std::numeric_limits<std::size_t>::max();

  std::span<const std::uint8_t> input_;
  std::vector<std::uint8_t>& out_;
  LiteralPrices& prices_;
  std::vector<Triple> triples_;
  std::vector<std::uint8_t> literals_;
  std::uint32_t nLiterals_ = 0;
  std::vector<std::uint32_t> dValues_;
  // Each at its largest size; the block's lengths are apart.
  std::vector<std::uint8_t> header_, literalPayload_, lmdPayload_;
  std::size_t headerSize_ = 0, literalSize_ = 0, lmdSize_ = 0;
  FseEncoder literalEncoder_, lEncoder_, mEncoder_, dEncoder_;
  std::size_t blockStart_ = 0, blockSize_ = 0;
  std::size_t lastRaw_ = kNoRaw, lastRawSize_ = 0;
};

void appendRawBlock(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out) {
  put32(out, kMagicRaw);
  put32(out, static_cast<std::uint32_t>(input.size()));
  out.insert(out.end(), input.begin(), input.end());
}

void appendLzfseBlocks(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out) {
  LiteralPrices prices;
  BlockWriter writer(input, out, prices);
  auto emit = [&](std::uint32_t start, std::uint32_t l, Match m) { writer.sequence(start, l, m); };
  // 2^13 buckets of eight: 512 KiB, which stays in a core's cache beside the window.
  const int hashLog = std::clamp(static_cast<int>(std::bit_width(input.size())) - 3, 10, 13);
  LzfseParser<decltype(emit)>(input, prices, emit, hashLog).run();
  writer.finish();
}

} // namespace
} // namespace lzfse::detail

namespace lzfse {

using namespace detail;
using namespace format;

std::vector<std::uint8_t> encode(std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> out;
  // Blocks that do not shrink are stored raw, so the output rarely passes the input's size.
  reserveOutput(out, input.size() + input.size() / 64 + 64);
  if (input.size() < kRawLimit) {
    appendRawBlock(input, out);
  } else if (input.size() < kLzvnLimit) {
    appendLzvnBlock(input, out);
    if (out.size() >= input.size() + kRawHeaderSize) {
      out.clear();
      appendRawBlock(input, out);
    }
  } else {
    for (std::size_t at = 0; at < input.size(); at += kSegment)
      appendLzfseBlocks(input.subspan(at, std::min(kSegment, input.size() - at)), out);
  }
  put32(out, kMagicEnd);
  return out;
}

} // namespace lzfse
