// The tool's model commands on the default data, each run whole as the command line runs it:
// build-open --size 50k --hunspell both, build-model and train. The data folder that the setup
// filled (VELLOQUIN_DB's folder, else ~/.local/share/Velloquin) is copied into a scratch folder
// first, so the runs never touch the real one. Without it the benchmarks are skipped.
#include "Platform/Clock.h"
#include "Platform/DataLocation.h"
#include "Platform/Environment.h"
#include "Support/BenchPaths.h"
#include "velloquin-cli/Dispatcher.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The copy of the default data, or none when the setup has not run.
const std::optional<fs::path>& scratchDatabase() {
  static const std::optional<fs::path> database = []() -> std::optional<fs::path> {
    const fs::path source = platform::databasePath();
    std::error_code error;
    if (source.empty() || !fs::exists(source, error) || !fs::exists(source.parent_path() / "corpus", error))
      return std::nullopt;
    std::string pattern = (fs::temp_directory_path() / "velloquin-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    static fs::path folder = pattern;
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    });
    fs::copy_file(source, folder / "velloquin.sqlite");
    fs::copy(source.parent_path() / "corpus", folder / "corpus", fs::copy_options::recursive);
    setenv("VELLOQUIN_DB", (folder / "velloquin.sqlite").c_str(), 1);
    return folder / "velloquin.sqlite";
  }();
  return database;
}

void runCommand(benchmark::State& state, std::vector<std::string> args) {
  if (!scratchDatabase()) {
    state.SkipWithError("no default data: run scripts/setup.sh first");
    return;
  }
  for (auto _ : state) {
    std::ostringstream out, err;
    cli::Context context{out, platform::ProcessEnvironment::shared(), platform::SystemClock::shared(),
                         cli::kSystemWordList, err};
    int status = cli::run(args, context);
    // A refusal (status 1 with its one line) is a result like any other here.
    if (status != 0 && err.str().find("not saved") == std::string::npos &&
        err.str().find("not installed") == std::string::npos) {
      state.SkipWithError(err.str().c_str());
      return;
    }
  }
}

const std::string evalDir = (bench_support::sourceDir() / "eval").string();

void BM_BuildOpen50kBoth(benchmark::State& state) {
  runCommand(state, {"build-open", "--size", "50k", "--hunspell", "both", "--dir", evalDir});
}
BENCHMARK(BM_BuildOpen50kBoth)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildModel(benchmark::State& state) { runCommand(state, {"build-model", "--force"}); }
BENCHMARK(BM_BuildModel)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Train(benchmark::State& state) { runCommand(state, {"train", "--dir", evalDir}); }
BENCHMARK(BM_Train)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
