#include "Lzfse/Lzfse.h"

#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Every allocation of this test program passes here, so a test can see how much the decoder
// asks for at once.
namespace {
std::atomic<std::size_t> largestAllocation{0};
std::atomic<std::size_t> largeAllocations{0}; // of 1 MiB or more
constexpr std::size_t kLarge = std::size_t{1} << 20;

void resetAllocationCounts() {
  largestAllocation = 0;
  largeAllocations = 0;
}
} // namespace

void* operator new(std::size_t n) {
  for (std::size_t seen = largestAllocation; n > seen && !largestAllocation.compare_exchange_weak(seen, n);) {
  }
  if (n >= kLarge) ++largeAllocations;
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
// GCC cannot see that these free what the operator new above took from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

Bytes fixture(const std::string& name) {
  return testing_support::readFile(testing_support::fixturePath("lzfse/" + name));
}

std::uint32_t magicAt(const Bytes& stream, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | stream.at(at + i);
  return v;
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

constexpr std::uint32_t kEnd = 0x24787662, kRaw = 0x2D787662, kLzvn = 0x6E787662,
                        kV2 = 0x32787662;

// Block kinds in stream order, walking the headers (only for streams known to be valid).
std::vector<std::uint32_t> blockKinds(const Bytes& s) {
  std::vector<std::uint32_t> kinds;
  std::size_t at = 0;
  for (;;) {
    const std::uint32_t m = magicAt(s, at);
    kinds.push_back(m);
    if (m == kEnd) return kinds;
    if (m == kRaw)
      at += 8 + magicAt(s, at + 4);
    else if (m == kLzvn)
      at += 12 + magicAt(s, at + 8);
    else if (m == kV2) {
      std::uint64_t f0 = magicAt(s, at + 8) | std::uint64_t{magicAt(s, at + 12)} << 32;
      std::uint64_t f1 = magicAt(s, at + 16) | std::uint64_t{magicAt(s, at + 20)} << 32;
      at += magicAt(s, at + 24) + ((f0 >> 20) & 0xFFFFF) + ((f1 >> 40) & 0xFFFFF);
    } else {
      ADD_FAILURE() << "unexpected block kind";
      return kinds;
    }
  }
}

// Decoding damaged input may fail only with lzfse::Error.
void expectRejectedOrDecoded(const Bytes& stream, std::size_t cap = 16u << 20) {
  try {
    const Bytes out = lzfse::decode(stream, cap);
    EXPECT_LE(out.size(), cap);
  } catch (const lzfse::Error&) {
  }
}

const char* const kAllFixtures[] = {"empty",
                                    "hello",
                                    "sentence200",
                                    "text3k",
                                    "text8k",
                                    "random64k",
                                    "dict300k",
                                    "text1536k",
                                    "runs64k",
                                    "random64k-tight",
                                    "runs64k-lzvn",
                                    "eos-only",
                                    "raw-split",
                                    "text8k-v1",
                                    "dict300k-v1",
                                    "lzvn-opcodes",
                                    "mixed-blocks",
                                    "cross-block",
                                    "v2-zero-literal-bits"};

class LzfseFixture : public testing::TestWithParam<const char*> {};

TEST_P(LzfseFixture, DecodesToTheRawBytesAndRoundTrips) {
  const std::string name = GetParam();
  const Bytes raw = fixture(name + ".raw");
  const Bytes stream = fixture(name + ".lzfse");
  EXPECT_EQ(lzfse::decode(stream), raw);
  EXPECT_EQ(lzfse::decode(lzfse::encode(raw)), raw);
}

INSTANTIATE_TEST_SUITE_P(Vectors, LzfseFixture, testing::ValuesIn(kAllFixtures),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

TEST(Lzfse, EncodedSizeWithinTenPercentOfTheReferenceEncoder) {
  for (const char* name : {"sentence200", "text8k", "runs64k", "dict300k", "text1536k", "random64k"}) {
    const Bytes raw = fixture(std::string(name) + ".raw");
    const std::size_t reference = fixture(std::string(name) + ".lzfse").size();
    const std::size_t ours = lzfse::encode(raw).size();
    EXPECT_LE(ours * 10, reference * 11) << name << ": ours " << ours << ", reference " << reference;
  }
}

TEST(Lzfse, BlockKindFollowsInputSize) {
  EXPECT_EQ(lzfse::encode({}), fixture("empty.lzfse")); // zero-length raw block, then the end
  EXPECT_EQ(lzfse::encode(text("hello")), fixture("hello.lzfse"));
  EXPECT_EQ(blockKinds(lzfse::encode(text("abcdefgh"))), (std::vector{kRaw, kEnd})); // not smaller
  EXPECT_EQ(blockKinds(lzfse::encode(fixture("sentence200.raw"))), (std::vector{kLzvn, kEnd}));
  EXPECT_EQ(blockKinds(lzfse::encode(Bytes(4095, 'x'))), (std::vector{kLzvn, kEnd}));
  EXPECT_EQ(blockKinds(lzfse::encode(Bytes(4096, 'x'))), (std::vector{kV2, kEnd}));
  // Incompressible: one raw block (consecutive raw fallbacks merge), input + 12 bytes.
  const Bytes random = fixture("random64k.raw");
  const Bytes encoded = lzfse::encode(random);
  EXPECT_EQ(blockKinds(encoded), (std::vector{kRaw, kEnd}));
  EXPECT_EQ(encoded.size(), random.size() + 12);
}

// ----- round trips

Bytes randomBytes(std::mt19937_64& rng, std::size_t n, int alphabet = 256) {
  Bytes b(n);
  std::uniform_int_distribution<int> pick(0, alphabet - 1);
  for (auto& x : b) x = static_cast<std::uint8_t>(pick(rng));
  return b;
}

// Words from a small vocabulary, like the text the core stores.
Bytes wordText(std::mt19937_64& rng, std::size_t n) {
  static const char* const words[] = {"привет", "hello", "keyboard", "раскладка", "the", "и",
                                      "layout", "слово", "switch",   "0123",      "\n",  ", "};
  std::uniform_int_distribution<int> pick(0, std::size(words) - 1);
  Bytes b;
  while (b.size() < n) {
    const char* w = words[pick(rng)];
    b.insert(b.end(), w, w + std::strlen(w));
    b.push_back(' ');
  }
  b.resize(n);
  return b;
}

// Dictionary-like records: a u64 byte length, a short Latin or Cyrillic word, a random u32. Short
// high-entropy tokens between runs of zeros, where matches barely pay for themselves.
Bytes records(std::mt19937_64& rng, std::size_t n) {
  Bytes b;
  while (b.size() < n) {
    const std::size_t letters = 2 + rng() % 11;
    const bool cyrillic = rng() % 2 == 0;
    Bytes word;
    for (std::size_t i = 0; i < letters; ++i) {
      const unsigned letter = static_cast<unsigned>(rng() % 20);
      if (cyrillic) {
        const unsigned cp = 0x430 + letter;
        word.push_back(static_cast<std::uint8_t>(0xC0 | cp >> 6));
        word.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
      } else {
        word.push_back(static_cast<std::uint8_t>('a' + letter));
      }
    }
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(word.size() >> (8 * i)));
    b.insert(b.end(), word.begin(), word.end());
    const auto value = static_cast<std::uint32_t>(rng());
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  b.resize(n);
  return b;
}

// Random chunks mixed with copies of earlier data at all distances, up to past the largest.
Bytes copies(std::mt19937_64& rng, std::size_t n) {
  Bytes b = randomBytes(rng, std::min<std::size_t>(n, 512));
  std::uniform_int_distribution<int> kind(0, 3);
  while (b.size() < n) {
    const std::size_t len = std::uniform_int_distribution<std::size_t>(1, 3000)(rng);
    if (kind(rng) == 0) {
      const Bytes r = randomBytes(rng, len, 1 + kind(rng) * 60);
      b.insert(b.end(), r.begin(), r.end());
    } else {
      const std::size_t from = std::uniform_int_distribution<std::size_t>(0, b.size() - 1)(rng);
      for (std::size_t i = 0; i < len; ++i) b.push_back(b[from + i]); // may overlap itself
    }
  }
  b.resize(n);
  return b;
}

void expectRoundTrip(const Bytes& input, const std::string& what) {
  const Bytes encoded = lzfse::encode(input);
  Bytes decoded;
  ASSERT_NO_THROW(decoded = lzfse::decode(encoded)) << what;
  ASSERT_EQ(decoded.size(), input.size()) << what;
  EXPECT_TRUE(decoded == input) << what;
}

TEST(Lzfse, RoundTripsRandomAndStructuredData) {
  const std::uint64_t baseSeed = 20240601;
  // Around the kind thresholds, the literal and triple limits of a block, and past 1 MiB.
  const std::size_t sizes[] = {0,
                               1,
                               7,
                               8,
                               9,
                               100,
                               4095,
                               4096,
                               4097,
                               39999,
                               40000,
                               40001,
                               65535,
                               65536,
                               80003,
                               262139,
                               262140,
                               300000,
                               (1u << 20) + 12345};
  for (std::size_t n : sizes) {
    const std::uint64_t seed = baseSeed + n;
    SCOPED_TRACE("size " + std::to_string(n) + ", seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    expectRoundTrip(randomBytes(rng, n), "random");
    expectRoundTrip(randomBytes(rng, n, 3), "three symbols");
    expectRoundTrip(randomBytes(rng, n, 1), "one symbol");
    expectRoundTrip(wordText(rng, n), "words");
    expectRoundTrip(records(rng, n), "records");
    expectRoundTrip(copies(rng, n), "copies");
  }
}

TEST(Lzfse, RoundTripsLongRunsAndFarMatches) {
  std::mt19937_64 rng(7);
  // Runs far longer than one match and more triples than one block holds.
  expectRoundTrip(Bytes(3u << 20, 0), "zeros");
  Bytes pattern;
  for (int i = 0; i < 500000; ++i) pattern.push_back(static_cast<std::uint8_t>("ab"[i % 2]));
  expectRoundTrip(pattern, "period two");
  // A repeat at exactly the largest distance, and one just past it.
  for (std::size_t distance : {262139u, 262140u, 65535u, 65536u}) {
    const Bytes head = randomBytes(rng, 64);
    const Bytes filler = randomBytes(rng, distance - 64);
    const Bytes input = concat({head, filler, head, randomBytes(rng, 100)});
    expectRoundTrip(input, "distance " + std::to_string(distance));
  }
  // Small inputs of every LZVN shape: short and long matches at near and far distances.
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 small(seed);
    expectRoundTrip(copies(small, 8 + small() % 4088), "small copies");
  }
}

// ----- damaged streams

TEST(Lzfse, EveryTruncationIsRejected) {
  for (const char* name :
       {"sentence200", "text8k", "text8k-v1", "raw-split", "cross-block", "v2-zero-literal-bits", "hello"}) {
    const Bytes stream = fixture(std::string(name) + ".lzfse");
    for (std::size_t n = 0; n < stream.size(); ++n) {
      const Bytes cut(stream.begin(), stream.begin() + n);
      EXPECT_THROW(lzfse::decode(cut), lzfse::Error) << name << " cut to " << n;
    }
  }
}

TEST(Lzfse, FlippedBytesNeverCrash) {
  for (const char* name : {"sentence200", "text8k", "text8k-v1", "cross-block", "lzvn-opcodes"}) {
    const Bytes stream = fixture(std::string(name) + ".lzfse");
    for (std::size_t at = 0; at < stream.size(); ++at) {
      for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
        Bytes damaged = stream;
        damaged[at] ^= mask;
        expectRejectedOrDecoded(damaged);
      }
    }
  }
}

TEST(Lzfse, BadMagicIsRejected) {
  Bytes s = fixture("text8k.lzfse");
  s[3] = '3';
  EXPECT_THROW(lzfse::decode(s), lzfse::Error);
  EXPECT_THROW(lzfse::decode(text("bvx")), lzfse::Error);
  EXPECT_THROW(lzfse::decode(text("BVX$")), lzfse::Error);
  // The first end marker ends the stream; whatever follows is not read.
  EXPECT_TRUE(lzfse::decode(text("bvx$garbage")).empty());
}

TEST(Lzfse, BadHeaderFieldsAreRejected) {
  const Bytes v2 = fixture("text8k.lzfse");
  const Bytes v1 = fixture("text8k-v1.lzfse");
  const Bytes lzvn = fixture("sentence200.lzfse");
  struct Case {
    const char* what;
    const Bytes* base;
    std::size_t at;
    std::uint64_t value;
    int width; // bits, starting at bit `at` of the stream
  };
  // v2 bit fields: F0 at byte 8, F1 at 16, F2 at 24.
  const Case cases[] = {
      {"v2 n_raw one high", &v2, 4 * 8, 8193, 32},
      {"v2 n_raw one low", &v2, 4 * 8, 8191, 32},
      {"v2 n_literals above 40000", &v2, 8 * 8, 40004, 20},
      {"v2 n_literals not a multiple of 4", &v2, 8 * 8, 689, 20},
      {"v2 n_matches above 10000", &v2, 8 * 8 + 40, 10001, 20},
      {"v2 literal payload longer than the stream", &v2, 8 * 8 + 20, 0xFFFFF, 20},
      {"v2 l_state out of range", &v2, 24 * 8 + 32, 64, 10},
      {"v2 m_state out of range", &v2, 24 * 8 + 42, 1023, 10},
      {"v2 d_state out of range", &v2, 24 * 8 + 52, 256, 10},
      {"v2 header size below the fixed part", &v2, 24 * 8, 31, 32},
      {"v2 header size one short", &v2, 24 * 8, 183, 32},
      {"v2 header size one long", &v2, 24 * 8, 185, 32},
      {"v2 tables omitted", &v2, 24 * 8, 32, 32},
      {"v2 lmd payload below 8 bytes", &v2, 16 * 8 + 40, 5, 20},
      {"v1 n_payload_bytes wrong", &v1, 8 * 8, 1, 32},
      {"v1 literal_bits positive", &v1, 28 * 8, 1, 32},
      {"v1 literal_bits below -7", &v1, 28 * 8, 0xFFFFFFF8, 32},
      {"v1 literal state out of range", &v1, 32 * 8, 1024, 16},
      {"v1 l_freq sum above 64", &v1, 50 * 8, 60, 16},
      {"v1 d_freq sum below 256", &v1, 130 * 8, 0, 16},
      {"lzvn n_raw one high", &lzvn, 4 * 8, 201, 32},
      {"lzvn n_raw one low", &lzvn, 4 * 8, 199, 32},
      {"lzvn n_raw huge", &lzvn, 4 * 8, 0xFFFFFFFF, 32},
      {"lzvn n_payload one low", &lzvn, 8 * 8, 102, 32},
  };
  for (const Case& c : cases) {
    Bytes s = *c.base;
    for (int i = 0; i < c.width; ++i) {
      const std::size_t bit = c.at + i;
      s[bit / 8] =
          static_cast<std::uint8_t>((s[bit / 8] & ~(1u << (bit % 8))) | (((c.value >> i) & 1) << (bit % 8)));
    }
    EXPECT_NE(s, *c.base) << c.what;
    EXPECT_THROW(lzfse::decode(s), lzfse::Error) << c.what;
  }
  // A v2 header of zeros: no header, no payloads, a block of no length at all.
  EXPECT_THROW(lzfse::decode(concat({text("bvx2"), Bytes(28, 0), text("bvx$")})), lzfse::Error);
}

TEST(Lzfse, SetPaddingBitIsRejected) {
  // text8k's literal stream has 3 unused high bits in its last byte (literal_bits = -3).
  Bytes s = fixture("text8k.lzfse");
  const std::size_t literalEnd = 184 + 450;
  s[literalEnd - 1] |= 0x80;
  EXPECT_THROW(lzfse::decode(s), lzfse::Error);
}

// "bvxn" block around a hand-written LZVN payload; the payload gets its 8-byte end marker.
Bytes lzvnBlock(std::uint32_t nRaw, Bytes payload) {
  payload.insert(payload.end(), {0x06, 0, 0, 0, 0, 0, 0, 0});
  Bytes b = text("bvxn");
  b.resize(12);
  put32(b, 4, nRaw);
  put32(b, 8, static_cast<std::uint32_t>(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

TEST(Lzfse, MatchDistancesMustStayInsideTheOutput) {
  const Bytes end = text("bvx$");
  // Three literals, then a 3-byte match: distance 3 is the whole output, 4 is before the start.
  EXPECT_EQ(lzfse::decode(concat({lzvnBlock(6, {0xE3, 'a', 'b', 'c', 0x00, 0x03}), end})), text("abcabc"));
  EXPECT_THROW(lzfse::decode(concat({lzvnBlock(6, {0xE3, 'a', 'b', 'c', 0x00, 0x04}), end})), lzfse::Error);
  // Distance 0, and a previous-distance match before any distance was set.
  EXPECT_THROW(lzfse::decode(concat({lzvnBlock(6, {0xE3, 'a', 'b', 'c', 0x00, 0x00}), end})), lzfse::Error);
  EXPECT_THROW(lzfse::decode(concat({lzvnBlock(4, {0xE3, 'a', 'b', 'c', 0xF1}), end})), lzfse::Error);
  EXPECT_THROW(lzfse::decode(concat({lzvnBlock(6, {0x46, 'a', 'b', 'c'}), end})), lzfse::Error);
  // A previous-distance match is fine after a distance in the same block, but the previous
  // distance does not carry over into the next LZVN block.
  const Bytes first = lzvnBlock(6, {0xE3, 'a', 'b', 'c', 0x00, 0x03});
  EXPECT_EQ(lzfse::decode(concat({lzvnBlock(7, {0xE3, 'a', 'b', 'c', 0x00, 0x03, 0xF1}), end})),
            text("abcabca"));
  EXPECT_THROW(lzfse::decode(concat({first, lzvnBlock(1, {0xF1}), end})), lzfse::Error);

  // cross-block: raw, then LZVN and v2 blocks that copy from the blocks before them. Without the
  // earlier blocks those matches reach before the start of the output.
  const Bytes cross = fixture("cross-block.lzfse");
  const std::size_t lzvnAt = 8 + magicAt(cross, 4);
  const std::size_t v2At = lzvnAt + 12 + magicAt(cross, lzvnAt + 8);
  EXPECT_THROW(lzfse::decode(Bytes(cross.begin() + lzvnAt, cross.end())), lzfse::Error);
  EXPECT_THROW(lzfse::decode(Bytes(cross.begin() + v2At, cross.end())), lzfse::Error);
}

TEST(Lzfse, UndefinedOpcodesAreRejected) {
  for (int op : {0x1E, 0x26, 0x2E, 0x36, 0x3E, 0x70, 0x7F, 0xD0, 0xDF}) {
    EXPECT_THROW(lzfse::decode(concat(
                     {lzvnBlock(3, {0xE3, 'a', 'b', 'c', static_cast<std::uint8_t>(op)}), text("bvx$")})),
                 lzfse::Error)
        << op;
  }
  // Bytes after the end marker inside the payload.
  Bytes early = lzvnBlock(3, {0xE3, 'a', 'b', 'c'});
  early.insert(early.end(), {0x0E});
  put32(early, 8, magicAt(early, 8) + 1);
  EXPECT_THROW(lzfse::decode(concat({early, text("bvx$")})), lzfse::Error);
}

TEST(Lzfse, OutputCapIsEnforced) {
  const Bytes stream = fixture("text8k.lzfse");
  EXPECT_EQ(lzfse::decode(stream, 8192).size(), 8192u);
  EXPECT_THROW(lzfse::decode(stream, 8191), lzfse::Error);
  EXPECT_THROW(lzfse::decode(fixture("hello.lzfse"), 4), lzfse::Error);
  // Nine blocks, each under the cap, together over it.
  const Bytes mixed = fixture("mixed-blocks.lzfse");
  EXPECT_EQ(lzfse::decode(mixed, 19674).size(), 19674u);
  EXPECT_THROW(lzfse::decode(mixed, 19673), lzfse::Error);
  // A raw block that claims more bytes than the stream holds fails before it allocates.
  Bytes claim = text("bvx-");
  claim.resize(8);
  put32(claim, 4, 0xFFFFFFF0);
  EXPECT_THROW(lzfse::decode(claim), lzfse::Error);
}

TEST(Lzfse, OutputIsReservedOnceFromTheBlockHeaders) {
  std::mt19937_64 rng(11);
  const Bytes input = concat({wordText(rng, 3u << 20), records(rng, 2u << 20)});
  const Bytes stream = lzfse::encode(input);
  ASSERT_GT(blockKinds(stream).size(), 20u);
  resetAllocationCounts();
  const Bytes decoded = lzfse::decode(stream);
  EXPECT_EQ(largeAllocations, 1u);
  EXPECT_LT(largestAllocation, input.size() + 4096);
  EXPECT_TRUE(decoded == input);
}

TEST(Lzfse, AShortStreamCannotMakeTheDecoderReserveMuch) {
  // text8k's v2 block changed to claim 10000 matches and no literals, making up 23.59 MB; its
  // 1.3 KB of match payload can code about 2 MB. A stream may reserve what its payloads could
  // produce, about 2 KB a byte at most, however much its headers claim.
  Bytes s = fixture("text8k.lzfse");
  auto setBits = [&](std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
      const std::size_t bit = at + i;
      s[bit / 8] = static_cast<std::uint8_t>((s[bit / 8] & ~(1u << (bit % 8))) | (((value >> i) & 1) << (bit % 8)));
    }
  };
  setBits(4 * 8, 23590000, 32);
  setBits(8 * 8, 0, 20);
  setBits(8 * 8 + 40, 10000, 20);
  Bytes many; // fifty such blocks
  for (int i = 0; i < 50; ++i) many.insert(many.end(), s.begin(), s.end() - 4);
  many.insert(many.end(), s.end() - 4, s.end());
  for (const Bytes* stream : {&s, &many}) {
    resetAllocationCounts();
    EXPECT_THROW(lzfse::decode(*stream), lzfse::Error);
    EXPECT_LT(largestAllocation, 2048 * stream->size()) << stream->size() << "-byte stream";
  }
}

// Matches at every short distance, where the copy lays down the pattern before copying wide.
TEST(Lzfse, ShortDistanceMatchesRepeatTheirPattern) {
  for (std::uint32_t d = 1; d <= 20; ++d) {
    for (std::uint32_t m : {3u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u, 100u, 300u}) {
      Bytes literals;
      for (std::uint32_t i = 0; i < d; ++i) literals.push_back(static_cast<std::uint8_t>('a' + i));
      Bytes payload;
      if (d < 16) {
        payload.push_back(static_cast<std::uint8_t>(0xE0 | d));
      } else {
        payload.insert(payload.end(), {0xE0, static_cast<std::uint8_t>(d - 16)});
      }
      payload.insert(payload.end(), literals.begin(), literals.end());
      // lrg_d with no literals and up to 10 bytes, then previous-distance matches for the rest.
      const std::uint32_t head = std::min(m, 10u);
      payload.insert(payload.end(), {static_cast<std::uint8_t>((head - 3) << 3 | 7), static_cast<std::uint8_t>(d), 0});
      for (std::uint32_t rest = m - head; rest > 0;) {
        const std::uint32_t chunk = std::min(rest, 271u);
        if (chunk < 16) {
          payload.push_back(static_cast<std::uint8_t>(0xF0 | chunk));
        } else {
          payload.insert(payload.end(), {0xF0, static_cast<std::uint8_t>(chunk - 16)});
        }
        rest -= chunk;
      }
      Bytes expected = literals;
      for (std::uint32_t i = 0; i < m; ++i) expected.push_back(expected[expected.size() - d]);
      EXPECT_EQ(lzfse::decode(concat({lzvnBlock(d + m, payload), text("bvx$")})), expected)
          << "distance " << d << ", length " << m;
    }
  }
}


} // namespace
