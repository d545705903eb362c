// The base reader's heap use, counted by a replaced global operator new: parsing must allocate in
// proportion to the file, however its records are grouped.
#include "Import/BaseImporter.h"
#include "Import/BaseWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<std::uint64_t> requestedBytes{0};
} // namespace

// The replacement pair allocates with malloc and frees with free, which GCC cannot see through.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) requestedBytes.fetch_add(size, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace zarn;

TEST(BaseImporterAllocation, ManySmallFeatureSetsAllocateInProportionToTheFile) {
  // Many sets of one feature each: growing the feature list set by set must not copy it anew
  // for every set.
  ImportedBase base;
  for (std::uint32_t set = 0; set < 50000; ++set)
    base.features.push_back({set, Feature{1, static_cast<std::int32_t>(set), true, false, true}});
  Bytes file = BaseWriter::write(base);

  requestedBytes = 0;
  counting = true;
  ImportedBase back = BaseImporter::parse(file);
  counting = false;

  EXPECT_EQ(back.features, base.features);
  EXPECT_LE(requestedBytes.load(), 4 * file.size()) << "file of " << file.size() << " bytes";
}
