// A main loop in virtual time, for tests: tasks and timers run in time order (posting order
// among equals), and time moves only when the test says so. Virtual time is kept in whole
// microseconds, so sums of delays are exact.
//
// Single-threaded: everything, post() included, is called on the test's thread. The run calls
// (runDue, advance, runUntilIdle, run) do nothing when called from inside a task; the loop that is
// already running picks up what the task queued. Nothing throws; a task's exception propagates
// out of the run call.
#pragma once

#include "Platform/Desktop/MainLoop.h"

#include <cstdint>
#include <map>
#include <utility>

namespace platform::desktop {

class VirtualScheduler final : public MainLoop {
public:
  // Seconds of virtual time since the scheduler was made.
  double now() const { return static_cast<double>(nowMicros_) / 1e6; }
  std::int64_t nowMicroseconds() const { return nowMicros_; }

  void post(Task task) override;
  TimerID postAfter(double delay, Task task) override;
  TimerID repeat(double interval, Task task) override;
  void cancel(TimerID timer) override;
  // Runs until quit(), or until nothing is left to run.
  void run() override;
  void quit() override { quit_ = true; }

  // Runs every task due now, also those they post for now.
  void runDue();
  // Runs every task due within `seconds`, in order, and ends at now + seconds.
  void advance(double seconds);
  // Runs until nothing is left, but stops at `limit` seconds from now (repeating timers never end).
  void runUntilIdle(double limit = 3600);

  bool isRunningTask() const { return inTask_; }
  bool hasPendingTasks() const { return !queue_.empty(); }

private:
  struct Entry {
    Task task;
    std::int64_t interval = 0; // microseconds; 0 for a one-shot
    TimerID id = 0;
  };
  static std::int64_t micros(double seconds);
  TimerID schedule(std::int64_t at, std::int64_t interval, Task task);
  // Runs the first task due at or before `until`; false when there is none.
  bool runOne(std::int64_t until);

  std::int64_t nowMicros_ = 0;
  std::uint64_t sequence_ = 0;
  TimerID nextTimer_ = 1;
  std::map<std::pair<std::int64_t, std::uint64_t>, Entry> queue_; // (time, sequence) → entry
  std::map<TimerID, std::pair<std::int64_t, std::uint64_t>> timers_;
  bool inTask_ = false;
  bool quit_ = false;
};

} // namespace platform::desktop
