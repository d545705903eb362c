// A settings suite is a file any program may have written: any bytes must read without a crash,
// and a value written into it must read back while every other key keeps its value.
#include "Platform/UserDefaults.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The suite lives in a folder of this process's own, removed when the process ends.
const std::filesystem::path& suiteFolder() {
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("defaults-fuzz-" + std::to_string(getpid()));
  return folder;
}

void removeSuiteFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(suiteFolder(), ignored);
}

const std::filesystem::path& suiteFile() {
  static const std::filesystem::path file = [] {
    std::filesystem::create_directories(suiteFolder());
    std::atexit(removeSuiteFolder);
    return suiteFolder() / "suite.json";
  }();
  return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& file = suiteFile();
  if (FILE* out = std::fopen(file.c_str(), "wb")) {
    std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  const char* keys[] = {"builtInAppRules", "autoswitch", "stats.chars", "", "a"};
  platform::UserDefaults defaults(file);
  std::optional<platform::DefaultsValue> before[5];
  for (int i = 0; i < 5; ++i) {
    before[i] = defaults.object(keys[i]);
    defaults.boolean(keys[i]);
    defaults.integer(keys[i]);
  }
  defaults.set("autoswitch", false);
  platform::UserDefaults again(file);
  if (again.boolean("autoswitch") != false) __builtin_trap();
  for (int i = 0; i < 5; ++i) {
    if (std::string_view(keys[i]) == "autoswitch") continue;
    auto after = again.object(keys[i]);
    // NaN never comes out of JSON, so values compare equal to themselves.
    if (after != before[i]) __builtin_trap();
  }
  return 0;
}
