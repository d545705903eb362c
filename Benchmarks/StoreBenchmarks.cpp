// The store's bulk paths on a synthetic base of 1,000,000 n-grams and 1,000,000 features (500,000
// sets of two): importBase into a fresh database, and loadLexicon(true) of it with the resident
// memory the lexicon adds.
#include "Database/ZarnDatabase.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

using namespace zarn;

namespace {

constexpr std::size_t kNgrams = 1'000'000;
constexpr std::size_t kSets = 500'000;

ImportedBase syntheticBase() {
  ImportedBase base;
  base.version = "synthetic";
  base.languages = {{1, "ru-en"}, {2, "en-ru"}};
  std::mt19937 random(7);
  base.ngrams.reserve(kNgrams);
  for (std::size_t i = 0; i < kNgrams; ++i) {
    // 0x02, a unique stem of Cyrillic-sized bytes, and sometimes the word end 0x03: 4 to 11 bytes.
    Bytes key{0x02};
    for (std::size_t n = i; n > 0 || key.size() == 1; n /= 40)
      key.push_back(static_cast<std::uint8_t>(0xB0 + n % 40));
    for (std::size_t extra = random() % 5; extra > 0; --extra)
      key.push_back(static_cast<std::uint8_t>(0xD9)); // no digit byte
    if (random() % 3 == 0) key.push_back(0x03);
    base.ngrams.push_back({std::move(key), static_cast<std::uint32_t>(i % kSets)});
  }
  base.features.reserve(2 * kSets);
  for (std::uint32_t set = 0; set < kSets; ++set)
    for (std::uint32_t lang = 1; lang <= 2; ++lang)
      base.features.push_back({set, Feature{lang, static_cast<std::int32_t>(random() % 2001) - 1000,
                                            random() % 7 == 0, false, false}});
  return base;
}

const ImportedBase& base() {
  static const ImportedBase instance = syntheticBase();
  return instance;
}

struct ScratchDir {
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velloquin-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_ImportBase(benchmark::State& state) {
  base();
  for (auto _ : state) {
    state.PauseTiming();
    ScratchDir dir;
    {
      ZarnDatabase db(dir.path / "bench.sqlite", true, ZarnDatabase::toolBusyTimeout);
      state.ResumeTiming();
      db.importBase(base());
      state.PauseTiming();
    }
    state.counters["db_MB"] =
        static_cast<double>(std::filesystem::file_size(dir.path / "bench.sqlite")) / (1024.0 * 1024.0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ImportBase)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReimportBase(benchmark::State& state) {
  ScratchDir dir;
  ZarnDatabase db(dir.path / "bench.sqlite", true, ZarnDatabase::toolBusyTimeout);
  db.importBase(base());
  for (auto _ : state) db.importBase(base());
}
BENCHMARK(BM_ReimportBase)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LoadLexiconWithBase(benchmark::State& state) {
  ScratchDir dir;
  {
    ZarnDatabase db(dir.path / "bench.sqlite", true, ZarnDatabase::toolBusyTimeout);
    db.importBase(base());
  }
  ZarnDatabase db(dir.path / "bench.sqlite", false, ZarnDatabase::toolBusyTimeout);
  double growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    double before = residentMegabytes();
    state.ResumeTiming();
    Lexicon lexicon = db.loadLexicon(true);
    state.PauseTiming();
    growth = residentMegabytes() - before;
    if (lexicon.ngrams.size() != kNgrams || lexicon.featureSets.size() != kSets)
      state.SkipWithError("bad load");
    benchmark::DoNotOptimize(lexicon);
    { Lexicon released = std::move(lexicon); }
    state.ResumeTiming();
  }
  state.counters["lexicon_rss_MB"] = growth;
}
BENCHMARK(BM_LoadLexiconWithBase)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
