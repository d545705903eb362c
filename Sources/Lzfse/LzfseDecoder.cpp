// LZFSE stream decoder. Every field is checked before it is used: lengths against the input that
// is really there, block sizes against what their payloads can produce, distances against the
// output written so far. Any violation throws lzfse::Error.
#include "Lzfse/Lzfse.h"
#include "Lzfse/LzfseFormat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace lzfse::detail {
namespace {

using namespace format;

[[noreturn]] void fail(const char* what) { throw Error(std::string("lzfse: ") + what); }

// Wide copies may write this many bytes past the end of a block.
constexpr std::size_t kSlack = 32;

// The decoded output of the whole stream; blocks are reserved one at a time so the cap is checked
// before anything grows.
class Output {
public:
  explicit Output(std::size_t maxOutput) : max_(maxOutput) {}

  // Makes room for a block of n bytes; returns where it starts.
  std::uint8_t* beginBlock(std::uint64_t n) {
    if (n > max_ - size_) fail("output exceeds the size limit");
    const std::size_t need = size_ + static_cast<std::size_t>(n) + kSlack;
    if (need > buf_.size()) {
      if (need > buf_.capacity()) {
        const std::size_t limit = max_ > kHuge ? kHuge : max_ + kSlack;
        const std::size_t doubled = std::min(buf_.capacity() * 2, limit);
        buf_.reserve(std::max(need, doubled));
      }
      buf_.resize(need);
    }
    return buf_.data() + size_;
  }
  void endBlock(std::uint64_t n) { size_ += static_cast<std::size_t>(n); }
  std::uint8_t* begin() { return buf_.data(); }

  std::vector<std::uint8_t> take() {
    buf_.resize(size_);
    return std::move(buf_);
  }

private:
  static constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max() / 4;
  std::vector<std::uint8_t> buf_;
  std::size_t size_ = 0;
  std::size_t max_;
};

// Copies a match of length m from distance d back; the source may overlap the destination, so a
// short distance repeats its pattern. May write up to 15 bytes past dst + m.
inline void copyMatch(std::uint8_t* dst, std::size_t d, std::size_t m) {
  const std::uint8_t* src = dst - d;
  std::uint8_t* const end = dst + m;
  if (d >= 16) {
    do {
      std::memcpy(dst, src, 16);
      dst += 16;
      src += 16;
    } while (dst < end);
  } else if (d >= 8) {
    do {
      std::memcpy(dst, src, 8);
      dst += 8;
      src += 8;
    } while (dst < end);
  } else if (d == 1) {
    std::memset(dst, *src, m);
  } else {
    while (dst < end) *dst++ = *src++;
  }
}

// ---------------------------------------------------------------------------------------------
// LZVN

enum class Op : std::uint8_t { smlD, medD, lrgD, preD, smlM, lrgM, smlL, lrgL, nop, eos, invalid };

constexpr std::array<Op, 256> makeOpTable() {
  std::array<Op, 256> t{};
  for (int b = 0; b < 256; ++b) {
    Op op = Op::invalid;
    const int low = b & 7;
    const int l = b >> 6, m = ((b >> 3) & 7) + 3;
    const bool distanceRange = b < 0x70 || (b >= 0x80 && b < 0xA0) || (b >= 0xC0 && b < 0xD0);
    if (b >= 0xA0 && b < 0xC0)
      op = Op::medD;
    else if (b == 0xE0)
      op = Op::lrgL;
    else if (b > 0xE0 && b < 0xF0)
      op = Op::smlL;
    else if (b == 0xF0)
      op = Op::lrgM;
    else if (b > 0xF0)
      op = Op::smlM;
    else if (b == 0x06)
      op = Op::eos;
    else if (b == 0x0E || b == 0x16)
      op = Op::nop;
    else if (distanceRange && m <= 10 - 2 * l) {
      if (low <= 5)
        op = Op::smlD;
      else if (low == 7)
        op = Op::lrgD;
      else if (l >= 1)
        op = Op::preD;
    }
    t[b] = op;
  }
  return t;
}
constexpr std::array<Op, 256> kOps = makeOpTable();

// Decodes one LZVN payload into the block that starts at dst and is exactly nRaw bytes long.
void decodeLzvn(const std::uint8_t* p, std::size_t n, std::uint8_t* outBegin, std::uint8_t* dst,
                std::size_t nRaw) {
  std::uint8_t* const dstEnd = dst + nRaw;
  std::size_t ip = 0;
  std::size_t prevD = 0;
  for (;;) {
    if (ip >= n) fail("lzvn payload ends without its end marker");
    const std::uint8_t b = p[ip];
    const std::size_t left = n - ip;
    std::size_t l = 0, m = 0;
    switch (kOps[b]) {
    case Op::smlD:
      if (left < 2) fail("lzvn opcode truncated");
      l = b >> 6;
      m = ((b >> 3) & 7) + 3;
      prevD = static_cast<std::size_t>(b & 7) << 8 | p[ip + 1];
      ip += 2;
      break;
    case Op::medD: {
      if (left < 3) fail("lzvn opcode truncated");
      const std::uint16_t w = load16(p + ip + 1);
      l = (b >> 3) & 3;
      m = ((b & 7) << 2 | (w & 3)) + 3;
      prevD = w >> 2;
      ip += 3;
      break;
    }
    case Op::lrgD:
      if (left < 3) fail("lzvn opcode truncated");
      l = b >> 6;
      m = ((b >> 3) & 7) + 3;
      prevD = load16(p + ip + 1);
      ip += 3;
      break;
    case Op::preD:
      l = b >> 6;
      m = ((b >> 3) & 7) + 3;
      ip += 1;
      break;
    case Op::smlM:
      m = b & 15;
      ip += 1;
      break;
    case Op::lrgM:
      if (left < 2) fail("lzvn opcode truncated");
      m = p[ip + 1] + 16u;
      ip += 2;
      break;
    case Op::smlL:
      l = b & 15;
      ip += 1;
      break;
    case Op::lrgL:
      if (left < 2) fail("lzvn opcode truncated");
      l = p[ip + 1] + 16u;
      ip += 2;
      break;
    case Op::nop: ip += 1; continue;
    case Op::eos:
      if (left != 8) fail("lzvn end marker is not at the end of its payload");
      if (dst != dstEnd) fail("lzvn block shorter than its header says");
      return;
    case Op::invalid: fail("invalid lzvn opcode");
    }
    if (l != 0) {
      if (n - ip < l) fail("lzvn literals truncated");
      if (static_cast<std::size_t>(dstEnd - dst) < l) fail("lzvn block longer than its header says");
      std::memcpy(dst, p + ip, l);
      ip += l;
      dst += l;
    }
    if (m != 0) {
      if (prevD == 0 || prevD > static_cast<std::size_t>(dst - outBegin))
        fail("lzvn match distance out of range");
      if (static_cast<std::size_t>(dstEnd - dst) < m) fail("lzvn block longer than its header says");
      copyMatch(dst, prevD, m);
      dst += m;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// LZFSE

struct LzfseHeader {
  std::uint32_t nRaw = 0;
  std::uint32_t nLiterals = 0;
  std::uint32_t nMatches = 0;
  std::uint32_t nLiteralPayload = 0;
  std::uint32_t nLmdPayload = 0;
  std::int32_t literalBits = 0;
  std::int32_t lmdBits = 0;
  std::array<std::uint32_t, 4> literalState{};
  std::uint32_t lState = 0, mState = 0, dState = 0;
  // l, m, d and literal frequencies, in that order.
  std::array<std::uint16_t, kFrequencyCount> freq{};
  std::size_t headerSize = 0;

  const std::uint16_t* lFreq() const { return freq.data(); }
  const std::uint16_t* mFreq() const { return freq.data() + kLSymbols; }
  const std::uint16_t* dFreq() const { return freq.data() + kLSymbols + kMSymbols; }
  const std::uint16_t* literalFreq() const { return freq.data() + kLSymbols + kMSymbols + kDSymbols; }
};

LzfseHeader parseV1(const std::uint8_t* p, std::size_t avail) {
  if (avail < kV1HeaderSize) fail("truncated block header");
  LzfseHeader h;
  h.headerSize = kV1HeaderSize;
  h.nRaw = load32(p + 4);
  const std::uint32_t nPayload = load32(p + 8);
  h.nLiterals = load32(p + 12);
  h.nMatches = load32(p + 16);
  h.nLiteralPayload = load32(p + 20);
  h.nLmdPayload = load32(p + 24);
  h.literalBits = static_cast<std::int32_t>(load32(p + 28));
  for (int i = 0; i < 4; ++i) h.literalState[i] = load16(p + 32 + 2 * i);
  h.lmdBits = static_cast<std::int32_t>(load32(p + 40));
  h.lState = load16(p + 44);
  h.mState = load16(p + 46);
  h.dState = load16(p + 48);
  for (int i = 0; i < kFrequencyCount; ++i) h.freq[i] = load16(p + 50 + 2 * i);
  if (static_cast<std::uint64_t>(h.nLiteralPayload) + h.nLmdPayload != nPayload)
    fail("block payload size does not match its parts");
  return h;
}

// The v2 frequency tables: a prefix code per value, packed LSB first.
void parseFrequencies(const std::uint8_t* p, std::size_t size, LzfseHeader& h) {
  std::uint64_t acc = 0;
  int accBits = 0;
  std::size_t ip = 0;
  for (int i = 0; i < kFrequencyCount; ++i) {
    while (accBits <= 56 && ip < size) {
      acc |= static_cast<std::uint64_t>(p[ip++]) << accBits;
      accBits += 8;
    }
    int len;
    std::uint32_t v;
    if ((acc & 1) == 0) {
      len = 2;
      v = (acc >> 1) & 1;
    } else if ((acc & 2) == 0) {
      len = 3;
      v = 2 + ((acc >> 2) & 1);
    } else if ((acc & 4) == 0) {
      len = 5;
      v = 4 + ((acc >> 3) & 3);
    } else if ((acc & 8) == 0) {
      len = 8;
      v = 8 + ((acc >> 4) & 15);
    } else {
      len = 14;
      v = 24 + ((acc >> 4) & 1023);
    }
    if (len > accBits) fail("frequency table truncated");
    h.freq[i] = static_cast<std::uint16_t>(v);
    acc >>= len;
    accBits -= len;
  }
  // Whole bytes left over mean the header size is wrong.
  if (ip != size || accBits >= 8) fail("frequency table size mismatch");
}

LzfseHeader parseV2(const std::uint8_t* p, std::size_t avail) {
  if (avail < kV2FixedHeaderSize) fail("truncated block header");
  LzfseHeader h;
  h.nRaw = load32(p + 4);
  const std::uint64_t f0 = load64(p + 8), f1 = load64(p + 16), f2 = load64(p + 24);
  auto bits = [](std::uint64_t w, int at, int count) {
    return static_cast<std::uint32_t>((w >> at) & ((std::uint64_t{1} << count) - 1));
  };
  h.nLiterals = bits(f0, 0, 20);
  h.nLiteralPayload = bits(f0, 20, 20);
  h.nMatches = bits(f0, 40, 20);
  h.literalBits = static_cast<std::int32_t>(bits(f0, 60, 3)) - 7;
  for (int i = 0; i < 4; ++i) h.literalState[i] = bits(f1, 10 * i, 10);
  h.nLmdPayload = bits(f1, 40, 20);
  h.lmdBits = static_cast<std::int32_t>(bits(f1, 60, 3)) - 7;
  h.headerSize = bits(f2, 0, 32);
  h.lState = bits(f2, 32, 10);
  h.mState = bits(f2, 42, 10);
  h.dState = bits(f2, 52, 10);
  if (h.headerSize < kV2FixedHeaderSize || h.headerSize > avail) fail("bad block header size");
  if (h.headerSize > kV2FixedHeaderSize)
    parseFrequencies(p + kV2FixedHeaderSize, h.headerSize - kV2FixedHeaderSize, h);
  return h;
}

// Table sums above N would overflow the decoding table; below N leave states undefined, which a
// table that is actually used cannot afford.
void checkFrequencies(const std::uint16_t* f, int symbols, int logStates, bool used) {
  std::uint32_t sum = 0;
  for (int i = 0; i < symbols; ++i) sum += f[i];
  const std::uint32_t states = 1u << logStates;
  if (sum > states || (used && sum != states)) fail("bad frequency table");
}

void checkHeader(const LzfseHeader& h, std::size_t avail) {
  if (h.nLiterals > kMaxLiterals || h.nLiterals % 4 != 0) fail("bad literal count");
  if (h.nMatches > kMaxMatches) fail("bad match count");
  if (h.literalBits < -7 || h.literalBits > 0 || h.lmdBits < -7 || h.lmdBits > 0)
    fail("bad bit-stream padding field");
  for (std::uint32_t s : h.literalState)
    if (s >= (1u << kLiteralLogStates)) fail("bad initial state");
  if (h.lState >= (1u << kLLogStates) || h.mState >= (1u << kMLogStates) || h.dState >= (1u << kDLogStates))
    fail("bad initial state");
  const bool lmdUsed = h.nMatches != 0;
  checkFrequencies(h.lFreq(), kLSymbols, kLLogStates, lmdUsed);
  checkFrequencies(h.mFreq(), kMSymbols, kMLogStates, lmdUsed);
  checkFrequencies(h.dFreq(), kDSymbols, kDLogStates, lmdUsed);
  checkFrequencies(h.literalFreq(), kLiteralSymbols, kLiteralLogStates, h.nLiterals != 0);
  if (static_cast<std::uint64_t>(h.headerSize) + h.nLiteralPayload + h.nLmdPayload > avail)
    fail("truncated block payload");
  if (h.nLmdPayload < (h.lmdBits == 0 ? 7u : 8u)) fail("match payload too short");
  // Each triple adds at most kMaxM matched bytes to the literals.
  if (h.nRaw > static_cast<std::uint64_t>(h.nLiterals) + std::uint64_t{h.nMatches} * kMaxM)
    fail("block size larger than its contents");
}

// Reads a bit stream backwards from its end. Fields come out in reverse order of writing.
// Loads take the 8 bytes that end at the field, so the 8 bytes before the payload must be
// readable (a block header always precedes a payload).
class BackwardBits {
public:
  BackwardBits(const std::uint8_t* data, std::size_t size, int bits) : data_(data) {
    pos_ = static_cast<std::int64_t>(size) * 8 + bits;
    if (pos_ < 0) fail("bad bit stream");
    if (bits < 0 && (data[size - 1] >> (8 + bits)) != 0) fail("bit stream padding not zero");
  }

  // k <= 56.
  std::uint32_t read(unsigned k) {
    pos_ -= k;
    if (pos_ < 0) fail("bit stream exhausted");
    const std::int64_t end = (pos_ + k + 7) >> 3;
    const std::uint64_t w = load64(data_ + end - 8);
    const unsigned shift = static_cast<unsigned>(pos_ - (end - 8) * 8);
    return static_cast<std::uint32_t>((w >> (shift & 63)) & ((std::uint64_t{1} << k) - 1));
  }

private:
  const std::uint8_t* data_;
  std::int64_t pos_;
};

struct LiteralEntry {
  std::uint8_t symbol;
  std::uint8_t bits;
  std::uint16_t base;
};

struct ValueEntry {
  std::uint8_t totalBits; // state bits + extra bits
  std::uint8_t extraBits;
  std::uint16_t base;
  std::uint32_t valueBase;
};

// Fills the decoding table: symbols own consecutive state ranges in symbol order. `emit` gets
// (state, symbol, nbits, base).
template <class Emit> void buildTable(const std::uint16_t* freq, int symbols, int logStates, Emit emit) {
  const std::uint32_t states = 1u << logStates;
  std::uint32_t state = 0;
  for (int s = 0; s < symbols; ++s) {
    const std::uint32_t f = freq[s];
    if (f == 0) continue;
    const int k = logStates - (std::bit_width(f) - 1);
    const std::uint32_t j0 = ((2 * states) >> k) - f;
    for (std::uint32_t j = 0; j < f; ++j, ++state) {
      if (j < j0)
        emit(state, s, k, ((f + j) << k) - states);
      else
        emit(state, s, k - 1, (j - j0) << (k - 1));
    }
  }
}

template <class Base, class Extra>
void buildValueTable(const std::uint16_t* freq, int symbols, int logStates, const Base& base,
                     const Extra& extra, ValueEntry* table) {
  buildTable(freq, symbols, logStates, [&](std::uint32_t state, int s, int nbits, std::uint32_t b) {
    table[state] = {static_cast<std::uint8_t>(nbits + extra(s)), extra(s), static_cast<std::uint16_t>(b),
                    base(s)};
  });
}

inline std::uint32_t decodeValue(const ValueEntry* table, std::uint32_t& state, BackwardBits& in) {
  const ValueEntry e = table[state];
  const std::uint32_t bits = in.read(e.totalBits);
  state = e.base + (bits >> e.extraBits);
  return e.valueBase + (bits & ((1u << e.extraBits) - 1));
}

struct LzfseScratch {
  std::array<std::uint8_t, kMaxLiterals + 64> literals{};
  std::array<LiteralEntry, 1u << kLiteralLogStates> literalTable{};
  std::array<ValueEntry, 1u << kLLogStates> lTable{};
  std::array<ValueEntry, 1u << kMLogStates> mTable{};
  std::array<ValueEntry, 1u << kDLogStates> dTable{};
};

void decodeLiterals(const LzfseHeader& h, const std::uint8_t* payload, LzfseScratch& s) {
  if (h.nLiterals == 0) return;
  buildTable(h.literalFreq(), kLiteralSymbols, kLiteralLogStates,
             [&](std::uint32_t state, int sym, int nbits, std::uint32_t base) {
               s.literalTable[state] = {static_cast<std::uint8_t>(sym), static_cast<std::uint8_t>(nbits),
                                        static_cast<std::uint16_t>(base)};
             });
  BackwardBits in(payload, h.nLiteralPayload, h.literalBits);
  std::uint32_t q[4] = {h.literalState[0], h.literalState[1], h.literalState[2], h.literalState[3]};
  const LiteralEntry* table = s.literalTable.data();
  std::uint8_t* out = s.literals.data();
  for (std::uint32_t i = 0; i < h.nLiterals; i += 4) {
    for (int j = 0; j < 4; ++j) {
      const LiteralEntry e = table[q[j]];
      out[i + j] = e.symbol;
      q[j] = e.base + in.read(e.bits);
    }
  }
}

void decodeLzfseBlock(const LzfseHeader& h, const std::uint8_t* block, Output& out, LzfseScratch& s) {
  const std::uint8_t* literalPayload = block + h.headerSize;
  const std::uint8_t* lmdPayload = literalPayload + h.nLiteralPayload;
  decodeLiterals(h, literalPayload, s);

  std::uint8_t* dst = out.beginBlock(h.nRaw);
  std::uint8_t* const outBegin = out.begin();
  std::uint8_t* const dstEnd = dst + h.nRaw;
  if (h.nMatches != 0) {
    buildValueTable(
        h.lFreq(), kLSymbols, kLLogStates, [](int i) -> std::uint32_t { return kLBase[i]; },
        [](int i) { return kLExtraBits[i]; }, s.lTable.data());
    buildValueTable(
        h.mFreq(), kMSymbols, kMLogStates, [](int i) -> std::uint32_t { return kMBase[i]; },
        [](int i) { return kMExtraBits[i]; }, s.mTable.data());
    buildValueTable(h.dFreq(), kDSymbols, kDLogStates, dBase, dExtraBits, s.dTable.data());
  }
  BackwardBits in(lmdPayload, h.nLmdPayload, h.lmdBits);
  std::uint32_t lState = h.lState, mState = h.mState, dState = h.dState;
  const std::uint8_t* lit = s.literals.data();
  const std::uint8_t* const litEnd = lit + h.nLiterals;
  std::size_t prevD = 0;
  for (std::uint32_t t = 0; t < h.nMatches; ++t) {
    const std::size_t l = decodeValue(s.lTable.data(), lState, in);
    const std::size_t m = decodeValue(s.mTable.data(), mState, in);
    const std::size_t dv = decodeValue(s.dTable.data(), dState, in);
    if (dv != 0)
      prevD = dv;
    else if (prevD == 0)
      fail("repeat distance with no previous distance");
    if (l > static_cast<std::size_t>(litEnd - lit)) fail("literal length past the literals");
    if (l + m > static_cast<std::size_t>(dstEnd - dst)) fail("block longer than its header says");
    // Both buffers have slack for the wide copy.
    for (std::size_t i = 0; i < l; i += 16) std::memcpy(dst + i, lit + i, 16);
    dst += l;
    lit += l;
    if (prevD > static_cast<std::size_t>(dst - outBegin)) fail("match distance out of range");
    if (m != 0) copyMatch(dst, prevD, m);
    dst += m;
  }
  if (dst != dstEnd) fail("block shorter than its header says");
  out.endBlock(h.nRaw);
}

} // namespace
} // namespace lzfse::detail

namespace lzfse {

using namespace detail;
using namespace format;

std::vector<std::uint8_t> decode(std::span<const std::uint8_t> input, std::size_t maxOutput,
                                 std::size_t& consumed) {
  Output out(maxOutput);
  std::unique_ptr<LzfseScratch> scratch;
  const std::uint8_t* const base = input.data();
  std::size_t pos = 0;
  for (;;) {
    const std::size_t avail = input.size() - pos;
    if (avail < 4) fail("stream ends without its end marker");
    const std::uint8_t* block = base + pos;
    switch (load32(block)) {
    case kMagicEnd:
      consumed = pos + 4;
      return out.take();
    case kMagicRaw: {
      if (avail < kRawHeaderSize) fail("truncated block header");
      const std::uint32_t n = load32(block + 4);
      if (n > avail - kRawHeaderSize) fail("truncated raw block");
      std::uint8_t* dst = out.beginBlock(n);
      if (n != 0) std::memcpy(dst, block + kRawHeaderSize, n);
      out.endBlock(n);
      pos += kRawHeaderSize + n;
      break;
    }
    case kMagicLzvn: {
      if (avail < kLzvnHeaderSize) fail("truncated block header");
      const std::uint32_t nRaw = load32(block + 4);
      const std::uint32_t nPayload = load32(block + 8);
      if (nPayload > avail - kLzvnHeaderSize) fail("truncated lzvn payload");
      // No opcode produces more than 136 bytes per payload byte.
      if (nRaw > std::uint64_t{nPayload} * 136) fail("block size larger than its contents");
      std::uint8_t* dst = out.beginBlock(nRaw);
      decodeLzvn(block + kLzvnHeaderSize, nPayload, out.begin(), dst, nRaw);
      out.endBlock(nRaw);
      pos += kLzvnHeaderSize + nPayload;
      break;
    }
    case kMagicV1:
    case kMagicV2: {
      const LzfseHeader h = load32(block) == kMagicV1 ? parseV1(block, avail) : parseV2(block, avail);
      checkHeader(h, avail);
      if (!scratch) scratch = std::make_unique<LzfseScratch>();
      decodeLzfseBlock(h, block, out, *scratch);
      pos += h.headerSize + h.nLiteralPayload + h.nLmdPayload;
      break;
    }
    default: fail("bad block magic");
    }
  }
}

std::vector<std::uint8_t> decode(std::span<const std::uint8_t> input, std::size_t maxOutput) {
  std::size_t consumed = 0;
  return decode(input, maxOutput, consumed);
}

} // namespace lzfse
