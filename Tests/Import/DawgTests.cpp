#include "Import/Dawg.h"
#include "Bytes/ImportError.h"
#include "Import/TrieBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

using namespace zarn;
using testing::ElementsAre;
using testing::Pair;

namespace {

using KeyList = std::vector<std::pair<std::string, std::uint32_t>>;

KeyList walk(const Dawg& dawg) {
  KeyList keys;
  dawg.forEachKey([&](std::span<const std::uint8_t> key, std::uint32_t value) {
    keys.emplace_back(std::string(key.begin(), key.end()), value);
  });
  return keys;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Dawg build(const KeyList& keys, TrieBuilder::Sharing sharing) {
  TrieBuilder builder;
  for (const auto& [key, value] : keys) builder.add(key, value);
  return Dawg(builder.build(sharing));
}

std::string corruptedMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const ImportError& error) {
    EXPECT_EQ(error.kind(), ImportError::Kind::corrupted);
    return error.message();
  }
  return "no error";
}

class BothArrangements : public testing::TestWithParam<TrieBuilder::Sharing> {};

} // namespace

TEST(DawgBlob, RejectsBlocksWhoseLengthDoesNotMatchTheirCount) {
  struct Case {
    Bytes blob;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, "dawg too small"},
      {{1, 0, 0}, "dawg too small"},
      {{2, 0, 0, 0, 0, 0, 0, 0}, "dawg size mismatch"},             // N = 2 needs 12 bytes
      {{1, 0, 0, 0, 0, 0, 0, 0, 0}, "dawg size mismatch"},          // one byte too many
      {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, "dawg size mismatch"}, // 4 + 4N overflows 32 bits
  };
  for (const auto& c : cases)
    EXPECT_EQ(corruptedMessage([&] { Dawg::fromBlob(c.blob); }), c.message) << c.blob.size() << " bytes";
}

TEST(DawgBlob, ReadsLittleEndianUnitsAndTheEmptyTrie) {
  Dawg empty = Dawg::fromBlob(Bytes{0, 0, 0, 0});
  EXPECT_TRUE(empty.units().empty());
  EXPECT_TRUE(walk(empty).empty());
  EXPECT_EQ(empty.lookup({}), std::nullopt);
  EXPECT_EQ(empty.lookup(bytesOf("a")), std::nullopt);

  Dawg two = Dawg::fromBlob(Bytes{2, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0xFF, 0, 0, 0x80});
  EXPECT_THAT(two.units(), ElementsAre(0x04030201u, 0x800000FFu));
  EXPECT_EQ(Dawg::fromBlob(TrieBuilder::block(two.units())), two);
}

TEST_P(BothArrangements, WalksKeysInByteOrderWithPrefixesFirst) {
  Dawg dawg = build({{"b", 3}, {"ab", 2}, {"a", 1}}, GetParam());
  EXPECT_THAT(walk(dawg), ElementsAre(Pair("a", 1), Pair("ab", 2), Pair("b", 3)));
  EXPECT_EQ(dawg.lookup(bytesOf("ab")), 2u);
  EXPECT_EQ(dawg.lookup(bytesOf("a")), 1u);
  EXPECT_EQ(dawg.lookup(bytesOf("abc")), std::nullopt);
  EXPECT_EQ(dawg.lookup(bytesOf("")), std::nullopt);

  Dawg prefixOnly = build({{"abc", 7}, {"", 9}}, GetParam());
  EXPECT_THAT(walk(prefixOnly), ElementsAre(Pair("", 9), Pair("abc", 7)));
  EXPECT_EQ(prefixOnly.lookup(bytesOf("ab")), std::nullopt) << "a key's prefix is no key";
  EXPECT_EQ(prefixOnly.lookup({}), 9u);
}

TEST_P(BothArrangements, RandomKeySetsWalkAndLookUpAsAnOrderedMap) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 40; ++round) {
    std::map<std::string, std::uint32_t> expected;
    int keyCount = 1 + static_cast<int>(random() % 120);
    for (int i = 0; i < keyCount; ++i) {
      std::string key;
      for (std::size_t length = random() % 7; length > 0; --length)
        key += static_cast<char>(round % 2 ? 'a' + random() % 3
                                           : 1 + random() % 255); // narrow and wide alphabets
      expected[key] = random() % 4 == 0 ? 0x7FFFFFFF : random() % 5;
    }
    KeyList keys(expected.begin(), expected.end());
    std::shuffle(keys.begin(), keys.end(), random);
    Dawg dawg = build(keys, GetParam());

    ASSERT_EQ(walk(dawg), KeyList(expected.begin(), expected.end())) << "round " << round;
    for (const auto& [key, value] : expected) {
      EXPECT_EQ(dawg.lookup(bytesOf(key)), value);
      std::string longer = key + "\x01";
      EXPECT_EQ(dawg.lookup(bytesOf(longer)),
                expected.count(longer) ? std::optional(expected[longer]) : std::nullopt);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Arrangements, BothArrangements,
                         testing::Values(TrieBuilder::Sharing::none, TrieBuilder::Sharing::equalSubtrees));

TEST(DawgSharing, SharedChildBlocksAreWalkedFromEveryParent) {
  // x and y have equal subtrees, so both point at one child block; a walk that visits each unit
  // only once would drop the keys under y.
  KeyList keys = {{"xa", 1}, {"xb", 2}, {"ya", 1}, {"yb", 2}};
  Dawg shared = build(keys, TrieBuilder::Sharing::equalSubtrees);
  Dawg separate = build(keys, TrieBuilder::Sharing::none);
  auto used = [](const Dawg& dawg) {
    return std::count_if(dawg.units().begin(), dawg.units().end(), [](auto u) { return u != 0; });
  };
  EXPECT_EQ(used(shared), 7) << "root, x, y, one block of a and b with their two values";
  EXPECT_EQ(used(separate), 11);
  auto offsetOf = [&](const Dawg& dawg, char c) {
    std::uint32_t rootBase = dawg.units()[0] >> 10;
    std::uint32_t node = rootBase ^ static_cast<std::uint8_t>(c);
    return node ^ (dawg.units()[node] >> 10);
  };
  EXPECT_EQ(offsetOf(shared, 'x'), offsetOf(shared, 'y')) << "x and y share their child block";

  EXPECT_EQ(walk(shared), keys);
  EXPECT_EQ(walk(separate), keys);
  EXPECT_EQ(shared.lookup(bytesOf("yb")), 2u);
}

// Every string over {a, b} of length `levels`, laid out by hand as one shared block per level:
// level i's two units sit in block 256 (i + 1) and both point at block 256 (i + 2).
std::vector<std::uint32_t> binaryStrings(std::uint32_t levels, bool withLeaves) {
  auto block = [](std::uint32_t level) { return 256 * (level + 1); };
  std::vector<std::uint32_t> units(block(levels) + 1, 0);
  units[0] = block(0) << 10;
  for (std::uint32_t level = 0; level < levels; ++level)
    for (std::uint32_t c : {'a', 'b'}) {
      std::uint32_t index = block(level) ^ c;
      bool last = level + 1 == levels;
      units[index] = c | (last && withLeaves ? 0x100 : 0) | ((index ^ block(level + 1)) << 10);
    }
  units[block(levels)] = 0x80000000u | 5;
  return units;
}

TEST(DawgSharing, ExponentiallyManyKeysFromFewUnitsStopAtTheKeyBudget) {
  Dawg dawg(binaryStrings(16, true));
  const std::uint64_t total = 16u << 16;
  std::size_t seen = 0;
  std::string previous;
  WalkBudget enough{total, 0};
  dawg.forEachKey(
      [&](std::span<const std::uint8_t> key, std::uint32_t value) {
        std::string text(key.begin(), key.end());
        EXPECT_EQ(value, 5u);
        EXPECT_LT(previous, text);
        previous = text;
        ++seen;
      },
      enough);
  EXPECT_EQ(seen, 1u << 16);
  EXPECT_EQ(enough.remainingKeyBytes, 0u);

  WalkBudget tooSmall{total - 1, 0};
  EXPECT_EQ(corruptedMessage([&] { dawg.forEachKey([](auto, auto) {}, tooSmall); }),
            "dawg keys exceed 1 GiB");
}

TEST(DawgSharing, EveryKeyIsAlsoChargedTheEntryItBecomes) {
  Dawg dawg(binaryStrings(16, true));
  const std::uint64_t keys = 1u << 16;
  WalkBudget exact{keys * (16 + WalkBudget::kDefaultEntryCost)};
  std::size_t seen = 0;
  dawg.forEachKey([&](auto, auto) { ++seen; }, exact);
  EXPECT_EQ(seen, keys);
  EXPECT_EQ(exact.remainingKeyBytes, 0u);

  // Key bytes alone would fit; the entries they make do not.
  WalkBudget bytesOnly{keys * 16};
  std::size_t delivered = 0;
  EXPECT_EQ(corruptedMessage([&] { dawg.forEachKey([&](auto, auto) { ++delivered; }, bytesOnly); }),
            "dawg keys exceed 1 GiB");
  EXPECT_EQ(delivered, keys * 16 / (16 + WalkBudget::kDefaultEntryCost));
}

TEST(DawgMalformed, UnitsThatLoopOrPointOutsideEndTheirBranch) {
  Dawg good = build({{"a", 1}, {"ab", 2}}, TrieBuilder::Sharing::none);
  const std::uint32_t rootBase = good.units()[0] >> 10;
  const std::uint32_t nodeA = rootBase ^ 'a';

  // Node a's block moved onto the root's block (base rootBase): its child for 'a' is node a
  // itself, a cycle, and its value slot is the root's unused one.
  std::vector<std::uint32_t> units = good.units();
  units[nodeA] = (units[nodeA] & 0x3FF) | (std::uint32_t('a') << 10);
  units[rootBase] = 0x80000000u | 1;
  EXPECT_THAT(walk(Dawg(units)), ElementsAre(Pair("a", 1)));

  // Offsets far outside the units: no child, no value, no read outside.
  std::vector<std::uint32_t> outside = good.units();
  outside[nodeA] = (outside[nodeA] & 0x3FF) | (0x3FFFFFu << 10);
  Dawg pointsOutside(outside);
  EXPECT_THAT(walk(pointsOutside), testing::IsEmpty());
  EXPECT_EQ(pointsOutside.lookup(bytesOf("a")), std::nullopt);
  EXPECT_EQ(pointsOutside.lookup(bytesOf("ab")), std::nullopt);
}

TEST(DawgMalformed, AWalkThatProducesNoKeysIsStopped) {
  // 2^40 paths and not one key.
  EXPECT_EQ(corruptedMessage([&] { walk(Dawg(binaryStrings(40, false))); }), "dawg walk exceeds its budget");
}
