// NGramClassifier.evaluate on a synthetic lexicon of 1,000,000 n-gram keys (lengths 1 to 6,
// seeded), with heap allocations counted by a replaced global operator new.
#include "Model/NGramClassifier.h"

#include "Support/ClassifierData.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {
std::atomic<std::uint64_t> allocations{0};
} // namespace

// The replacement pair allocates with malloc and frees with free, which GCC cannot see through.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Keys look like slices of marked words: markers, Latin letters and the bytes of Cyrillic letters.
std::shared_ptr<const zarn::Lexicon> syntheticLexicon() {
  static const std::shared_ptr<const zarn::Lexicon> lexicon = [] {
    auto lex = std::make_shared<zarn::Lexicon>(zarn::Lexicon::empty());
    std::mt19937_64 random(20240601);
    std::string bytes = "\x02\x03"
                        "abcdefghijklmnopqrstuvwxyz";
    for (int b = 0x80; b <= 0xBF; ++b) bytes.push_back(static_cast<char>(b));
    bytes += "\xD0\xD1\xD0\xD1\xD0\xD1";
    constexpr std::uint32_t kSets = 20000;
    bench_support::addRandomFeatureSets(*lex, kSets, random);
    // The slices of the benchmark's own two words, so that its look-ups find something.
    for (std::string word : {"\x02ghbdtn\x03", "\x02привет\x03"})
      for (std::size_t s = 0; s < word.size(); ++s)
        for (std::size_t n = 1; n <= 6 && s + n <= word.size(); ++n)
          lex->ngrams.emplace(word.substr(s, n), static_cast<std::uint32_t>(random() % kSets));
    lex->ngrams.reserve(1000000);
    while (lex->ngrams.size() < 1000000) {
      std::string key(1 + random() % 6, '\0');
      for (char& c : key) c = bytes[random() % bytes.size()];
      lex->ngrams.emplace(std::move(key), static_cast<std::uint32_t>(random() % kSets));
    }
    lex->maxNgramLength = 6;
    lex->words["hello"] = "en";
    return std::shared_ptr<const zarn::Lexicon>(std::move(lex));
  }();
  return lexicon;
}

void countAllocations(benchmark::State& state, std::uint64_t before) {
  state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(allocations.load() - before) /
                                                     static_cast<double>(state.iterations()));
}

void BM_NGramEvaluateGhbdtn(benchmark::State& state) {
  zarn::NGramClassifier classifier(syntheticLexicon(), "ru-en", 2);
  benchmark::DoNotOptimize(classifier.evaluate("ghbdtn"));
  std::uint64_t before = allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(classifier.evaluate("ghbdtn"));
  countAllocations(state, before);
}
BENCHMARK(BM_NGramEvaluateGhbdtn);

// Scoring alone: the typed and the converted word, i.e. the look-ups without the Decision.
void BM_NGramScorePair(benchmark::State& state) {
  zarn::NGramClassifier classifier(syntheticLexicon(), "ru-en", 2);
  std::uint64_t before = allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(classifier.score("ghbdtn"));
    benchmark::DoNotOptimize(classifier.bestScore("привет"));
  }
  countAllocations(state, before);
}
BENCHMARK(BM_NGramScorePair);

// Different words each time, so that the keys are not all hot in the cache.
void BM_NGramEvaluateVaried(benchmark::State& state) {
  zarn::NGramClassifier classifier(syntheticLexicon(), "ru-en", 2);
  std::mt19937_64 random(5);
  std::vector<std::string> words;
  for (int i = 0; i < 4096; ++i) {
    std::string word;
    for (std::uint64_t n = 3 + random() % 6; n > 0; --n)
      word.push_back(static_cast<char>('a' + random() % 26));
    words.push_back(word);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(classifier.evaluate(words[i]));
    if (++i == words.size()) i = 0;
  }
}
BENCHMARK(BM_NGramEvaluateVaried);

} // namespace
