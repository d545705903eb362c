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
  index.narrow();
  return index;
}

void NGramIndex::narrow() {
  std::vector<std::uint64_t> narrow(slots_.size(), 0);
  for (const Slot& slot : slots_) {
    if (slot.key == 0) continue;
    const std::size_t length = (slot.key >> kLengthShift) & 7;
    if (length > kNarrowKeyLength || slot.weight < kNarrowWeightMin || slot.weight > kNarrowWeightMax) return;
    const std::uint64_t key = (slot.key & ((1ull << kLengthShift) - 1)) | (static_cast<std::uint64_t>(length) << kNarrowLengthShift);
    std::size_t at = home(key);
    while (narrow[at] != 0) at = (at + 1) & mask_;
    narrow[at] = key | (slot.key & kKnown ? kNarrowKnown : 0) | (slot.key & kExtended ? kNarrowExtended : 0) |
                 (static_cast<std::uint64_t>(slot.weight) << kNarrowWeightShift);
  }
  narrow_ = std::move(narrow);
  slots_ = {};
}

NGramIndex::Slot* NGramIndex::find(std::uint64_t key) {
  return const_cast<Slot*>(static_cast<const NGramIndex&>(*this).find(key));
}

void NGramIndex::insert(std::uint64_t key) {
  std::size_t at = home(key);
  while (slots_[at].key != 0 && (slots_[at].key & kKeyBits) != key) at = (at + 1) & mask_;
  if (slots_[at].key == 0) slots_[at].key = key;
}

namespace {

// Adds what every slice of `marked` of at most `cap` bytes brings; `probe(key, length)` finds the
// slice whose bytes (the first in the lowest byte) are `key`.
template <class Probe>
void sumSlices(std::string_view marked, std::size_t cap, std::int64_t& total, bool& known, Probe&& probe) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(marked.data());
  const std::size_t n = marked.size();
  bool anyKnown = false;
  for (std::size_t start = 0; start < n; ++start) {
    const std::size_t lengths = std::min(cap, n - start);
    std::uint64_t key = 0;
    for (std::size_t length = 0; length < lengths; ++length) {
      key |= static_cast<std::uint64_t>(bytes[start + length]) << (8 * length);
      const auto found = probe(key, length + 1);
      if (!found.present) break;
      total += found.weight;
      anyKnown = anyKnown || found.known;
      if (!found.extended) break;
    }
  }
  known = known || anyKnown;
}

struct Found {
  bool present = false, known = false, extended = false;
  std::int64_t weight = 0;
};

} // namespace

void NGramIndex::score(std::string_view marked, std::size_t longest, std::int64_t& total, bool& known) const {
  if (!narrow_.empty()) {
    sumSlices(marked, std::min<std::size_t>(longest, kNarrowKeyLength), total, known,
              [this](std::uint64_t bytes, std::size_t length) {
                const std::uint64_t key = bytes | (static_cast<std::uint64_t>(length) << kNarrowLengthShift);
                for (std::size_t at = home(key);; at = (at + 1) & mask_) {
                  const std::uint64_t slot = narrow_[at];
                  if ((slot & kNarrowKeyBits) == key)
                    return Found{true, (slot & kNarrowKnown) != 0, (slot & kNarrowExtended) != 0,
                                 static_cast<std::int64_t>(slot) >> kNarrowWeightShift};
                  if (slot == 0) return Found{};
                }
              });
    return;
  }
  sumSlices(marked, std::min(longest, maxKeyLength), total, known, [this](std::uint64_t bytes, std::size_t length) {
    const Slot* slot = find(bytes | (static_cast<std::uint64_t>(length) << kLengthShift));
    if (!slot) return Found{};
    return Found{true, (slot->key & kKnown) != 0, (slot->key & kExtended) != 0, slot->weight};
  });
}

} // namespace zarn
