// Feeds arbitrary bytes to the base dictionary parser: it must either return a base or throw
// ImportError, never crash, hang or read outside the input.
#include "Import/BaseImporter.h"
#include "Bytes/ImportError.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    // A smaller key budget than the real one keeps a single input inside the fuzzer's memory limit;
    // the check itself is the same.
    zarn::BaseImporter::parse({data, size}, zarn::WalkBudget{std::uint64_t(1) << 24});
  } catch (const zarn::ImportError&) {
  }
  return 0;
}
