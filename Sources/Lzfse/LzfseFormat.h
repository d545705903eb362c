// Constants and tables of the LZFSE stream format shared by the encoder and the decoder
// (internal to the codec). All multi-byte fields are little-endian.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lzfse::format {

inline constexpr std::uint32_t kMagicEnd = 0x24787662;  // "bvx$"
inline constexpr std::uint32_t kMagicRaw = 0x2D787662;  // "bvx-"
inline constexpr std::uint32_t kMagicLzvn = 0x6E787662; // "bvxn"
inline constexpr std::uint32_t kMagicV1 = 0x31787662;   // "bvx1"
inline constexpr std::uint32_t kMagicV2 = 0x32787662;   // "bvx2"

inline constexpr std::size_t kV1HeaderSize = 772;
inline constexpr std::size_t kV2FixedHeaderSize = 32;
inline constexpr std::size_t kLzvnHeaderSize = 12;
inline constexpr std::size_t kRawHeaderSize = 8;

// Per-block limits of LZFSE blocks.
inline constexpr std::uint32_t kMaxLiterals = 40000;
inline constexpr std::uint32_t kMaxMatches = 10000;
inline constexpr std::uint32_t kMaxL = 315;
inline constexpr std::uint32_t kMaxM = 2359;
inline constexpr std::uint32_t kMaxD = 262139;
inline constexpr std::uint32_t kMaxLzvnD = 65535;

inline constexpr int kLiteralSymbols = 256, kLSymbols = 20, kMSymbols = 20, kDSymbols = 64;
inline constexpr int kLiteralLogStates = 10, kLLogStates = 6, kMLogStates = 6, kDLogStates = 8;
inline constexpr int kFrequencyCount = kLSymbols + kMSymbols + kDSymbols + kLiteralSymbols;

inline constexpr std::array<std::uint8_t, kLSymbols> kLExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
inline constexpr std::array<std::uint16_t, kLSymbols> kLBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                                10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
inline constexpr std::array<std::uint8_t, kMSymbols> kMExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
inline constexpr std::array<std::uint16_t, kMSymbols> kMBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                                10, 11, 12, 13, 14, 15, 16, 24, 56, 312};

inline constexpr std::uint8_t dExtraBits(int symbol) { return static_cast<std::uint8_t>(symbol / 4); }

// Distance symbols come in groups of four sharing an extra-bit count g; group g starts at
// 4 * (2^g - 1) and its symbols are 2^g apart.
inline constexpr std::uint32_t dBase(int symbol) {
  const int g = symbol / 4;
  return 4u * ((1u << g) - 1u) + static_cast<std::uint32_t>(symbol % 4) * (1u << g);
}

inline constexpr int dSymbol(std::uint32_t d) {
  const int g = std::bit_width(d + 4) - 3; // floor(log2(d + 4)) - 2
  return 4 * g + static_cast<int>((d - 4u * ((1u << g) - 1u)) >> g);
}

inline constexpr int lSymbol(std::uint32_t l) {
  return l < 16 ? static_cast<int>(l) : l < 20 ? 16 : l < 28 ? 17 : l < 60 ? 18 : 19;
}

inline constexpr int mSymbol(std::uint32_t m) {
  return m < 16 ? static_cast<int>(m) : m < 24 ? 16 : m < 56 ? 17 : m < 312 ? 18 : 19;
}

static_assert(dBase(63) + (1u << dExtraBits(63)) - 1 == kMaxD);
static_assert(dSymbol(0) == 0 && dSymbol(3) == 3 && dSymbol(4) == 4 && dSymbol(5) == 4 && dSymbol(11) == 7 &&
              dSymbol(12) == 8 && dSymbol(kMaxD) == 63);
static_assert(kLBase[19] + (1u << kLExtraBits[19]) - 1 == kMaxL);
static_assert(kMBase[19] + (1u << kMExtraBits[19]) - 1 == kMaxM);

// Little-endian loads; on a little-endian host they are plain unaligned loads.
inline std::uint16_t load16(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t load32(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint64_t load64(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  return static_cast<std::uint64_t>(load32(p)) | static_cast<std::uint64_t>(load32(p + 4)) << 32;
}
inline void store64(std::uint8_t* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, sizeof v);
    return;
  }
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Copies 16 bytes; the two ranges may not overlap within those bytes.
inline void copy16(std::uint8_t* dst, const std::uint8_t* src) {
#if defined(__SSE2__)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
#else
  std::memcpy(dst, src, 16);
#endif
}

// Copies n bytes 16 at a time, so it reads and writes up to 15 bytes past n. Short runs are what
// it sees, where this beats a call to memcpy; the empty asm keeps the compiler from turning the
// loop into one.
inline void wideCopy(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  for (std::uint8_t* const end = dst + n; dst < end; dst += 16, src += 16) {
    copy16(dst, src);
#if defined(__GNUC__)
    __asm__("" : "+r"(dst));
#endif
  }
}

} // namespace lzfse::format
