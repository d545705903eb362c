#include "Text/WordSet.h"

#include "Bytes/ImportError.h"
#include "Text/Unicode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace zarn;
using Codes = std::vector<std::uint8_t>;

namespace {

// Distinct Cyrillic words "ааа", "ааб", … in ascending coded order.
std::vector<std::string> generatedWords(std::size_t n) {
  std::vector<std::string> alphabet;
  for (std::string_view c : {"а", "б", "в", "г", "д", "е", "ё", "ж"}) alphabet.emplace_back(c);
  std::vector<std::string> words;
  for (std::size_t i = 0; i < n; ++i) {
    std::string word;
    for (std::size_t v = i, k = 0; k < 4; ++k, v /= alphabet.size())
      word = alphabet[v % alphabet.size()] + word;
    words.push_back(word);
  }
  return words;
}

std::vector<std::uint8_t> written(const WordSet& set) {
  ByteWriter writer;
  set.write(writer);
  return writer.take();
}

std::string readError(const std::vector<std::uint8_t>& bytes) {
  ByteReader reader(bytes);
  try {
    WordSet::read(reader);
  } catch (const ImportError& error) {
    EXPECT_EQ(error.kind(), ImportError::Kind::corrupted);
    return error.message();
  }
  return "read succeeded";
}

void putU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void putU64(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

TEST(WordSet, EncodeCodesLettersOfTheAlphabet) {
  EXPECT_EQ(WordSet::encode("Ёж"), Codes({7, 8}));
  EXPECT_EQ(WordSet::encode("Е\u0308ж"), Codes({7, 8})); // decomposed Ё meets the composed one
  EXPECT_EQ(WordSet::encode("и\u0306"), Codes({11}));    // й
  EXPECT_EQ(WordSet::encode(""), Codes{});
  for (const char* rejected : {"e-mail", "дом1", "дом ", "domа", "ђак", "е\u0301", "\xD0", "д\xFF"})
    EXPECT_EQ(WordSet::encode(rejected), std::nullopt) << rejected;

  Codes all;
  std::string alphabet(WordSet::alphabet());
  for (std::uint8_t c = 1; c <= 33; ++c) all.push_back(c);
  EXPECT_EQ(WordSet::encode(alphabet), all);
  EXPECT_EQ(WordSet::code("ё"), 7);
  EXPECT_EQ(WordSet::code("я"), 33);
  EXPECT_EQ(WordSet::code("Я"), std::nullopt); // the map holds lower-case letters only

  std::string longest;
  for (int i = 0; i < 255; ++i) longest += "я";
  EXPECT_EQ(WordSet::encode(longest).value().size(), 255u);
  EXPECT_EQ(WordSet::encode(longest + "я"), std::nullopt);
  EXPECT_EQ(WordSet::encode(longest + "Е\u0308"), std::nullopt); // the general path counts too
}

TEST(WordSet, MembershipFoldsCaseAndDuplicates) {
  WordSet set = WordSet::fromWords({"дом", "Дом", "дома", "кот", "cat"});
  EXPECT_EQ(set.count(), 3u);
  EXPECT_FALSE(set.isEmpty());
  for (const char* word : {"ДОМ", "дома", "кот", "Кот"}) EXPECT_TRUE(set.contains(word)) << word;
  for (const char* word : {"до", "котик", "cat", "", "а", "яяя", "дом1"})
    EXPECT_FALSE(set.contains(word)) << word;
}

TEST(WordSet, BlocksHoldThirtyTwoWordsFrontCoded) {
  WordSet full = WordSet::fromWords(generatedWords(32));
  EXPECT_EQ(full.offsets(), std::vector<std::uint32_t>{0});
  WordSet spill = WordSet::fromWords(generatedWords(33));
  ASSERT_EQ(spill.offsets().size(), 2u);
  // The second block holds the 33rd word alone: its head and nothing after it.
  EXPECT_EQ(spill.blob().size() - spill.offsets()[1], 1u + 4u);
  EXPECT_EQ(spill.byteSize(), spill.blob().size() + 8);
  for (const std::string& word : generatedWords(33)) EXPECT_TRUE(spill.contains(word)) << word;

  // "дом" then "дома": head (3, д о м), then shared 3, suffix length 1, "а".
  WordSet pair = WordSet::fromWords({"дома", "дом"});
  EXPECT_EQ(pair.blob(), Codes({3, 5, 16, 14, 3, 1, 1}));
}

TEST(WordSet, AgreesWithAPlainSetOnRandomWords) {
  // A small alphabet and short words give long shared prefixes and many proper prefixes.
  const std::vector<std::string> letters = {"а", "б", "ё", "Я"};
  std::mt19937 random(2024);
  auto randomWord = [&] {
    std::string word;
    for (std::size_t n = random() % 9; n > 0; --n) word += letters[random() % letters.size()];
    return word;
  };
  std::vector<std::string> words;
  std::set<std::string> plain;
  for (int i = 0; i < 3000; ++i) {
    words.push_back(randomWord());
    plain.insert(zarn::unicode::lower(words.back()));
  }
  WordSet set = WordSet::fromWords(words);
  EXPECT_EQ(set.count(), plain.size());
  ByteWriter writer;
  set.write(writer);
  ByteReader reader(writer.data());
  WordSet back = WordSet::read(reader);
  for (int i = 0; i < 20000; ++i) {
    std::string word = randomWord();
    bool expected = plain.count(zarn::unicode::lower(word)) > 0;
    ASSERT_EQ(set.contains(word), expected) << word;
    ASSERT_EQ(back.contains(word), expected) << word;
  }
}

TEST(WordSet, WordSmallerThanEveryHeadLooksInTheFirstBlock) {
  std::vector<std::string> words = generatedWords(100);
  for (std::string& word : words) word = "б" + word; // every head starts with б
  WordSet set = WordSet::fromWords(words);
  EXPECT_FALSE(set.contains("а"));
  words.push_back("а");
  EXPECT_TRUE(WordSet::fromWords(words).contains("а"));
}

TEST(WordSet, EmptySet) {
  WordSet set = WordSet::fromWords(std::vector<std::string>{"cat", "1"});
  EXPECT_TRUE(set.isEmpty());
  EXPECT_FALSE(set.contains("дом"));
  EXPECT_FALSE(set.contains(""));
  EXPECT_EQ(set.byteSize(), 0u);
  EXPECT_EQ(written(set), std::vector<std::uint8_t>(24, 0));
}

TEST(WordSet, WriteThenReadGivesEqualFields) {
  std::vector<std::string> words = generatedWords(1000);
  words.push_back("");
  WordSet set = WordSet::fromWords(words);
  std::vector<std::uint8_t> bytes = written(set);
  EXPECT_EQ(bytes.size(), 8 + 8 + 4 * set.offsets().size() + 8 + set.blob().size());
  bytes.push_back(0xEE); // what follows the set is not the set's business
  ByteReader reader(bytes);
  WordSet back = WordSet::read(reader);
  EXPECT_EQ(back, set);
  EXPECT_EQ(reader.position(), static_cast<std::int64_t>(bytes.size() - 1));
  for (const std::string& word : words) EXPECT_TRUE(back.contains(word)) << word;
  EXPECT_FALSE(back.contains("жжжжж"));

  const std::vector<std::uint8_t> empty = written(WordSet{});
  ByteReader emptyReader(empty);
  EXPECT_EQ(WordSet::read(emptyReader), WordSet{});
}

TEST(WordSet, ReadRejectsDamagedStructure) {
  // Two blocks: 33 words of four letters. Layout: count, n, two offsets, blob length, blob.
  const WordSet set = WordSet::fromWords(generatedWords(33));
  const std::vector<std::uint8_t> good = written(set);
  const std::size_t offsets = 16, blobAt = 32, secondOffset = set.offsets()[1];
  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"cut short", [](auto& b) { b.pop_back(); }, "unexpected end at " + std::to_string(blobAt)},
      {"count beyond input", [](auto& b) { putU64(b, 0, 1u << 30); }, "bad length 1073741824 at 0"},
      {"offset count too small", [](auto& b) { putU64(b, 8, 1); }, "bad offset count 1 at 8"},
      {"offset count too large", [](auto& b) { putU64(b, 0, 32); }, "bad offset count 2 at 8"},
      {"first offset not 0", [](auto& b) { putU32(b, offsets, 1); }, "bad offset 1 at 16"},
      {"offsets not ascending", [](auto& b) { putU32(b, offsets + 4, 0); }, "bad offset 0 at 20"},
      {"offset outside the blob", [](auto& b) { putU32(b, offsets + 4, 100000); }, "bad offset 100000 at 20"},
      {"first block cut before its last word", [&](auto& b) { putU32(b, offsets + 4, secondOffset - 1); },
       "bad block at " + std::to_string(blobAt + secondOffset - 3)},
      {"head longer than the block", [&](auto& b) { b[blobAt + secondOffset] = 9; },
       "bad block at " + std::to_string(blobAt + secondOffset)},
      {"shared longer than the word before", [](auto& b) { b[blobAt + 5] = 5; },
       "bad block at " + std::to_string(blobAt + 5)},
      {"word equal to the one before", [](auto& b) { b[blobAt + 7] = 1; },
       "bad block at " + std::to_string(blobAt + 8)},
      {"last block short of its words", [&](auto& b) { putU64(b, 0, 34); },
       "bad block at " + std::to_string(blobAt + set.blob().size())},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    EXPECT_EQ(readError(bytes), c.message) << c.name;
  }

  std::vector<std::uint8_t> oneWord = written(WordSet::fromWords({"дом"}));
  oneWord.resize(18);
  EXPECT_EQ(readError(oneWord), "unexpected end at 16");

  // Blob bytes with no words, and bytes after the last word of a block.
  std::vector<std::uint8_t> stray(24, 0);
  putU64(stray, 16, 1);
  stray.push_back(0);
  EXPECT_EQ(readError(stray), "bad block at 24");
  WordSet padded(set.count(), set.offsets(), [&] {
    auto blob = set.blob();
    blob.push_back(0);
    return blob;
  }());
  EXPECT_EQ(readError(written(padded)), "bad block at " + std::to_string(blobAt + set.blob().size()));
}

TEST(WordSet, ContainsStaysInsideDamagedData) {
  const WordSet set = WordSet::fromWords(generatedWords(40));
  const std::string member = generatedWords(40)[35];
  ASSERT_TRUE(set.contains(member));
  // Exactly sized buffers, so the address sanitizer sees any read past them.
  auto blobWith = [&](std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> blob(set.blob().begin(), set.blob().end());
    blob[at] = value;
    return blob;
  };
  const std::uint32_t second = set.offsets()[1];
  const std::vector<WordSet> damaged = {
      WordSet(40, {0, 100000}, set.blob()),                                 // offset past the blob
      WordSet(40, {0, second}, {}),                                         // no blob at all
      WordSet(40, {second, 0}, set.blob()),                                 // offsets descend
      WordSet(40, {0, second}, blobWith(second, 255)),                      // head past the blob
      WordSet(40, {0, second}, blobWith(second + 5, 200)),                  // shared past the word
      WordSet(40, {0, second}, blobWith(second + 6, 250)),                  // suffix past the block
      WordSet(40, {0, static_cast<std::uint32_t>(second + 3)}, set.blob()), // block cut inside a word
  };
  for (const WordSet& bad : damaged) {
    for (const std::string& word : generatedWords(64)) bad.contains(word);
    bad.contains("");
  }
  EXPECT_FALSE(damaged[0].contains(member));
  EXPECT_FALSE(damaged[1].contains(member));
}
