#include "Model/NGramIndex.h"

#include <algorithm>
#include <bit>

namespace zarn {

namespace {

// The bytes of a key of at most 7 bytes, the first in the lowest byte.
std::uint64_t packedBytes(std::string_view key) {
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < key.size(); ++i)
    bytes |= static_cast<std::uint64_t>(static_cast<unsigned char>(key[i])) << (8 * i);
  return bytes;
}

} // namespace

std::uint64_t NGramIndex::prefix(std::uint64_t key, std::size_t length) {
  return (key & ((1ull << (8 * length)) - 1)) | (static_cast<std::uint64_t>(length) << kLengthShift);
}

std::optional<NGramIndex> NGramIndex::build(const Lexicon& lexicon, std::uint32_t langID, std::size_t longest) {
  struct Kept {
    std::uint64_t key;
    std::int64_t weight;
    bool known;
  };
  std::vector<Kept> kept;
  for (const auto& [key, setID] : lexicon.ngrams) {
    if (key.empty() || key.size() > longest) continue; // never looked up
    auto set = lexicon.featureSets.find(setID);
    if (set == lexicon.featureSets.end()) continue;
    std::int64_t weight = 0;
    bool known = false;
    for (const Feature& feature : set->second) {
      if (feature.langID != langID) continue;
      weight += feature.weight;
      known = known || feature.isKnownWord;
    }
    if (weight == 0 && !known) continue;
    if (key.size() > maxKeyLength) return std::nullopt;
    kept.push_back(Kept{prefix(packedBytes(key), key.size()), weight, known});
  }

  // The kept keys and all their prefixes, each once; the table is at most half full. The length
  // sits above the bytes, so the sorted keys come shortest first and a prefix is in place before
  // the keys that extend it.
  std::vector<std::uint64_t> all;
  all.reserve(kept.size() * 2);
  for (const Kept& k : kept)
    for (std::size_t n = 1, length = k.key >> kLengthShift; n <= length; ++n) all.push_back(prefix(k.key, n));
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());

  NGramIndex index;
  index.slots_.assign(std::bit_ceil(std::max<std::size_t>(all.size() * 2, 16)), Slot{});
  index.mask_ = index.slots_.size() - 1;
  index.shift_ = 64 - std::countr_zero(index.slots_.size());
  for (std::uint64_t key : all) {
    index.insert(key);
    const std::size_t length = key >> kLengthShift;
    if (length > 1) index.find(prefix(key, length - 1))->key |= kExtended;
  }
  for (const Kept& k : kept) {
    Slot* slot = index.find(k.key);
    slot->weight = k.weight;
    if (k.known) slot->key |= kKnown;
  }
  index.entries_ = all.size();
  return index;
}

NGramIndex::Slot* NGramIndex::find(std::uint64_t key) {
  return const_cast<Slot*>(static_cast<const NGramIndex&>(*this).find(key));
}

void NGramIndex::insert(std::uint64_t key) {
  std::size_t at = home(key);
  while (slots_[at].key != 0 && (slots_[at].key & kKeyBits) != key) at = (at + 1) & mask_;
  if (slots_[at].key == 0) slots_[at].key = key;
}

void NGramIndex::score(std::string_view marked, std::size_t longest, std::int64_t& total, bool& known) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(marked.data());
  const std::size_t n = marked.size();
  const std::size_t cap = std::min(longest, maxKeyLength);
  std::uint64_t flags = 0;
  for (std::size_t start = 0; start < n; ++start) {
    const std::size_t lengths = std::min(cap, n - start);
    std::uint64_t key = 0; // the bytes so far and their count
    for (std::size_t length = 0; length < lengths; ++length) {
      key += (static_cast<std::uint64_t>(bytes[start + length]) << (8 * length)) + (1ull << kLengthShift);
      const Slot* slot = find(key);
      if (!slot) break;
      total += slot->weight;
      flags |= slot->key;
      if (!(slot->key & kExtended)) break;
    }
  }
  known = known || (flags & kKnown) != 0;
}

} // namespace zarn
