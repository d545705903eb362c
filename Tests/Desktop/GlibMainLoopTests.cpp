// The main loop on GLib: tasks in the order they are due (posting order among equals), posts
// from other threads, repeating timers and cancelling, run and quit; and the real serial worker's
// hop onto it.
#include "Platform/Desktop/Glib/GlibMainLoop.h"
#include "Platform/Desktop/ThreadWorker.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::glib::GlibMainLoop;

// A loop on a context of its own, so nothing else in the process runs on it.
struct GlibMainLoopTest : ::testing::Test {
  GMainContext* context = g_main_context_new();
  std::unique_ptr<GlibMainLoop> loop = std::make_unique<GlibMainLoop>(context);
  std::vector<std::string> ran;

  ~GlibMainLoopTest() override {
    loop.reset();
    g_main_context_unref(context);
  }
  // Runs the loop until quit, with a deadline so a fault cannot hang the test.
  void runFor(double seconds) {
    const platform::desktop::MainLoop::TimerID guard = loop->postAfter(seconds, [&] {
      ran.push_back("deadline");
      loop->quit();
    });
    loop->run();
    loop->cancel(guard);
  }
};

TEST_F(GlibMainLoopTest, TasksRunInTheOrderTheyAreDue) {
  loop->postAfter(0.030, [&] { ran.push_back("30ms"); });
  loop->postAfter(0.010, [&] { ran.push_back("10ms"); });
  loop->post([&] {
    ran.push_back("first");
    // Posted from a task: after what was queued before, and still before the timers.
    loop->post([&] { ran.push_back("from a task"); });
  });
  loop->post([&] { ran.push_back("second"); });
  loop->postAfter(0, [&] { ran.push_back("no delay"); });
  loop->postAfter(-1, [&] { ran.push_back("negative delay"); });
  const auto cancelled = loop->postAfter(0.020, [&] { ran.push_back("cancelled"); });
  loop->cancel(cancelled);
  loop->cancel(cancelled);
  loop->cancel(12345);
  loop->postAfter(0.040, [&] { loop->quit(); });
  runFor(5);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "no delay", "negative delay", "from a task",
                                           "10ms", "30ms"}));
}

TEST_F(GlibMainLoopTest, RepeatingTimersFireUntilCancelled) {
  int ticks = 0;
  platform::desktop::MainLoop::TimerID timer = 0;
  timer = loop->repeat(0.005, [&] {
    // Cancelling itself from inside its own run stops it.
    if (++ticks == 3) loop->cancel(timer);
  });
  EXPECT_NE(timer, 0u);
  loop->postAfter(0.100, [&] { loop->quit(); });
  runFor(5);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(ran, std::vector<std::string>{});
}

TEST_F(GlibMainLoopTest, PostsFromOtherThreadsWakeTheLoop) {
  constexpr int kThreads = 4, kTasks = 200;
  std::atomic<int> done{0};
  std::vector<std::vector<int>> order(kThreads);
  std::vector<std::thread> threads;
  // The loop sleeps with nothing due; only the posts can wake it.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kTasks; ++i)
        loop->post([&, t, i] {
          order[t].push_back(i);
          if (++done == kThreads * kTasks) loop->quit();
        });
    });
  runFor(10);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(done, kThreads * kTasks);
  EXPECT_EQ(ran, std::vector<std::string>{}); // not ended by the deadline
  // Each thread's tasks in the order it posted them.
  for (const std::vector<int>& tasks : order) {
    ASSERT_EQ(tasks.size(), static_cast<std::size_t>(kTasks));
    EXPECT_TRUE(std::is_sorted(tasks.begin(), tasks.end()));
  }
}

TEST_F(GlibMainLoopTest, AThreadWorkerHopsOntoTheLoop) {
  struct Hop final : platform::desktop::SerialWorker::Task {
    platform::desktop::SerialWorker* worker = nullptr;
    GlibMainLoop* loop = nullptr;
    std::thread::id* ranOn = nullptr;
    std::optional<std::chrono::milliseconds> step() override {
      worker->callOnMainLoop([this] {
        *ranOn = std::this_thread::get_id();
        loop->quit();
      });
      return std::nullopt;
    }
  };
  std::thread::id ranOn;
  platform::desktop::ThreadWorker worker(*loop, "test.worker");
  auto hop = std::make_unique<Hop>();
  hop->worker = &worker;
  hop->loop = loop.get();
  hop->ranOn = &ranOn;
  worker.submit(std::move(hop));
  runFor(5);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(ran, std::vector<std::string>{});
}

TEST_F(GlibMainLoopTest, TasksLeftWhenTheLoopGoesAreDropped) {
  bool ranLate = false;
  loop->post([&] { ranLate = true; });
  loop.reset();
  while (g_main_context_iteration(context, FALSE)) {
  }
  EXPECT_FALSE(ranLate);
}

} // namespace
