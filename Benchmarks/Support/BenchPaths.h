// Where benchmarks find the project's fixtures and data.
#pragma once

#include <filesystem>
#include <string>

namespace bench_support {

std::filesystem::path sourceDir();
std::filesystem::path fixturePath(const std::string& relative);

} // namespace bench_support
