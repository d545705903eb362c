// The top-level classifier on real data: the open model from the corpus with hunspell's Russian
// forms, real hunspell dictionaries behind the spell validator, and a 1,000,000-key n-gram
// lexicon. Each decide is timed on its own; the counters give the median and the 99th percentile
// in microseconds. "Cached": every spelling answer is already in the validator's cache.
// "FirstSight": a fresh validator for each pass over the words, so hunspell is asked.
#include "Database/ZarnDatabase.h"
#include "Model/SystemSpellValidator.h"
#include "Model/VelloquinClassifier.h"
#include "Platform/HunspellSpellChecker.h"

#include "Support/ClassifierData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;
using Script = zarn::LayoutMap::Script;

// 2,000 distinct corpus words: 500 of each language as typed, and 500 of each typed in the other
// layout; shuffled.
const std::vector<std::string>& wordList() {
  static const std::vector<std::string> words = [] {
    std::mt19937_64 random(2024);
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (Script script : {Script::cyrillic, Script::latin}) {
      const auto& list = bench_support::corpusList(script);
      std::size_t range = std::min<std::size_t>(list.size(), 20000);
      for (int wrong = 0; wrong < 2; ++wrong) {
        for (int n = 0; n < 500;) {
          const std::string& word = list[random() % range].word;
          if (word.size() < 2) continue;
          std::string typed = wrong ? zarn::LayoutMap::convert(word) : word;
          if (seen.insert(typed).second) {
            out.push_back(typed);
            ++n;
          }
        }
      }
    }
    std::shuffle(out.begin(), out.end(), random);
    return out;
  }();
  return words;
}

zarn::LearnedWeights plausibleWeights() {
  zarn::LearnedWeights w;
  w.names = zarn::Features::names();
  w.weights = {-1.0, 0.5, -2.0, 2.0, -2.5, 2.5, 0.6, -0.4, -0.8, 1.2};
  w.threshold = 0.5;
  return w;
}

zarn::VelloquinClassifier makeClassifier(bool weights) {
  auto validator = std::make_shared<zarn::SystemSpellValidator>(platform::systemSpellChecker());
  zarn::EnsembleClassifier ensemble(zarn::NGramClassifier(bench_support::syntheticLexicon(), "ru-en", 2),
                                    std::move(validator), bench_support::corpusOpenModel(), 2);
  zarn::VelloquinClassifier classifier(std::move(ensemble));
  if (weights) classifier.weights = plausibleWeights();
  return classifier;
}

// Builds the data and loads both dictionaries before anything is timed.
bool prepare(benchmark::State& state) {
  auto checker = platform::systemSpellChecker();
  if (checker->availableLanguages().size() < 2) {
    state.SkipWithError("hunspell-ru and hunspell-en-us are needed");
    return false;
  }
  checker->isFreeOfMisspellings("привет", "ru");
  checker->isFreeOfMisspellings("hello", "en");
  bench_support::corpusOpenModel();
  bench_support::syntheticLexicon();
  wordList();
  return true;
}

void report(benchmark::State& state, std::vector<double>& micros, std::size_t switched) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) {
    return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))];
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["switched"] = static_cast<double>(switched) / static_cast<double>(micros.size());
  state.counters["forms"] = static_cast<double>(bench_support::hunspellRussianForms().words.size());
}

// Each decide timed on its own, after one pass that fills the spelling cache.
void timeCachedDecisions(benchmark::State& state, const zarn::VelloquinClassifier& classifier) {
  const auto& words = wordList();
  zarn::TypingContext context;
  for (const std::string& word : words) classifier.decide(word, context); // fills the cache
  std::vector<double> micros;
  std::size_t i = 0, switched = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    zarn::Decision d = classifier.decide(words[i], context);
    auto end = Clock::now();
    benchmark::DoNotOptimize(d);
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    switched += d.shouldSwitch();
    if (++i == words.size()) i = 0;
  }
  report(state, micros, switched);
}

void BM_DecideCached(benchmark::State& state) {
  if (!prepare(state)) return;
  zarn::VelloquinClassifier classifier = makeClassifier(state.range(0) != 0);
  timeCachedDecisions(state, classifier);
}
BENCHMARK(BM_DecideCached)->ArgName("weights")->Arg(0)->Arg(1)->Iterations(20000);

void BM_DecideFirstSight(benchmark::State& state) {
  if (!prepare(state)) return;
  const auto& words = wordList();
  zarn::TypingContext context;
  std::optional<zarn::VelloquinClassifier> classifier;
  std::vector<double> micros;
  std::size_t i = 0, switched = 0;
  for (auto _ : state) {
    if (i == 0) classifier.emplace(makeClassifier(state.range(0) != 0)); // an empty cache
    auto start = Clock::now();
    zarn::Decision d = classifier->decide(words[i], context);
    auto end = Clock::now();
    benchmark::DoNotOptimize(d);
    double elapsed = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(elapsed);
    micros.push_back(elapsed * 1e6);
    switched += d.shouldSwitch();
    if (++i == words.size()) i = 0;
  }
  report(state, micros, switched);
}
BENCHMARK(BM_DecideFirstSight)->ArgName("weights")->Arg(0)->Arg(1)->UseManualTime()->Iterations(10000);

// The default data as the setup leaves it in the data folder (VELLOQUIN_DB or the XDG data folder):
// "learned:1" decides with the learned base's n-grams, "learned:0" with the same lexicon without
// them, as the default data decided before the base had n-gram features. Spelling answers cached.
void BM_DecideDefaultData(benchmark::State& state) {
  if (!prepare(state)) return;
  std::shared_ptr<zarn::Lexicon> lexicon;
  try {
    zarn::ZarnDatabase db(zarn::ZarnDatabase::defaultURL(), false, zarn::ZarnDatabase::toolBusyTimeout);
    lexicon = std::make_shared<zarn::Lexicon>(db.loadLexicon(true));
  } catch (const std::exception& error) {
    state.SkipWithError((std::string("no default data (run scripts/setup.sh): ") + error.what()).c_str());
    return;
  }
  if (state.range(0) == 0) {
    lexicon->ngrams.clear();
    lexicon->maxNgramLength = 0;
  }
  auto validator = std::make_shared<zarn::SystemSpellValidator>(platform::systemSpellChecker());
  zarn::EnsembleClassifier ensemble(zarn::NGramClassifier(std::move(lexicon), "ru-en", 2), std::move(validator),
                                    bench_support::corpusOpenModel(), 2);
  zarn::VelloquinClassifier classifier(std::move(ensemble));
  timeCachedDecisions(state, classifier);
}
BENCHMARK(BM_DecideDefaultData)->ArgName("learned")->Arg(0)->Arg(1)->Iterations(20000);

void BM_CharModelScoreEightLetters(benchmark::State& state) {
  auto model = bench_support::corpusOpenModel();
  const zarn::CharLanguageModel& ru = model->models.at(Script::cyrillic);
  const zarn::CharLanguageModel& en = model->models.at(Script::latin);
  bool russian = state.range(0) != 0;
  const char* word = russian ? "человека" : "question";
  for (auto _ : state) benchmark::DoNotOptimize((russian ? ru : en).score(word));
}
BENCHMARK(BM_CharModelScoreEightLetters)->ArgName("russian")->Arg(1)->Arg(0);

} // namespace
