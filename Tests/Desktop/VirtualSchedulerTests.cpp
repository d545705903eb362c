#include "Platform/Desktop/Simulated/VirtualClock.h"
#include "Platform/Desktop/Simulated/VirtualScheduler.h"
#include "Platform/Desktop/Simulated/VirtualWorker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform::desktop;
using std::chrono::milliseconds;

// Each test writes "<ms> <what>" lines and compares the script.
struct Script {
  VirtualScheduler& scheduler;
  std::vector<std::string> lines;
  void note(const std::string& what) {
    lines.push_back(std::to_string(scheduler.nowMicroseconds() / 1000) + " " + what);
  }
};

TEST(VirtualScheduler, RunsTasksInTimeThenPostingOrder) {
  VirtualScheduler scheduler;
  Script script{scheduler, {}};
  scheduler.postAfter(0.2, [&] { script.note("b"); });
  scheduler.postAfter(0.1, [&] { script.note("a"); });
  scheduler.postAfter(0.2, [&] { script.note("c"); });
  scheduler.post([&] {
    script.note("first");
    scheduler.post([&] { script.note("posted inside"); });
    scheduler.runDue(); // no effect from inside a task: the outer loop runs it
    script.note("first done");
  });
  MainLoop::TimerID cancelled = scheduler.postAfter(0.15, [&] { script.note("cancelled"); });
  scheduler.cancel(cancelled);
  scheduler.cancel(cancelled);
  scheduler.cancel(999);
  scheduler.runDue();
  EXPECT_EQ(scheduler.now(), 0);
  scheduler.advance(0.15);
  EXPECT_EQ(scheduler.nowMicroseconds(), 150000);
  scheduler.advance(1);
  EXPECT_EQ(script.lines, (std::vector<std::string>{"0 first", "0 first done", "0 posted inside", "100 a", "200 b",
                                                     "200 c"}));
  EXPECT_EQ(scheduler.nowMicroseconds(), 1150000);
  EXPECT_FALSE(scheduler.hasPendingTasks());
}

TEST(VirtualScheduler, RepeatingTimersAndTheLoop) {
  VirtualScheduler scheduler;
  Script script{scheduler, {}};
  int ticks = 0;
  MainLoop::TimerID timer = 0;
  timer = scheduler.repeat(1.0, [&] {
    script.note("tick");
    if (++ticks == 3) scheduler.cancel(timer);
  });
  scheduler.postAfter(2.5, [&] { script.note("between"); });
  scheduler.runUntilIdle();
  EXPECT_EQ(script.lines, (std::vector<std::string>{"1000 tick", "2000 tick", "2500 between", "3000 tick"}));

  // run() goes on until quit(); runUntilIdle stops at its limit however many timers remain.
  script.lines.clear();
  scheduler.repeat(0.5, [&] { script.note("beat"); });
  scheduler.postAfter(1.2, [&] { scheduler.quit(); });
  scheduler.run();
  EXPECT_EQ(script.lines, (std::vector<std::string>{"3500 beat", "4000 beat"}));
  scheduler.runUntilIdle(1.0);
  EXPECT_EQ(script.lines.size(), 4u);
  EXPECT_EQ(scheduler.nowMicroseconds(), 5000000);
}

TEST(VirtualClock, ReadsAndSleepsInVirtualTime) {
  VirtualScheduler scheduler;
  VirtualClock clock(scheduler, 1000, 50);
  bool ran = false;
  scheduler.postAfter(1, [&] { ran = true; });
  clock.sleep(2);
  EXPECT_TRUE(ran);
  EXPECT_EQ(clock.now(), 1002);
  EXPECT_EQ(clock.uptime(), 52);
  scheduler.post([&] { EXPECT_THROW(clock.sleep(1), std::logic_error); });
  scheduler.runDue();
  EXPECT_EQ(clock.uptime(), 52);
}

// A task that notes each step and then asks for the next pause from a list.
class ScriptedTask final : public SerialWorker::Task {
public:
  ScriptedTask(Script& script, std::string name, std::vector<int> pauses)
      : script_(script), name_(std::move(name)), pauses_(std::move(pauses)) {}
  std::optional<milliseconds> step() override {
    script_.note(name_ + " step " + std::to_string(step_));
    if (step_ == pauses_.size()) return std::nullopt;
    return milliseconds(pauses_[step_++]);
  }

private:
  Script& script_;
  std::string name_;
  std::vector<int> pauses_;
  std::size_t step_ = 0;
};

TEST(VirtualWorker, StepsInterleaveWithTheMainLoopInVirtualTime) {
  VirtualScheduler scheduler;
  Script script{scheduler, {}};
  VirtualWorker worker(scheduler);
  worker.submit(std::make_unique<ScriptedTask>(script, "job", std::vector<int>{0, 100, 50}));
  worker.submit(std::make_unique<ScriptedTask>(script, "next", std::vector<int>{20}));
  script.note("submitted");
  scheduler.postAfter(0.05, [&] { script.note("user key"); });
  scheduler.postAfter(0.1, [&] { script.note("user key at the step's moment"); });
  scheduler.runUntilIdle();
  EXPECT_TRUE(worker.isIdle());
  EXPECT_EQ(script.lines, (std::vector<std::string>{
                              "0 submitted",
                              "0 job step 0",
                              "0 job step 1", // a pause of 0 goes on at once
                              "50 user key",
                              "100 user key at the step's moment", // posted before the step's timer
                              "100 job step 2",
                              "150 job step 3",
                              "150 next step 0", // the next task follows at once
                              "170 next step 1",
                          }));
  bool hopped = false;
  EXPECT_TRUE(worker.callOnMainLoop([&] { hopped = true; }));
  EXPECT_TRUE(hopped);
}

TEST(VirtualWorker, DestroyedWorkerRunsNothingMore) {
  VirtualScheduler scheduler;
  Script script{scheduler, {}};
  {
    VirtualWorker worker(scheduler);
    worker.submit(std::make_unique<ScriptedTask>(script, "job", std::vector<int>{100}));
    scheduler.runDue();
  }
  scheduler.runUntilIdle();
  EXPECT_EQ(script.lines, (std::vector<std::string>{"0 job step 0"}));
}

} // namespace
