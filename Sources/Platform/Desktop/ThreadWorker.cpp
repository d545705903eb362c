#include "Platform/Desktop/ThreadWorker.h"

#include <pthread.h>

namespace platform::desktop {

// What a hop shares with the main-loop task that runs it; whichever side lets go last frees it.
struct ThreadWorker::Hop {
  enum class State { waiting, running, ran, abandoned };
  std::mutex mutex;
  std::condition_variable changed;
  State state = State::waiting;
  bool stopping = false;
};

ThreadWorker::ThreadWorker(MainLoop& mainLoop, const std::string& label) : mainLoop_(mainLoop) {
  thread_ = std::thread([this] { runTasks(); });
  pthread_setname_np(thread_.native_handle(), label.substr(0, 15).c_str());
}

ThreadWorker::~ThreadWorker() {
  std::shared_ptr<Hop> hop;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    tasks_.clear();
    hop = currentHop_;
  }
  if (hop) {
    std::lock_guard lock(hop->mutex);
    hop->stopping = true;
  }
  if (hop) hop->changed.notify_all();
  wake_.notify_all();
  thread_.join();
}

void ThreadWorker::submit(std::unique_ptr<Task> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
}

bool ThreadWorker::callOnMainLoop(const std::function<void()>& function) {
  auto hop = std::make_shared<Hop>();
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    currentHop_ = hop;
  }
  // The task holds the hop, not the worker: it may run after the worker is gone, and then does
  // nothing. A function that has begun is waited for, since it may use the caller's state.
  mainLoop_.post([hop, &function] {
    {
      std::lock_guard lock(hop->mutex);
      if (hop->state == Hop::State::abandoned) return;
      hop->state = Hop::State::running;
    }
    function();
    {
      std::lock_guard lock(hop->mutex);
      hop->state = Hop::State::ran;
    }
    hop->changed.notify_all();
  });
  bool ran;
  {
    std::unique_lock lock(hop->mutex);
    hop->changed.wait(lock, [&] {
      return hop->state == Hop::State::ran || (hop->stopping && hop->state == Hop::State::waiting);
    });
    ran = hop->state == Hop::State::ran;
    if (!ran) hop->state = Hop::State::abandoned;
  }
  std::lock_guard lock(mutex_);
  currentHop_.reset();
  return ran;
}

void ThreadWorker::runTasks() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    if (stopping_) return;
    std::unique_ptr<Task> task = std::move(tasks_.front());
    tasks_.pop_front();
    while (true) {
      lock.unlock();
      std::optional<std::chrono::milliseconds> pause = task->step();
      lock.lock();
      if (stopping_ || !pause) break;
      // The pause is a sleep of this thread that the destructor can cut short.
      if (pause->count() > 0 && wake_.wait_for(lock, *pause, [this] { return stopping_; })) break;
    }
    if (stopping_) return;
  }
}

} // namespace platform::desktop
