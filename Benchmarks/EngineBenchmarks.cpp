// The typing engine on the simulated desktop with the default data as the setup leaves it in the
// data folder (VELLOQUIN_DB or the XDG data folder: the database's lexicon and open.zro), real
// hunspell dictionaries behind the spell validator, and a swallowing tap:
// - a word-character key handed to the engine, until it answers;
// - a boundary key that ends a word typed in the wrong layout, with its decision (spelling cache
//   warm), until the job is handed to the re-typer; the settings store and the database are
//   watched for writes on that path (there must be none);
// - from the boundary key to the corrected word standing in the simulated field, re-typer delays
//   zero.
// Each is timed on its own; the counters give the median and the 99th percentile in microseconds.
#include "Database/ZarnDatabase.h"
#include "Model/ClassifierRecipe.h"
#include "Model/ModelManager.h"
#include "Platform/Desktop/KeyTable.h"
#include "Platform/Desktop/Simulated/SimulatedDesktop.h"
#include "Platform/HunspellSpellChecker.h"
#include "Text/Unicode.h"
#include "VelloquinApp/Engine.h"

#include "Support/ClassifierData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

#include <unistd.h>

namespace {

namespace desktop = platform::desktop;
using Clock = std::chrono::steady_clock;
using Script = zarn::LayoutMap::Script;

struct DefaultData {
  zarn::ModelManager::Loaded loaded;
  std::string error;
};

const DefaultData& defaultData() {
  static const DefaultData data = [] {
    DefaultData out;
    std::vector<std::string> rejected;
    out.loaded = zarn::ModelManager::load([&](const std::string& line) { rejected.push_back(line); });
    if (out.loaded.source != "database" && out.loaded.source != "zrm")
      out.error = "no default data (run scripts/setup.sh): the lexicon came from " + out.loaded.source;
    else if (!out.loaded.open)
      out.error = "no open model in the data folder (run scripts/setup.sh)";
    return out;
  }();
  return data;
}

// The engine with everything it needs; writes counted through the settings' memory store and the
// store's connection.
struct Rig {
  desktop::SimulatedDesktop desktop;
  std::filesystem::path folder;
  std::shared_ptr<zarn::ZarnDatabase> db;
  velloquin::Settings::MemoryStore* settingsStore = nullptr;
  std::unique_ptr<velloquin::Settings> settings;
  std::unique_ptr<velloquin::Engine> engine;

  explicit Rig(bool zeroDelays) {
    folder =
        std::filesystem::temp_directory_path() / ("velloquin-engine-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    db = std::make_shared<zarn::ZarnDatabase>(folder / "velloquin.sqlite", true,
                                              zarn::ZarnDatabase::applicationBusyTimeout);
    auto store = std::make_unique<velloquin::Settings::MemoryStore>();
    settingsStore = store.get();
    settings = std::make_unique<velloquin::Settings>(std::move(store), desktop.mainLoop());
    const DefaultData& data = defaultData();
    zarn::VelloquinClassifier classifier =
        zarn::ClassifierRecipe::classifier(zarn::ClassifierRecipe::withoutUserRules(data.loaded.lexicon),
                                           data.loaded.open, platform::systemSpellChecker(), db.get());
    zarn::Lexicon lexicon;
    lexicon.timings = data.loaded.lexicon->timings;
    if (zeroDelays) {
      lexicon.timings.delayAfterLayoutSwitchMs = lexicon.timings.delayBeforeRetypeMs = 0;
      lexicon.timings.layoutSwitchRetryDelayMs = 0;
    }
    velloquin::EngineOptions options;
    options.debug = false;
    engine = std::make_unique<velloquin::Engine>(desktop, nullptr, std::move(classifier), lexicon, *settings,
                                                 db, options);
    engine->start();
  }
  ~Rig() {
    engine.reset();
    settings.reset();
    db.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::int64_t storeChanges() {
    auto statement = db->prepare("SELECT total_changes()");
    statement.step();
    return statement.integer(0);
  }
};

desktop::DesktopEvent keyDown(std::uint16_t keyCode, std::uint64_t flags = 0) {
  desktop::DesktopEvent event;
  event.type = desktop::DesktopEvent::Type::keyDown;
  event.keyCode = keyCode;
  event.physicalKey = desktop::KeyTable::physicalKey(keyCode).value_or(0);
  event.flags = flags;
  return event;
}

void report(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) {
    return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))];
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

bool prepare(benchmark::State& state) {
  if (platform::systemSpellChecker()->availableLanguages().size() < 2) {
    state.SkipWithError("hunspell-ru and hunspell-en-us are needed");
    return false;
  }
  if (!defaultData().error.empty()) {
    state.SkipWithError(defaultData().error.c_str());
    return false;
  }
  return true;
}

// Corpus words typed in the wrong layout that the engine corrects, each with the layout group it
// is typed on: half Russian words on the English layout, half English words on the Russian one.
struct WrongWord {
  std::string typed;
  std::uint32_t group;
};

std::vector<WrongWord> wrongWords(Rig& rig, std::size_t count) {
  std::mt19937_64 random(2026);
  std::vector<WrongWord> out;
  for (Script script : {Script::cyrillic, Script::latin}) {
    const auto& list = bench_support::corpusList(script);
    const std::size_t range = std::min<std::size_t>(list.size(), 5000);
    for (std::size_t tries = 0, found = 0; found < count / 2 && tries < 20 * count; ++tries) {
      const std::string& word = list[random() % range].word;
      if (zarn::unicode::characterCount(word) < 3) continue;
      std::string typed = zarn::LayoutMap::convert(word);
      if (!rig.engine->classifier().decide(typed, zarn::TypingContext()).shouldSwitch()) continue;
      out.push_back({typed, script == Script::cyrillic ? 0u : 1u});
      ++found;
    }
  }
  std::shuffle(out.begin(), out.end(), random);
  return out;
}

// Types the word's letters through the desktop (untimed), on its layout.
bool typeWord(Rig& rig, const WrongWord& word) {
  rig.desktop.setGroup(word.group);
  try {
    rig.desktop.type(word.typed);
  } catch (const std::invalid_argument&) {
    return false;
  }
  return true;
}

void BM_EngineWordKey(benchmark::State& state) {
  if (!prepare(state)) return;
  Rig rig(true);
  rig.desktop.setGroup(0);
  // The keys of "ghbdtnvbhlheu", a word every eight keys.
  const std::uint16_t codes[] = {5, 4, 11, 2, 17, 45, 9, 11, 4, 37, 4, 14, 32};
  const desktop::DesktopEvent escape = keyDown(desktop::vk::escape);
  std::vector<desktop::DesktopEvent> keys;
  for (std::uint16_t code : codes) keys.push_back(keyDown(code));
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(state.max_iterations));
  std::size_t i = 0;
  for (auto _ : state) {
    const desktop::DesktopEvent& key = keys[i % keys.size()];
    auto start = Clock::now();
    desktop::TapVerdict verdict = rig.engine->handle(key);
    auto end = Clock::now();
    benchmark::DoNotOptimize(verdict);
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    if (++i % 8 == 0) rig.engine->handle(escape);
  }
  report(state, micros);
}
BENCHMARK(BM_EngineWordKey)->Iterations(200000);

void BM_EngineBoundaryToJob(benchmark::State& state) {
  if (!prepare(state)) return;
  Rig rig(true);
  const std::vector<WrongWord> words = wrongWords(rig, 400);
  if (words.empty()) {
    state.SkipWithError("no corrected words");
    return;
  }
  const desktop::DesktopEvent space = keyDown(desktop::vk::space);
  // One pass to fill the spelling cache.
  for (const WrongWord& word : words) {
    if (!typeWord(rig, word)) continue;
    rig.engine->handle(space);
    rig.desktop.scheduler().runUntilIdle(60);
    rig.desktop.field().setText("");
  }
  std::vector<double> micros;
  std::int64_t settingsWrites = 0, storeWrites = 0, handedOver = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const WrongWord& word = words[i++ % words.size()];
    const bool typed = typeWord(rig, word);
    const int writesBefore = rig.settingsStore->writes();
    const std::int64_t changesBefore = rig.storeChanges();
    state.ResumeTiming();
    auto start = Clock::now();
    desktop::TapVerdict verdict = rig.engine->handle(space);
    auto end = Clock::now();
    state.PauseTiming();
    benchmark::DoNotOptimize(verdict);
    if (typed) micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    handedOver += rig.engine->retypeInFlight();
    settingsWrites += rig.settingsStore->writes() - writesBefore;
    storeWrites += rig.storeChanges() - changesBefore;
    rig.desktop.scheduler().runUntilIdle(60);
    if (i % 50 == 0) rig.desktop.field().setText("");
    state.ResumeTiming();
  }
  report(state, micros);
  state.counters["handed_over"] = static_cast<double>(handedOver) / static_cast<double>(state.iterations());
  state.counters["settings_writes"] = static_cast<double>(settingsWrites);
  state.counters["store_writes"] = static_cast<double>(storeWrites);
  if (settingsWrites || storeWrites) state.SkipWithError("a file was written on the boundary path");
}
BENCHMARK(BM_EngineBoundaryToJob)->Iterations(4000);

void BM_EngineBoundaryToCorrectedField(benchmark::State& state) {
  if (!prepare(state)) return;
  Rig rig(true);
  const std::vector<WrongWord> words = wrongWords(rig, 400);
  if (words.empty()) {
    state.SkipWithError("no corrected words");
    return;
  }
  for (const WrongWord& word : words) {
    if (!typeWord(rig, word)) continue;
    rig.desktop.press(desktop::vk::space);
    rig.desktop.scheduler().runUntilIdle(60);
    rig.desktop.field().setText("");
  }
  std::vector<double> micros;
  std::int64_t corrected = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const WrongWord& word = words[i++ % words.size()];
    rig.desktop.field().setText("");
    const bool typed = typeWord(rig, word);
    const std::string expected = zarn::LayoutMap::convert(word.typed) + " ";
    state.ResumeTiming();
    auto start = Clock::now();
    rig.desktop.keyDown(desktop::vk::space); // delivered, with everything it sets off, before it returns
    auto end = Clock::now();
    state.PauseTiming();
    const bool done = rig.desktop.field().text() == expected;
    corrected += done;
    if (typed && done) micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    rig.desktop.keyUp(desktop::vk::space);
    rig.desktop.scheduler().runUntilIdle(60);
    state.ResumeTiming();
  }
  report(state, micros);
  state.counters["corrected"] = static_cast<double>(corrected) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EngineBoundaryToCorrectedField)->Iterations(4000);

} // namespace
