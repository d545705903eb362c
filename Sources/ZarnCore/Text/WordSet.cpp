#include "Text/WordSet.h"

#include "Bytes/ImportError.h"
#include "Text/StringMap.h"
#include "Text/Unicode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace zarn {

namespace {

constexpr std::string_view kAlphabet = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя";

struct CodeTables {
  StringMap<std::uint8_t> byCharacter;
  // Codes by scalar for U+0400-U+045F (0: no code), for the allocation-free path.
  std::array<std::uint8_t, 0x60> byCyrillicScalar{};

  CodeTables() {
    std::uint8_t next = 1;
    for (std::size_t pos = 0; pos < kAlphabet.size(); ++next) {
      std::size_t start = pos;
      char32_t scalar = unicode::decodeScalar(kAlphabet, pos);
      byCharacter.emplace(std::string(kAlphabet.substr(start, pos - start)), next);
      byCyrillicScalar[scalar - 0x0400] = next;
    }
  }
};

const CodeTables& codeTables() {
  static const CodeTables instance;
  return instance;
}

using CodeBuffer = std::array<std::uint8_t, WordSet::maxCodes>;

// General path: full lower-casing, then each user-perceived character, composed, must be a letter.
std::optional<std::size_t> encodeSlow(std::string_view word, CodeBuffer& out) {
  std::string folded = unicode::nfc(unicode::lower(word));
  const auto& byCharacter = codeTables().byCharacter;
  std::size_t length = 0;
  bool ok = true;
  unicode::forEachCharacter(folded, [&](std::string_view character) {
    if (!ok) return;
    auto it = byCharacter.find(character);
    if (it == byCharacter.end() || length == WordSet::maxCodes)
      ok = false;
    else
      out[length++] = it->second;
  });
  if (!ok) return std::nullopt;
  return length;
}

// Codes `word` into `out`; none when it has no coded form. Plain Cyrillic words never allocate.
std::optional<std::size_t> encodeInto(std::string_view word, CodeBuffer& out) {
  const auto& byScalar = codeTables().byCyrillicScalar;
  std::size_t length = 0;
  for (std::size_t pos = 0; pos < word.size(); pos += 2) {
    auto b0 = static_cast<unsigned char>(word[pos]);
    // An ASCII scalar is a character of its own, and no ASCII character has a code.
    if (b0 < 0x80) return std::nullopt;
    if ((b0 != 0xD0 && b0 != 0xD1) || pos + 1 == word.size()) return encodeSlow(word, out);
    auto b1 = static_cast<unsigned char>(word[pos + 1]);
    if ((b1 & 0xC0) != 0x80) return encodeSlow(word, out);
    char32_t scalar = (char32_t(b0 & 0x1F) << 6) | (b1 & 0x3F);
    if (scalar >= 0x0410 && scalar <= 0x042F)
      scalar += 0x20; // lower-case А-Я
    else if (scalar == 0x0401)
      scalar = 0x0451; // Ё
    std::uint8_t code = scalar < 0x0460 ? byScalar[scalar - 0x0400] : 0;
    // Other letters may still combine with marks that follow; only the general path can tell.
    if (code == 0 || length == WordSet::maxCodes) return encodeSlow(word, out);
    out[length++] = code;
  }
  return length;
}

int compareCodes(const std::uint8_t* a, std::size_t aLength, const std::uint8_t* b, std::size_t bLength) {
  std::size_t shared = std::min(aLength, bLength);
  int order = shared == 0 ? 0 : std::memcmp(a, b, shared);
  if (order != 0) return order;
  return aLength < bLength ? -1 : aLength > bLength ? 1 : 0;
}

// Walks the words of one block, never past `end` (which the caller keeps inside the blob).
struct BlockCursor {
  const std::uint8_t* blob;
  std::size_t pos;
  std::size_t end;
  CodeBuffer word{};
  std::size_t length = 0;

  bool readHead() {
    if (pos >= end) return false;
    std::size_t headLength = blob[pos];
    if (headLength > end - pos - 1) return false;
    std::memcpy(word.data(), blob + pos + 1, headLength);
    length = headLength;
    pos += 1 + headLength;
    return true;
  }

  bool readNext() {
    if (end - pos < 2) return false;
    std::size_t shared = blob[pos];
    std::size_t suffix = blob[pos + 1];
    if (shared > length || shared + suffix > WordSet::maxCodes || suffix > end - pos - 2) return false;
    std::memcpy(word.data() + shared, blob + pos + 2, suffix);
    length = shared + suffix;
    pos += 2 + suffix;
    return true;
  }

  int compare(const CodeBuffer& codes, std::size_t codeLength) const {
    return compareCodes(codes.data(), codeLength, word.data(), length);
  }
};

std::string at(std::size_t position) { return " at " + std::to_string(position); }

// The first eight codes, big-endian, zero-padded: for codes 1-33 the order of these keys agrees
// with the order of the words wherever the keys differ.
std::uint64_t prefixKey(const std::uint8_t* codes, std::size_t length) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) key = (key << 8) | (i < length ? codes[i] : 0);
  return key;
}

} // namespace

std::string_view WordSet::alphabet() { return kAlphabet; }

std::optional<std::uint8_t> WordSet::code(std::string_view character) {
  const auto& byCharacter = codeTables().byCharacter;
  auto it = byCharacter.find(character);
  if (it == byCharacter.end() && !unicode::isTriviallyNFC(character))
    it = byCharacter.find(unicode::nfc(character));
  if (it == byCharacter.end()) return std::nullopt;
  return it->second;
}

std::optional<std::vector<std::uint8_t>> WordSet::encode(std::string_view word) {
  CodeBuffer codes;
  auto length = encodeInto(word, codes);
  if (!length) return std::nullopt;
  return std::vector<std::uint8_t>(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(*length));
}

template <class Words> WordSet WordSet::build(const Words& words) {
  // All coded words go into one arena; entries sort by an 8-byte big-endian prefix first, so most
  // comparisons never touch the arena.
  struct Entry {
    std::uint64_t prefix;
    std::size_t offset;
    std::uint8_t length;
  };
  std::vector<std::uint8_t> arena;
  std::vector<Entry> entries;
  entries.reserve(words.size());
  CodeBuffer codes;
  for (const auto& word : words) {
    auto length = encodeInto(word, codes);
    if (!length) continue;
    entries.push_back({prefixKey(codes.data(), *length), arena.size(), static_cast<std::uint8_t>(*length)});
    arena.insert(arena.end(), codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(*length));
  }
  auto compare = [&](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    return compareCodes(arena.data() + a.offset, a.length, arena.data() + b.offset, b.length);
  };
  std::sort(entries.begin(), entries.end(),
            [&](const Entry& a, const Entry& b) { return compare(a, b) < 0; });
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [&](const Entry& a, const Entry& b) { return compare(a, b) == 0; }),
                entries.end());

  WordSet set;
  set.count_ = entries.size();
  set.offsets_.reserve((entries.size() + blockSize - 1) / blockSize);
  set.blob_.reserve(arena.size() / 2 + entries.size() * 2);
  const std::uint8_t* previous = nullptr;
  std::size_t previousLength = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::uint8_t* word = arena.data() + entries[i].offset;
    std::size_t length = entries[i].length;
    if (i % blockSize == 0) {
      if (set.blob_.size() > UINT32_MAX) throw std::length_error("word set larger than its 32-bit offsets");
      set.offsets_.push_back(static_cast<std::uint32_t>(set.blob_.size()));
      set.blob_.push_back(static_cast<std::uint8_t>(length));
      set.blob_.insert(set.blob_.end(), word, word + length);
    } else {
      std::size_t shared = 0;
      while (shared < length && shared < previousLength && word[shared] == previous[shared]) ++shared;
      set.blob_.push_back(static_cast<std::uint8_t>(shared));
      set.blob_.push_back(static_cast<std::uint8_t>(length - shared));
      set.blob_.insert(set.blob_.end(), word + shared, word + length);
    }
    previous = word;
    previousLength = length;
  }
  set.indexHeads();
  return set;
}

WordSet::WordSet(std::uint64_t count, std::vector<std::uint32_t> offsets, std::vector<std::uint8_t> blob)
    : count_(count), offsets_(std::move(offsets)), blob_(std::move(blob)) {
  indexHeads();
}

void WordSet::indexHeads() {
  headKeys_.clear();
  headKeys_.reserve(offsets_.size());
  for (std::uint32_t offset : offsets_) {
    // Damaged heads get a key from the bytes that are there; contains checks them again.
    if (offset >= blob_.size()) {
      headKeys_.push_back(0);
      continue;
    }
    std::size_t length = std::min<std::size_t>(blob_[offset], blob_.size() - offset - 1);
    headKeys_.push_back(prefixKey(blob_.data() + offset + 1, length));
  }
}

WordSet WordSet::fromWords(const std::vector<std::string>& words) { return build(words); }
WordSet WordSet::fromWords(std::span<const std::string_view> words) { return build(words); }

bool WordSet::contains(std::string_view word) const {
  if (offsets_.empty()) return false;
  CodeBuffer codes;
  auto found = encodeInto(word, codes);
  if (!found) return false;
  std::size_t length = *found;

  // Block bounds, clamped so that damaged offsets can only make the answer false.
  auto blockEnd = [&](std::size_t block) {
    std::size_t end = block + 1 < offsets_.size() ? offsets_[block + 1] : blob_.size();
    return std::min(end, blob_.size());
  };
  const std::uint64_t key = prefixKey(codes.data(), length);
  std::size_t lo = 0, hi = offsets_.size() - 1;
  while (lo < hi) {
    std::size_t mid = (lo + hi + 1) / 2;
    bool less = key < headKeys_[mid];
    if (key == headKeys_[mid]) {
      BlockCursor head{blob_.data(), offsets_[mid], blockEnd(mid)};
      if (!head.readHead()) return false;
      less = head.compare(codes, length) < 0;
    }
    if (less)
      hi = mid - 1;
    else
      lo = mid;
  }
  // Walk block lo without decoding it: `match` is the length of the prefix that the current word
  // shares with the coded word, which the current word precedes. A word sharing more than `match`
  // with its predecessor still precedes it; one sharing less follows it.
  std::size_t pos = offsets_[lo], end = blockEnd(lo);
  if (pos >= end) return false;
  std::size_t currentLength = blob_[pos];
  if (currentLength > end - pos - 1) return false;
  const std::uint8_t* suffix = blob_.data() + pos + 1;
  std::size_t suffixLength = currentLength, match = 0;
  pos += 1 + currentLength;
  for (;;) {
    std::size_t k = 0;
    while (k < suffixLength && match + k < length && suffix[k] == codes[match + k]) ++k;
    match += k;
    if (k == suffixLength && match == length) return true;
    if (k < suffixLength && (match == length || codes[match] < suffix[k])) return false;
    // The current word precedes the coded word; find the next one that shares exactly `match`.
    for (;;) {
      if (end - pos < 2) return false;
      std::size_t shared = blob_[pos];
      suffixLength = blob_[pos + 1];
      if (shared > currentLength || suffixLength > end - pos - 2) return false;
      suffix = blob_.data() + pos + 2;
      pos += 2 + suffixLength;
      currentLength = shared + suffixLength;
      if (shared < match) return false;
      if (shared == match) break;
    }
  }
}

void WordSet::write(ByteWriter& writer) const {
  writer.count(count_);
  writer.count(offsets_.size());
  for (std::uint32_t offset : offsets_) writer.u32(offset);
  writer.bytes(blob_);
}

WordSet WordSet::read(ByteReader& reader) {
  std::uint64_t count = reader.count();
  std::size_t offsetCountAt = static_cast<std::size_t>(reader.position());
  std::uint64_t offsetCount = reader.count();
  // count() bounds both by the input's size, so neither sum overflows.
  if (offsetCount != (count + blockSize - 1) / blockSize)
    throw ImportError::corrupted("bad offset count " + std::to_string(offsetCount) + at(offsetCountAt));
  std::size_t offsetsAt = static_cast<std::size_t>(reader.position());
  std::vector<std::uint32_t> offsets;
  offsets.reserve(reader.safeReserve(offsetCount, 4));
  for (std::uint64_t i = 0; i < offsetCount; ++i) offsets.push_back(reader.u32());
  std::size_t blobAt = static_cast<std::size_t>(reader.position()) + 8;
  std::vector<std::uint8_t> blob = reader.bytes();

  for (std::size_t i = 0; i < offsets.size(); ++i) {
    bool ordered = i == 0 ? offsets[0] == 0 : offsets[i] > offsets[i - 1];
    if (!ordered || offsets[i] >= blob.size())
      throw ImportError::corrupted("bad offset " + std::to_string(offsets[i]) + at(offsetsAt + 4 * i));
  }
  if (offsets.empty() && !blob.empty()) throw ImportError::corrupted("bad block" + at(blobAt));

  // Every block must hold exactly its words, in strictly ascending order across the whole set.
  CodeBuffer previous{};
  std::size_t previousLength = 0;
  for (std::size_t block = 0; block < offsets.size(); ++block) {
    std::size_t end = block + 1 < offsets.size() ? offsets[block + 1] : blob.size();
    std::uint64_t words = block + 1 < offsets.size() ? blockSize : count - blockSize * block;
    BlockCursor cursor{blob.data(), offsets[block], end};
    for (std::uint64_t i = 0; i < words; ++i) {
      bool ok = i == 0 ? cursor.readHead() : cursor.readNext();
      if (ok && (block > 0 || i > 0))
        ok = compareCodes(previous.data(), previousLength, cursor.word.data(), cursor.length) < 0;
      if (!ok) throw ImportError::corrupted("bad block" + at(blobAt + cursor.pos));
      std::memcpy(previous.data(), cursor.word.data(), cursor.length);
      previousLength = cursor.length;
    }
    if (cursor.pos != end) throw ImportError::corrupted("bad block" + at(blobAt + cursor.pos));
  }
  return WordSet(count, std::move(offsets), std::move(blob));
}

} // namespace zarn
