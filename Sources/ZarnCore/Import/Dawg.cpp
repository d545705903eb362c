#include "Import/Dawg.h"

#include "Bytes/ImportError.h"

namespace zarn {

namespace {

constexpr std::uint32_t kLeafBit = 0x100;

std::uint32_t offset(std::uint32_t unit) { return (unit >> 10) << ((unit >> 6) & 8); }
std::uint32_t label(std::uint32_t unit) { return unit & 0x800000FF; }
std::uint32_t value(std::uint32_t unit) { return unit & 0x7FFFFFFF; }
bool hasLeaf(std::uint32_t unit) { return (unit & kLeafBit) != 0; }

} // namespace

Dawg Dawg::fromBlob(std::span<const std::uint8_t> blob) {
  if (blob.size() < 4) throw ImportError::corrupted("dawg too small");
  std::uint64_t count = std::uint64_t(blob[0]) | std::uint64_t(blob[1]) << 8 | std::uint64_t(blob[2]) << 16 |
                        std::uint64_t(blob[3]) << 24;
  if (blob.size() != 4 + 4 * count) throw ImportError::corrupted("dawg size mismatch");
  std::vector<std::uint32_t> units(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = blob.data() + 4 + 4 * i;
    units[i] = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
  }
  return Dawg(std::move(units));
}

void Dawg::forEachKey(const KeyCallback& callback) const {
  WalkBudget budget;
  forEachKey(callback, budget);
}

// Depth-first, one frame per node of the current path with the next byte to try. A node already
// on the path is never entered again, so no key is longer than the unit count and memory stays
// within it whatever the units say. Trying bytes upward in each frame gives the keys
// in ascending order.
void Dawg::forEachKey(const KeyCallback& callback, WalkBudget& budget) const {
  if (units_.empty()) return;
  const std::uint64_t size = units_.size();
  struct Frame {
    std::uint32_t node;
    std::uint32_t base;
    std::uint32_t nextByte;
  };
  std::vector<Frame> path;
  std::vector<std::uint8_t> key;
  std::vector<bool> onPath(size, false);
  std::uint64_t visits = 0;
  std::uint64_t produced = 0;

  auto enter = [&](std::uint32_t node) {
    std::uint32_t unit = units_[node];
    std::uint32_t base = node ^ offset(unit);
    onPath[node] = true;
    path.push_back({node, base, 1});
    if (hasLeaf(unit) && base < size) {
      std::uint64_t cost = key.size() + budget.entryCost;
      if (cost > budget.remainingKeyBytes) throw ImportError::corrupted("dawg keys exceed 1 GiB");
      budget.remainingKeyBytes -= cost;
      produced += key.size();
      callback(key, value(units_[base]));
    }
  };

  enter(0);
  while (!path.empty()) {
    Frame& frame = path.back();
    bool descended = false;
    while (frame.nextByte <= 255) {
      std::uint32_t c = frame.nextByte++;
      std::uint64_t child = frame.base ^ c;
      if (child >= size || label(units_[child]) != c || onPath[child]) continue;
      // A valid trie only steps onto nodes that lead to keys: more steps than produced key bytes
      // plus the unit count means the units go round without end.
      if (++visits > produced + size) throw ImportError::corrupted("dawg walk exceeds its budget");
      key.push_back(static_cast<std::uint8_t>(c));
      enter(static_cast<std::uint32_t>(child));
      descended = true;
      break;
    }
    if (descended) continue;
    onPath[path.back().node] = false;
    path.pop_back();
    if (!key.empty()) key.pop_back();
  }
}

std::optional<std::uint32_t> Dawg::lookup(std::span<const std::uint8_t> key) const {
  if (units_.empty()) return std::nullopt;
  const std::uint64_t size = units_.size();
  std::uint32_t node = 0;
  for (std::uint8_t c : key) {
    std::uint64_t next = node ^ offset(units_[node]) ^ c;
    if (next >= size || label(units_[next]) != c) return std::nullopt;
    node = static_cast<std::uint32_t>(next);
  }
  if (!hasLeaf(units_[node])) return std::nullopt;
  std::uint64_t base = node ^ offset(units_[node]);
  if (base >= size) return std::nullopt;
  return value(units_[base]);
}

} // namespace zarn
