// Output buffers of the codec (internal): reserved once, and on Linux backed by huge pages when
// large, since a multi-megabyte output written front to back otherwise spends much of its time
// in page faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace lzfse::detail {

inline void reserveOutput(std::vector<std::uint8_t>& buf, std::size_t n) {
  buf.reserve(n);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
  if (buf.capacity() < 2 * kHuge) return;
  const auto start = reinterpret_cast<std::uintptr_t>(buf.data());
  const std::uintptr_t from = (start + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t to = (start + buf.capacity()) & ~(kHuge - 1);
  // Only a hint: without transparent huge pages the buffer simply stays in small pages.
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

} // namespace lzfse::detail
