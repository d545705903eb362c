#include "Platform/Desktop/Simulated/VirtualScheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::desktop {

namespace {

// Clears the in-task flag also when a task throws.
struct TaskScope {
  bool& flag;
  explicit TaskScope(bool& flag) : flag(flag) { flag = true; }
  ~TaskScope() { flag = false; }
};

} // namespace

std::int64_t VirtualScheduler::micros(double seconds) {
  if (!(seconds > 0)) return 0;
  if (seconds > 1e12) return std::numeric_limits<std::int64_t>::max() / 2;
  return std::llround(seconds * 1e6);
}

MainLoop::TimerID VirtualScheduler::schedule(std::int64_t at, std::int64_t interval, Task task) {
  TimerID id = nextTimer_++;
  auto key = std::make_pair(at, sequence_++);
  queue_.emplace(key, Entry{std::move(task), interval, id});
  timers_.emplace(id, key);
  return id;
}

void VirtualScheduler::post(Task task) { schedule(nowMicros_, 0, std::move(task)); }

MainLoop::TimerID VirtualScheduler::postAfter(double delay, Task task) {
  return schedule(nowMicros_ + micros(delay), 0, std::move(task));
}

MainLoop::TimerID VirtualScheduler::repeat(double interval, Task task) {
  // A repeating timer of no length would never let time move on.
  std::int64_t step = std::max<std::int64_t>(micros(interval), 1);
  return schedule(nowMicros_ + step, step, std::move(task));
}

void VirtualScheduler::cancel(TimerID timer) {
  auto it = timers_.find(timer);
  if (it == timers_.end()) return;
  queue_.erase(it->second);
  timers_.erase(it);
}

bool VirtualScheduler::runOne(std::int64_t until) {
  if (queue_.empty() || queue_.begin()->first.first > until) return false;
  auto node = queue_.extract(queue_.begin());
  Entry& entry = node.mapped();
  nowMicros_ = std::max(nowMicros_, node.key().first);
  if (entry.interval > 0) {
    // The next firing is queued before this one runs, so the task may cancel it.
    auto key = std::make_pair(nowMicros_ + entry.interval, sequence_++);
    timers_[entry.id] = key;
    queue_.emplace(key, Entry{entry.task, entry.interval, entry.id});
  } else {
    timers_.erase(entry.id);
  }
  TaskScope scope(inTask_);
  entry.task();
  return true;
}

void VirtualScheduler::runDue() {
  if (inTask_) return;
  while (runOne(nowMicros_)) {
  }
}

void VirtualScheduler::advance(double seconds) {
  if (inTask_) return;
  const std::int64_t until = nowMicros_ + micros(seconds);
  while (runOne(until)) {
  }
  nowMicros_ = until;
}

void VirtualScheduler::runUntilIdle(double limit) {
  if (inTask_) return;
  const std::int64_t until = nowMicros_ + micros(limit);
  while (runOne(until)) {
  }
}

void VirtualScheduler::run() {
  if (inTask_) return;
  quit_ = false;
  while (!quit_ && runOne(std::numeric_limits<std::int64_t>::max())) {
  }
  quit_ = false;
}

} // namespace platform::desktop
