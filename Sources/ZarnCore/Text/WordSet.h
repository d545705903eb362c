// A large list of Russian word forms in little memory. Words are coded one byte per letter of
// `alphabet()` (а = 1 … я = 33, ё = 7), sorted as byte strings and front-coded in blocks of 32;
// `contains` binary-searches the block heads and decodes one block.
//
// Invariant of a set made by `fromWords` or accepted by `read`: ⌈count / 32⌉ offsets, the first 0,
// strictly ascending and inside the blob; each block decodes to exactly its words, which are
// distinct and ascending. `read` throws ImportError::corrupted when the bytes break it. A set built
// from raw parts is not checked, and `contains` still never reads outside the blob or the block it
// decodes (damaged data answers false). Immutable; any thread may read it.
#pragma once

#include "Bytes/ByteReader.h"
#include "Bytes/ByteWriter.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

class WordSet {
public:
  static constexpr std::size_t blockSize = 32;
  static constexpr std::size_t maxCodes = 255;

  // "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"
  static std::string_view alphabet();
  // The code of one character (a lower-case letter of the alphabet, compared under canonical
  // equivalence), or none.
  static std::optional<std::uint8_t> code(std::string_view character);
  // The coded form of a word (lower-cased first); none when a character has no code or the word has
  // more than 255 letters.
  static std::optional<std::vector<std::uint8_t>> encode(std::string_view word);
  // Words that `encode` rejects are left out; duplicates count once.
  static WordSet fromWords(const std::vector<std::string>& words);
  static WordSet fromWords(std::span<const std::string_view> words);
  // Throws ImportError::corrupted (the reader's messages, or "bad offset count <n> at <p>",
  // "bad offset <v> at <p>", "bad block at <p>" for a structure that does not hold).
  static WordSet read(ByteReader& reader);

  WordSet() = default;
  // The three fields as they are, unchecked.
  WordSet(std::uint64_t count, std::vector<std::uint32_t> offsets, std::vector<std::uint8_t> blob);

  // Allocation-free for words of plain Cyrillic and ASCII.
  bool contains(std::string_view word) const;
  bool isEmpty() const { return count_ == 0; }
  std::uint64_t count() const { return count_; }
  // The blob plus four bytes per offset: what the set takes on disk apart from its counts.
  std::size_t byteSize() const { return blob_.size() + 4 * offsets_.size(); }
  const std::vector<std::uint32_t>& offsets() const { return offsets_; }
  const std::vector<std::uint8_t>& blob() const { return blob_; }

  void write(ByteWriter& writer) const;

  friend bool operator==(const WordSet& a, const WordSet& b) {
    return a.count_ == b.count_ && a.offsets_ == b.offsets_ && a.blob_ == b.blob_;
  }

private:
  template <class Words> static WordSet build(const Words& words);
  void indexHeads();

  std::uint64_t count_ = 0;
  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint8_t> blob_;
  // Derived, in memory only: the first eight codes of each block head, big-endian and zero-padded,
  // so that the binary search rarely touches the blob.
  std::vector<std::uint64_t> headKeys_;
};

} // namespace zarn
