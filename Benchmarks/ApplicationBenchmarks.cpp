// The whole application on the simulated desktop (start-up's engine, status menu and store), with
// a learning journal of 0, 100,000 and 1,000,000 rows: the CPU time of one word typed and ended
// with a space, everything it sets off on the main loop included (the decision, the journal, the
// menu's republication). Months of use must not make a word dearer.
#include "Database/ZarnDatabase.h"
#include "Platform/Desktop/Simulated/SimulatedAlerts.h"
#include "Platform/Desktop/Simulated/SimulatedDesktop.h"
#include "Platform/Desktop/Simulated/SimulatedLoginItem.h"
#include "Platform/Desktop/Simulated/SimulatedSoundPlayer.h"
#include "Platform/Desktop/Simulated/SimulatedStatusItem.h"
#include "Platform/HunspellSpellChecker.h"
#include "VelloquinApp/AppDelegate.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace {

namespace desktop = platform::desktop;

// An environment of the benchmark's own: data and settings in a scratch folder.
class ScratchEnvironment final : public platform::Environment {
public:
  explicit ScratchEnvironment(const std::filesystem::path& folder)
      : values_{{"HOME", folder.string()},
                {"XDG_DATA_HOME", (folder / "data").string()},
                {"XDG_CONFIG_HOME", (folder / "config").string()}} {}
  std::optional<std::string> get(std::string_view name) const override {
    auto it = values_.find(std::string(name));
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

private:
  std::map<std::string, std::string> values_;
};

// A store whose journal holds `rows` events.
void fillJournal(const std::filesystem::path& database, std::int64_t rows) {
  zarn::ZarnDatabase store(database, true, zarn::ZarnDatabase::toolBusyTimeout);
  store.exec("BEGIN");
  auto insert = store.prepare(
      "INSERT INTO feedback(ts, word, converted, app, kind, expected) VALUES(?, ?, 'привет', 'org.example', "
      "'manual_switch', 'switch')");
  for (std::int64_t i = 0; i < rows; ++i) {
    const zarn::ZarnDatabase::Row row{zarn::ZarnDatabase::Value::real(1.7e9 + static_cast<double>(i)),
                                      zarn::ZarnDatabase::Value::text("ghbdtn" + std::to_string(i % 5000))};
    insert.bind(row);
    insert.step();
    insert.reset();
  }
  store.exec("COMMIT");
}

void BM_ApplicationWordWithJournal(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("velloquin-app-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  const std::filesystem::path database = folder / "data" / "Velloquin" / "velloquin.sqlite";
  fillJournal(database, state.range(0));
  {
    ScratchEnvironment environment(folder);
    desktop::SimulatedDesktop simulated;
    desktop::SimulatedStatusItem item;
    desktop::SimulatedSoundPlayer sounds;
    desktop::SimulatedLoginItem loginItem;
    desktop::SimulatedAlerts alerts;
    std::ostringstream out;
    velloquin::AppShell shell(simulated, item, sounds, loginItem, alerts, out, environment);
    shell.locations.database = database;
    shell.locations.resourceFolder = std::nullopt;
    shell.spelling = platform::systemSpellChecker();
    auto app = std::make_unique<velloquin::AppDelegate>(std::move(shell));
    app->applicationDidFinishLaunching();
    simulated.runDue();
    item.open();
    simulated.setGroup(0);
    std::int64_t corrected = 0;
    for (auto _ : state) {
      simulated.type("ghbdtn ");
      simulated.scheduler().runUntilIdle(60);
      state.PauseTiming();
      corrected += simulated.field().text() == "привет ";
      simulated.field().setText("");
      simulated.setGroup(0); // the correction selected the Russian layout
      state.ResumeTiming();
    }
    state.counters["journal_rows"] = static_cast<double>(state.range(0));
    state.counters["corrected"] = static_cast<double>(corrected) / static_cast<double>(state.iterations());
    app.reset();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ApplicationWordWithJournal)
    ->Arg(0)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

} // namespace
