#include "Platform/Desktop/ThreadWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace platform::desktop;
using std::chrono::milliseconds;

// A main loop the test thread pumps by hand. Only post() is used by the worker.
class PumpedLoop final : public MainLoop {
public:
  void post(Task task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
  }
  TimerID postAfter(double, Task) override { return 0; }
  TimerID repeat(double, Task) override { return 0; }
  void cancel(TimerID) override {}
  void run() override {}
  void quit() override {}

  // Runs posted tasks until `done` holds (checked after each task).
  template <class Done> void pumpUntil(Done done) {
    while (!done()) {
      Task task;
      {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [&] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  std::size_t waiting() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }

private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Task> tasks_;
};

// Hops to the main loop once and notes on which thread each part ran, then posts its completion.
class HopTask final : public SerialWorker::Task {
public:
  HopTask(SerialWorker& worker, MainLoop& loop, std::vector<std::string>& notes, std::mutex& mutex,
          std::vector<int>& done, int id)
      : worker_(worker), loop_(loop), notes_(notes), mutex_(mutex), done_(done), id_(id) {}
  std::optional<milliseconds> step() override {
    note("step on worker: " + std::to_string(std::this_thread::get_id() != mainThread));
    bool ranOnMain = false;
    bool hopped = worker_.callOnMainLoop([&] { ranOnMain = std::this_thread::get_id() == mainThread; });
    note("hop " + std::to_string(hopped) + " on main: " + std::to_string(ranOnMain));
    loop_.post([&done = done_, id = id_] { done.push_back(id); }); // the task is gone by then
    return std::nullopt;
  }
  static inline std::thread::id mainThread;

private:
  void note(const std::string& text) {
    std::lock_guard lock(mutex_);
    notes_.push_back(text);
  }
  SerialWorker& worker_;
  MainLoop& loop_;
  std::vector<std::string>& notes_;
  std::mutex& mutex_;
  std::vector<int>& done_; // main loop only
  int id_;
};

TEST(ThreadWorker, RunsTasksInOrderOnItsThreadAndHopsToTheMainLoop) {
  HopTask::mainThread = std::this_thread::get_id();
  PumpedLoop loop;
  std::vector<std::string> notes;
  std::mutex mutex;
  std::vector<int> done;
  ThreadWorker worker(loop, "velloquin.retype");
  worker.submit(std::make_unique<HopTask>(worker, loop, notes, mutex, done, 1));
  worker.submit(std::make_unique<HopTask>(worker, loop, notes, mutex, done, 2));
  loop.pumpUntil([&] { return done.size() == 2; });
  EXPECT_EQ(done, (std::vector<int>{1, 2}));
  std::lock_guard lock(mutex);
  EXPECT_EQ(notes, (std::vector<std::string>{"step on worker: 1", "hop 1 on main: 1", "step on worker: 1",
                                              "hop 1 on main: 1"}));
}

// A task that pauses for a long time between its steps.
class SlowTask final : public SerialWorker::Task {
public:
  explicit SlowTask(std::atomic<int>& steps) : steps_(steps) {}
  std::optional<milliseconds> step() override {
    ++steps_;
    return milliseconds(60'000);
  }

private:
  std::atomic<int>& steps_;
};

// Destroying the worker must neither wait out a pause nor hang on a hop the main loop never runs.
TEST(ThreadWorker, DestructionCutsPausesAndAbandonsHops) {
  PumpedLoop loop;
  std::atomic<int> steps = 0;
  {
    ThreadWorker worker(loop, "pausing");
    worker.submit(std::make_unique<SlowTask>(steps));
    worker.submit(std::make_unique<SlowTask>(steps)); // never begun
    while (steps == 0) std::this_thread::yield();
  }
  EXPECT_EQ(steps, 1);

  std::atomic<int> hops = 0;
  std::atomic<bool> answered = true;
  class Hopper final : public SerialWorker::Task {
  public:
    Hopper(SerialWorker& worker, std::atomic<int>& hops, std::atomic<bool>& answered)
        : worker_(worker), hops_(hops), answered_(answered) {}
    std::optional<milliseconds> step() override {
      ++hops_;
      answered_ = worker_.callOnMainLoop([] {});
      return std::nullopt;
    }

  private:
    SerialWorker& worker_;
    std::atomic<int>& hops_;
    std::atomic<bool>& answered_;
  };
  {
    ThreadWorker worker(loop, "hopping");
    worker.submit(std::make_unique<Hopper>(worker, hops, answered));
    while (loop.waiting() == 0) std::this_thread::yield(); // the hop is queued, never pumped
  }
  EXPECT_EQ(hops, 1);
  EXPECT_FALSE(answered);
  // The abandoned hop's task may still run later, and then does nothing.
  loop.pumpUntil([&] { return loop.waiting() == 0; });
}

} // namespace
