#include "Import/TrieBuilder.h"

#include <algorithm>
#include <deque>
#include <map>
#include <stdexcept>

namespace zarn {

namespace {

constexpr std::uint32_t kLeafBit = 0x100;
constexpr std::uint32_t kValueBit = 0x80000000;
constexpr std::uint32_t kMaxOffset = 1u << 21; // offsets above this would reach bit 31 of a node unit

} // namespace

void TrieBuilder::add(std::span<const std::uint8_t> key, std::uint32_t value) {
  if (value >= kValueBit) throw std::invalid_argument("trie value exceeds 31 bits");
  if (std::find(key.begin(), key.end(), 0) != key.end())
    throw std::invalid_argument("trie key holds a 0 byte");
  std::uint32_t node = 0;
  for (std::uint8_t c : key) {
    auto& children = nodes_[node].children;
    auto it = std::lower_bound(children.begin(), children.end(), c,
                               [](const auto& child, std::uint8_t label) { return child.first < label; });
    if (it != children.end() && it->first == c) {
      node = it->second;
      continue;
    }
    auto next = static_cast<std::uint32_t>(nodes_.size());
    children.insert(it, {c, next});
    nodes_.push_back({});
    node = next;
  }
  nodes_[node].value = value;
}

void TrieBuilder::add(std::string_view key, std::uint32_t value) {
  add(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()), value);
}

std::vector<std::uint32_t> TrieBuilder::build(Sharing sharing) const {
  if (empty()) return {};

  // 1. The graph to lay out: the trie itself, or the trie with equal subtrees merged.
  std::vector<Node> graph;
  std::uint32_t root = 0;
  if (sharing == Sharing::none) {
    graph = nodes_;
  } else {
    std::map<std::pair<std::optional<std::uint32_t>, std::vector<std::pair<std::uint8_t, std::uint32_t>>>,
             std::uint32_t>
        known;
    std::vector<std::uint32_t> merged(nodes_.size());
    // Children are created after their parents, so walking backwards merges children first.
    for (std::size_t i = nodes_.size(); i-- > 0;) {
      Node node{nodes_[i].value, {}};
      for (auto [label, child] : nodes_[i].children) node.children.emplace_back(label, merged[child]);
      auto [it, inserted] =
          known.try_emplace({node.value, node.children}, static_cast<std::uint32_t>(graph.size()));
      if (inserted) graph.push_back(std::move(node));
      merged[i] = it->second;
    }
    root = merged[0];
  }

  // 2. Give every graph node a child block: a base index whose value slot (base ^ 0, when the node
  //    has a value) and child slots (base ^ label) are all free.
  std::vector<std::uint32_t> units(1, 0);
  std::vector<bool> occupied(1, true); // index 0 holds the root's own unit
  std::vector<bool> baseUsed(1, true);
  std::vector<std::int64_t> base(graph.size(), -1);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges; // (unit index, graph node it leads to)
  std::size_t firstFree = 1;
  auto grow = [&](std::size_t index) {
    if (index >= units.size()) {
      units.resize(index + 1, 0);
      occupied.resize(index + 1, false);
      baseUsed.resize(index + 1, false);
    }
  };
  auto isFree = [&](std::size_t index) { return index >= occupied.size() || !occupied[index]; };

  units[0] = graph[root].value ? kLeafBit : 0;
  edges.emplace_back(0, root);
  std::deque<std::uint32_t> queue{root};
  base[root] = -2; // queued
  while (!queue.empty()) {
    std::uint32_t id = queue.front();
    queue.pop_front();
    const Node& node = graph[id];
    std::vector<std::uint32_t> slots;
    if (node.value) slots.push_back(0);
    for (auto [label, child] : node.children) slots.push_back(label);

    while (!isFree(firstFree)) ++firstFree;
    std::uint32_t chosen = 0;
    for (std::size_t free = firstFree;; ++free) {
      if (!isFree(free)) continue;
      std::uint32_t candidate = static_cast<std::uint32_t>(free) ^ slots.front();
      if (candidate < baseUsed.size() && baseUsed[candidate]) continue;
      if (std::all_of(slots.begin(), slots.end(), [&](std::uint32_t c) { return isFree(candidate ^ c); })) {
        chosen = candidate;
        break;
      }
    }
    for (std::uint32_t c : slots) grow(chosen ^ c);
    grow(chosen);
    baseUsed[chosen] = true;
    base[id] = chosen;
    if (node.value) {
      units[chosen] = *node.value | kValueBit;
      occupied[chosen] = true;
    }
    for (auto [label, child] : node.children) {
      std::uint32_t index = chosen ^ label;
      occupied[index] = true;
      units[index] = label | (graph[child].value ? kLeafBit : 0);
      edges.emplace_back(index, child);
      if (base[child] == -1) {
        base[child] = -2;
        queue.push_back(child);
      }
    }
  }

  // 3. Point every unit at its node's block.
  if (units.size() > kMaxOffset) throw std::length_error("trie exceeds 2^21 units");
  for (auto [index, node] : edges) units[index] |= (index ^ static_cast<std::uint32_t>(base[node])) << 10;
  return units;
}

Bytes TrieBuilder::block(std::span<const std::uint32_t> units) {
  Bytes out;
  out.reserve(4 + 4 * units.size());
  auto put = [&](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  };
  put(static_cast<std::uint32_t>(units.size()));
  for (std::uint32_t unit : units) put(unit);
  return out;
}

} // namespace zarn
