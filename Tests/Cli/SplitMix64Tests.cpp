#include "velloquin-cli/SplitMix64.h"

#include <gtest/gtest.h>

namespace {

using cli::SplitMix64;

TEST(SplitMix64Test, OutputsOfThePublishedGenerator) {
  SplitMix64 zero(0);
  EXPECT_EQ(zero.next(), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(zero.next(), 0x6e789e6aa1b965f4ULL);
  EXPECT_EQ(zero.next(), 0x06c45d188009454fULL);
  SplitMix64 seven(7);
  EXPECT_EQ(seven.next(), 0x63cbe1e459320dd7ULL);
  // The state wraps modulo 2^64.
  SplitMix64 last(~0ULL);
  EXPECT_EQ(last.next(), 0xe4d971771b652c20ULL);
}

TEST(SplitMix64Test, BoundedDrawsTakeTheHighHalfAndRejectTheBiasedZone) {
  SplitMix64 generator(42);
  std::vector<std::uint64_t> draws;
  for (int i = 0; i < 8; ++i) draws.push_back(generator.next(10));
  EXPECT_EQ(draws, (std::vector<std::uint64_t>{7, 1, 2, 3, 0, 8, 2, 8}));
  // A bound just above 2^63 leaves a biased zone of almost half the range; seed 0 falls in it
  // first and must draw again.
  SplitMix64 rejecting(0);
  EXPECT_EQ(rejecting.next((1ULL << 63) + 1), 243808509735772839ULL);
  SplitMix64 one(5);
  EXPECT_EQ(one.next(1), 0u);
}

TEST(SplitMix64Test, ShufflesFrontToBack) {
  SplitMix64 generator(0);
  std::vector<std::string> list{"a", "b", "c", "d", "e"};
  generator.shuffle(list);
  EXPECT_EQ(list, (std::vector<std::string>{"e", "c", "b", "a", "d"}));
}

TEST(SplitMix64Test, ShortListsDrawNothing) {
  SplitMix64 generator(0);
  std::vector<std::string> one{"x"}, none;
  generator.shuffle(one);
  generator.shuffle(none);
  EXPECT_EQ(one, std::vector<std::string>{"x"});
  std::vector<std::string> list{"a", "b", "c", "d", "e"};
  generator.shuffle(list);
  EXPECT_EQ(list, (std::vector<std::string>{"e", "c", "b", "a", "d"}));
}

} // namespace
