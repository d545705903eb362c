#include "Support/BenchPaths.h"

namespace bench_support {

std::filesystem::path sourceDir() { return VELLOQUIN_SOURCE_DIR; }

std::filesystem::path fixturePath(const std::string& relative) {
  return sourceDir() / "Tests" / "Fixtures" / relative;
}

} // namespace bench_support
