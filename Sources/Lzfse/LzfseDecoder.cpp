// LZFSE stream decoder. Every field is checked before it is used: lengths against the input that
// is really there, block sizes against what their payloads can produce, distances against the
// output written so far. Any violation throws lzfse::Error.
#include "Lzfse/Lzfse.h"
#include "Lzfse/LzfseBuffer.h"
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

// The decoded output of the whole stream. It is reserved once at the size the block headers
// announce (each header's size bounded by what its payload could produce, so a short hostile
// stream cannot reserve much), and grows past that only for a stream whose headers lie; every
// block is checked against the cap before anything grows.
class Output {
public:
  Output(std::size_t maxOutput, std::size_t planned) : max_(maxOutput) {
    reserveOutput(buf_, std::min(planned, max_) + kSlack);
  }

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
      copy16(dst, src);
      dst += 16;
      src += 16;
    } while (dst < end);
    return;
  }
  if (d < 8) {
    // Lay down the pattern byte by byte until it is at least 8 bytes long, then copy 8 bytes at
    // a time from a whole number of periods back.
    const std::size_t period = d * ((8 + d - 1) / d);
    std::uint8_t* const patterned = dst + std::min(period, m);
    while (dst < patterned) *dst++ = *src++;
    src = dst - period;
  }
  while (dst < end) {
    std::memcpy(dst, src, 8);
    dst += 8;
    src += 8;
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

// The most an LZFSE block can add to the output: its literals, and per triple at most kMaxM
// bytes, of which all above 15 take extra bits of the match payload, at least one per 215 bytes
// (2359 bytes for 11 bits).
std::uint64_t mostProduced(std::uint32_t nLiterals, std::uint32_t nMatches, std::uint32_t nLmdPayload) {
  return nLiterals + std::min<std::uint64_t>(std::uint64_t{nMatches} * kMaxM, 15ull * nMatches + 1720ull * nLmdPayload);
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
  if (h.nRaw > mostProduced(h.nLiterals, h.nMatches, h.nLmdPayload)) fail("block size larger than its contents");
}

// Reads a bit stream backwards from its end; fields come out in reverse order of writing.
// refill() makes the next 57 bits readable with one 8-byte load that ends at the next unread bit,
// so the 8 bytes before the payload must be readable (a block header always precedes a payload).
// Between refills, peeks and consumes may cover 56 bits and may run past the start of the
// stream, which exhausted() then reports; until then they return bits of the header before it,
// which only move FSE states within their tables.
class BackwardBits {
public:
  BackwardBits(const std::uint8_t* data, std::size_t size, int bits) : data_(data) {
    pos_ = static_cast<std::int64_t>(size) * 8 + bits;
    if (pos_ < 0) fail("bad bit stream");
    if (bits < 0 && (data[size - 1] >> (8 + bits)) != 0) fail("bit stream padding not zero");
  }

  void refill() {
    const std::int64_t bytes = (pos_ + 7) >> 3;
    window_ = load64(data_ + bytes - 8) << (bytes * 8 - pos_);
  }

  // The k bits that follow the first `skip` unread ones; k may be 0, skip + k at most 56.
  std::uint32_t peek(unsigned skip, unsigned k) const {
    return static_cast<std::uint32_t>(((window_ << skip) >> 1) >> (63 - k));
  }
  void consume(unsigned k) {
    window_ <<= k;
    pos_ -= k;
  }

  bool exhausted() const { return pos_ < 0; }

private:
  const std::uint8_t* data_;
  std::int64_t pos_;
  std::uint64_t window_ = 0; // the next bits to read, from the top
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

// A value's state bits come first, then its extra bits, read as one field of totalBits at
// `skip` bits into the window.
inline std::uint32_t decodeValue(const ValueEntry& e, std::uint32_t& state, const BackwardBits& in, unsigned skip) {
  const std::uint32_t bits = in.peek(skip, e.totalBits);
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
  std::uint32_t q0 = h.literalState[0], q1 = h.literalState[1], q2 = h.literalState[2], q3 = h.literalState[3];
  const LiteralEntry* table = s.literalTable.data();
  std::uint8_t* out = s.literals.data();
  for (std::uint32_t i = 0; i < h.nLiterals; i += 4) {
    // Four literals take at most 40 bits. Each state's field starts where the ones before it
    // end, so all four are read from one window without waiting on each other.
    in.refill();
    const LiteralEntry e0 = table[q0], e1 = table[q1], e2 = table[q2], e3 = table[q3];
    out[i] = e0.symbol;
    out[i + 1] = e1.symbol;
    out[i + 2] = e2.symbol;
    out[i + 3] = e3.symbol;
    const unsigned at1 = e0.bits, at2 = at1 + e1.bits, at3 = at2 + e2.bits;
    q0 = e0.base + in.peek(0, e0.bits);
    q1 = e1.base + in.peek(at1, e1.bits);
    q2 = e2.base + in.peek(at2, e2.bits);
    q3 = e3.base + in.peek(at3, e3.bits);
    in.consume(at3 + e3.bits);
    if (in.exhausted()) fail("bit stream exhausted");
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
    in.refill(); // a triple takes at most 54 bits
    const ValueEntry& le = s.lTable[lState];
    const ValueEntry& me = s.mTable[mState];
    const ValueEntry& de = s.dTable[dState];
    const unsigned mAt = le.totalBits, dAt = mAt + me.totalBits;
    const std::size_t l = decodeValue(le, lState, in, 0);
    const std::size_t m = decodeValue(me, mState, in, mAt);
    const std::size_t dv = decodeValue(de, dState, in, dAt);
    in.consume(dAt + de.totalBits);
    if (in.exhausted()) fail("bit stream exhausted");
    if (dv != 0)
      prevD = dv;
    else if (prevD == 0)
      fail("repeat distance with no previous distance");
    if (l > static_cast<std::size_t>(litEnd - lit)) fail("literal length past the literals");
    if (l + m > static_cast<std::size_t>(dstEnd - dst)) fail("block longer than its header says");
    // Both buffers have slack for the wide copy.
    wideCopy(dst, lit, l);
    dst += l;
    lit += l;
    if (prevD > static_cast<std::size_t>(dst - outBegin)) fail("match distance out of range");
    if (m != 0) copyMatch(dst, prevD, m);
    dst += m;
  }
  if (dst != dstEnd) fail("block shorter than its header says");
  out.endBlock(h.nRaw);
}

// What the blocks of the stream can add to the output: each header's size, but never more than
// its payload could produce. The walk stops at the end marker or at the first block that does not
// add up, which the decoding then reports.
std::uint64_t plannedOutput(std::span<const std::uint8_t> input) {
  std::uint64_t total = 0;
  std::size_t pos = 0;
  while (input.size() - pos >= 4) {
    const std::uint8_t* block = input.data() + pos;
    const std::size_t avail = input.size() - pos;
    std::uint64_t produced = 0, size = 0;
    std::uint32_t nLiterals = 0, nMatches = 0, nLmdPayload = 0;
    switch (load32(block)) {
    case kMagicRaw:
      if (avail < kRawHeaderSize) return total;
      produced = load32(block + 4);
      size = kRawHeaderSize + produced;
      break;
    case kMagicLzvn:
      if (avail < kLzvnHeaderSize) return total;
      size = kLzvnHeaderSize + std::uint64_t{load32(block + 8)};
      produced = std::min<std::uint64_t>(load32(block + 4), std::uint64_t{load32(block + 8)} * 136);
      break;
    case kMagicV1:
      if (avail < kV1HeaderSize) return total;
      produced = load32(block + 4);
      nLiterals = load32(block + 12);
      nMatches = load32(block + 16);
      nLmdPayload = load32(block + 24);
      size = kV1HeaderSize + std::uint64_t{load32(block + 20)} + nLmdPayload;
      break;
    case kMagicV2: {
      if (avail < kV2FixedHeaderSize) return total;
      const std::uint64_t f0 = load64(block + 8), f1 = load64(block + 16);
      produced = load32(block + 4);
      nLiterals = static_cast<std::uint32_t>(f0 & 0xFFFFF);
      nMatches = static_cast<std::uint32_t>((f0 >> 40) & 0xFFFFF);
      nLmdPayload = static_cast<std::uint32_t>((f1 >> 40) & 0xFFFFF);
      const std::uint32_t headerSize = load32(block + 24);
      if (headerSize < kV2FixedHeaderSize) return total; // and the walk would not move
      size = std::uint64_t{headerSize} + ((f0 >> 20) & 0xFFFFF) + nLmdPayload;
      break;
    }
    default: return total;
    }
    if (nLiterals > kMaxLiterals || nMatches > kMaxMatches || size > avail) return total;
    if (load32(block) == kMagicV1 || load32(block) == kMagicV2)
      produced = std::min(produced, mostProduced(nLiterals, nMatches, nLmdPayload));
    total += produced;
    pos += static_cast<std::size_t>(size);
  }
  return total;
}

} // namespace
} // namespace lzfse::detail

namespace lzfse {

using namespace detail;
using namespace format;

std::vector<std::uint8_t> decode(std::span<const std::uint8_t> input, std::size_t maxOutput,
                                 std::size_t& consumed) {
  Output out(maxOutput, static_cast<std::size_t>(std::min<std::uint64_t>(plannedOutput(input), maxOutput)));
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
