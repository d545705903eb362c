// Builds the double-array trie units that Dawg reads, for the tests and for the build-time tool
// that makes base dictionary files. Keys are byte strings without a 0 byte (0 names the value
// slot of a block); values are 31-bit. With Sharing::equalSubtrees, nodes whose subtrees are equal
// (same values, same edges) point at one child block, as a DAWG does; with Sharing::none every
// node has a block of its own. Throws std::invalid_argument for a bad key or value and
// std::length_error when the trie outgrows the unit format (2^21 units; split the keys over
// several tries then).
#pragma once

#include "Import/ImportedBase.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zarn {

class TrieBuilder {
public:
  enum class Sharing { none, equalSubtrees };

  // Adding a key again replaces its value.
  void add(std::span<const std::uint8_t> key, std::uint32_t value);
  void add(std::string_view key, std::uint32_t value);
  bool empty() const { return nodes_.size() == 1 && !nodes_[0].value; }

  // The units, root at index 0; no keys give no units.
  std::vector<std::uint32_t> build(Sharing sharing = Sharing::equalSubtrees) const;
  // The block form of the base file: a little-endian u32 count, then the units.
  static Bytes block(std::span<const std::uint32_t> units);

private:
  struct Node {
    std::optional<std::uint32_t> value;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> children; // sorted by label
  };
  std::vector<Node> nodes_{Node{}};
};

} // namespace zarn
