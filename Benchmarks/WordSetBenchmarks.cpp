// WordSet over the Russian word forms that hunspell's unmunch expands from Debian's ru_RU
// dictionary (about 1.3 million): build time, size, look-up time. Skips when the tools or the
// dictionary are missing.
#include "Text/WordSet.h"

#include "Support/ClassifierData.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const bench_support::WordForms& russianForms() { return bench_support::hunspellRussianForms(); }

const zarn::WordSet& russianSet() {
  static const zarn::WordSet set = zarn::WordSet::fromWords(russianForms().words);
  return set;
}

bool skipWithoutForms(benchmark::State& state) {
  if (russianForms().error.empty()) return false;
  state.SkipWithError(russianForms().error.c_str());
  return true;
}

void BM_WordSetBuild(benchmark::State& state) {
  if (skipWithoutForms(state)) return;
  const auto& words = russianForms().words;
  std::size_t bytes = 0, count = 0;
  for (auto _ : state) {
    zarn::WordSet set = zarn::WordSet::fromWords(words);
    bytes = set.byteSize();
    count = set.count();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["forms"] = static_cast<double>(words.size());
  state.counters["words"] = static_cast<double>(count);
  state.counters["byteSize"] = static_cast<double>(bytes);
  state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_WordSetBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// Look-ups of `probes` in turn; the number found.
std::size_t lookUp(benchmark::State& state, const std::vector<std::string>& probes) {
  const zarn::WordSet& set = russianSet();
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    found += set.contains(probes[i]);
    if (++i == probes.size()) i = 0;
  }
  benchmark::DoNotOptimize(found);
  return found;
}

// Random members, in a fixed shuffled order so that consecutive look-ups hit unrelated blocks.
void BM_WordSetContainsMember(benchmark::State& state) {
  if (skipWithoutForms(state)) return;
  std::vector<std::string> probes;
  std::mt19937_64 random(42);
  const auto& words = russianForms().words;
  for (int i = 0; i < 65536; ++i) {
    const std::string& word = words[random() % words.size()];
    if (zarn::WordSet::encode(word)) probes.push_back(word);
  }
  if (lookUp(state, probes) != static_cast<std::size_t>(state.iterations()))
    state.SkipWithError("a member was not found");
}
BENCHMARK(BM_WordSetContainsMember);

// Members with the last letter changed: mostly absent, and decoded to the end of their block.
void BM_WordSetContainsAbsent(benchmark::State& state) {
  if (skipWithoutForms(state)) return;
  std::vector<std::string> probes;
  std::mt19937_64 random(7);
  const auto& words = russianForms().words;
  while (probes.size() < 65536) {
    std::string word = words[random() % words.size()];
    if (!zarn::WordSet::encode(word) || word.size() < 4) continue;
    word.replace(word.size() - 2, 2, "ъ");
    probes.push_back(word);
  }
  lookUp(state, probes);
}
BENCHMARK(BM_WordSetContainsAbsent);

} // namespace
