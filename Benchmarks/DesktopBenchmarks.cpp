// The application's per-key and per-correction paths on the simulated desktop: the character of
// a key press, and a whole re-type job of a six-letter word with zero delays (layout selection,
// six Backspaces, six keys, the field's edits and the completion on the main loop).
#include "Platform/Desktop/Simulated/SimulatedDesktop.h"
#include "VelloquinApp/LayoutService.h"
#include "VelloquinApp/Retyper.h"

#include <benchmark/benchmark.h>

namespace {

using namespace platform::desktop;

// One key press of the word ghbdtn each, Shift on every other key, in either layout.
void BM_LayoutServiceCharacter(benchmark::State& state) {
  SimulatedDesktop desktop;
  desktop.setGroup(static_cast<std::uint32_t>(state.range(0)));
  velloquin::LayoutService layouts(desktop.inputSources());
  const std::uint16_t keys[] = {5, 4, 11, 2, 17, 45};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(layouts.character(keys[i % 6], i & 1, false));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LayoutServiceCharacter)->Arg(0)->Arg(1);

void BM_RetyperJobOfSixLetters(benchmark::State& state) {
  SimulatedDesktop desktop;
  velloquin::LayoutService layouts(desktop.inputSources());
  velloquin::Retyper retyper(desktop.makeWorker("velloquin.retype"), desktop.poster(), desktop.mainLoop());
  zarn::Timings timings = zarn::Timings::defaults();
  timings.delayAfterLayoutSwitchMs = timings.delayBeforeRetypeMs = timings.layoutSwitchRetryDelayMs = 0;
  std::vector<zarn::Keystroke> keys;
  for (std::uint16_t code : {5, 4, 11, 2, 17, 45}) keys.push_back({code, false, "?"});
  desktop.type("ghbdtn");
  // Each job switches to the other layout, so the word goes back and forth between ghbdtn and привет.
  bool toRussian = true;
  int completed = 0;
  for (auto _ : state) {
    retyper.run({6, std::nullopt, keys, toRussian ? "ru" : "en"}, timings, layouts, [&](bool) { ++completed; });
    desktop.runDue();
    desktop.clearLog();
    toRussian = !toRussian;
  }
  if (completed != static_cast<int>(state.iterations()) || desktop.field().text().size() > 12)
    state.SkipWithError("the jobs did not complete as expected");
}
BENCHMARK(BM_RetyperJobOfSixLetters);

} // namespace
