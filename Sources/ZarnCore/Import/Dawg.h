// One double-array trie of the base dictionary file: byte-string keys, each with a 31-bit value.
// A node's unit holds the label of the edge into it, a leaf bit and the offset to its child block;
// the child for byte c sits at node ^ offset ^ c, the value at node ^ offset. Nodes with equal
// subtrees may share one child block (a DAWG), so a block is walked from every parent.
//
// The units come from a file and are trusted for nothing: every index is checked against the
// unit count, a value outside the units is skipped, an edge back to a unit already on the current
// path (a cycle) ends that branch (so no key is longer than the unit count), and the walk stops
// with ImportError::corrupted once it produces more key bytes than its budget or wanders further
// than the unit count without producing keys. So no block reads outside its units, loops for ever, or
// makes the walk explode.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zarn {

// What every walk of one base file may produce together: 1 GiB of keys. Each key is charged its
// bytes plus `entryCost`, the memory of the list entry it becomes, so the budget bounds the parsed
// result too: keys shared through a DAWG can be exponentially many, and millions of short keys
// would otherwise cost far more than their bytes.
struct WalkBudget {
  static constexpr std::uint64_t kDefaultKeyBytes = std::uint64_t(1) << 30; // 1 GiB
  static constexpr std::uint64_t kDefaultEntryCost = 64;
  std::uint64_t remainingKeyBytes = kDefaultKeyBytes;
  std::uint64_t entryCost = kDefaultEntryCost;
};

class Dawg {
public:
  using KeyCallback = std::function<void(std::span<const std::uint8_t> key, std::uint32_t value)>;

  Dawg() = default;
  explicit Dawg(std::vector<std::uint32_t> units) : units_(std::move(units)) {}
  // The block: a little-endian u32 unit count N, then N little-endian units. Throws
  // ImportError::corrupted "dawg too small" (under 4 bytes) or "dawg size mismatch".
  static Dawg fromBlob(std::span<const std::uint8_t> blob);

  const std::vector<std::uint32_t>& units() const { return units_; }

  // Calls `callback` once per key, in ascending byte order (a key before the keys it begins). The
  // key view is valid only during the call. Throws ImportError::corrupted when the walk exceeds
  // its limits (see above); keys before that have been delivered.
  void forEachKey(const KeyCallback& callback) const;
  void forEachKey(const KeyCallback& callback, WalkBudget& budget) const;
  std::optional<std::uint32_t> lookup(std::span<const std::uint8_t> key) const;

  friend bool operator==(const Dawg&, const Dawg&) = default;

private:
  std::vector<std::uint32_t> units_;
};

} // namespace zarn
