// Reading and writing the two model files on real-sized data: the packaged model file with a
// 1,000,000-key n-gram lexicon (and its 20,000 feature sets), and the open model file built from
// the corpus with hunspell's Russian forms as the Cyrillic form set. Each read is the whole path
// from the file on disk to the finished model.
#include "Model/OpenModelFile.h"
#include "Model/ZrmModel.h"

#include "Support/ClassifierData.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// A scratch folder for the files, removed at exit.
const std::filesystem::path& scratch() {
  static const std::filesystem::path path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "velloquin-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch(), ignored);
    });
    return std::filesystem::path(pattern);
  }();
  return path;
}

const std::filesystem::path& zrmFile() {
  static const std::filesystem::path path = [] {
    auto file = scratch() / "model.zrm";
    zarn::ZrmModel::write(*bench_support::syntheticLexicon(), "bench", {"synthetic"}, "1", file);
    return file;
  }();
  return path;
}

const std::filesystem::path& openFile() {
  static const std::filesystem::path path = [] {
    auto file = scratch() / "open.zro";
    zarn::OpenModelFile::write(*bench_support::corpusOpenModel(), file);
    return file;
  }();
  return path;
}

void setSizes(benchmark::State& state, const std::filesystem::path& file) {
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
}

void BM_ZrmModelRead(benchmark::State& state) {
  const auto& file = zrmFile();
  for (auto _ : state) {
    zarn::ZrmModel::Contents contents = zarn::ZrmModel::read(file);
    benchmark::DoNotOptimize(contents.lexicon.ngrams.size());
  }
  setSizes(state, file);
}
BENCHMARK(BM_ZrmModelRead)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ZrmModelWrite(benchmark::State& state) {
  const auto& lexicon = *bench_support::syntheticLexicon();
  auto file = scratch() / "written.zrm";
  for (auto _ : state) {
    zarn::ZrmModel::Header header = zarn::ZrmModel::write(lexicon, "bench", {"synthetic"}, "1", file);
    benchmark::DoNotOptimize(header.sha256.data());
  }
  setSizes(state, file);
}
BENCHMARK(BM_ZrmModelWrite)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_OpenModelRead(benchmark::State& state) {
  if (bench_support::hunspellRussianForms().words.empty()) {
    state.SkipWithError(bench_support::hunspellRussianForms().error.c_str());
    return;
  }
  const auto& file = openFile();
  for (auto _ : state) {
    zarn::OpenModel model = zarn::OpenModelFile::read(file);
    benchmark::DoNotOptimize(model.sources.size());
  }
  setSizes(state, file);
  const zarn::OpenModel& model = *bench_support::corpusOpenModel();
  state.counters["forms"] = static_cast<double>(model.forms.at(zarn::LayoutMap::Script::cyrillic).count());
}
BENCHMARK(BM_OpenModelRead)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_OpenModelWrite(benchmark::State& state) {
  const zarn::OpenModel& model = *bench_support::corpusOpenModel();
  auto file = scratch() / "written.zro";
  for (auto _ : state) zarn::OpenModelFile::write(model, file);
  setSizes(state, file);
}
BENCHMARK(BM_OpenModelWrite)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
