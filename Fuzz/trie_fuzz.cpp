// Walks arbitrary units as a double-array trie: the walk must end, stay inside the units, give
// strictly ascending keys, and agree with lookup on every key it gives.
#include "Import/Dawg.h"
#include "Bytes/ImportError.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void walk(const zarn::Dawg& dawg) {
  std::vector<std::uint8_t> previous;
  bool first = true;
  zarn::WalkBudget budget{std::uint64_t(1) << 22};
  try {
    dawg.forEachKey(
        [&](std::span<const std::uint8_t> key, std::uint32_t value) {
          if (!first &&
              !std::lexicographical_compare(previous.begin(), previous.end(), key.begin(), key.end()))
            std::abort();
          if (dawg.lookup(key) != value) std::abort();
          previous.assign(key.begin(), key.end());
          first = false;
        },
        budget);
  } catch (const zarn::ImportError&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The block as the file holds it, size checks included.
  try {
    walk(zarn::Dawg::fromBlob({data, size}));
  } catch (const zarn::ImportError&) {
  }
  // The same bytes taken as units directly, so most inputs reach the walk.
  std::vector<std::uint32_t> units(size / 4);
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = std::uint32_t(data[4 * i]) | std::uint32_t(data[4 * i + 1]) << 8 |
               std::uint32_t(data[4 * i + 2]) << 16 | std::uint32_t(data[4 * i + 3]) << 24;
  walk(zarn::Dawg(std::move(units)));
  return 0;
}
