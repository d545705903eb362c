// The real serial worker: one thread of its own that runs the submitted tasks in order and
// sleeps through their pauses; its hops wait for the main loop. Destroying it drops the tasks not
// yet begun, cuts a pause short, gives up a hop that has not run yet (callOnMainLoop then
// returns false and the task is dropped) and joins the thread, so it never blocks on a main loop
// that has stopped. Nothing throws after construction.
#pragma once

#include "Platform/Desktop/MainLoop.h"
#include "Platform/Desktop/SerialWorker.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform::desktop {

class ThreadWorker final : public SerialWorker {
public:
  // `label` names the thread (cut to the 15 bytes a thread name holds).
  ThreadWorker(MainLoop& mainLoop, const std::string& label);
  ~ThreadWorker() override;

  void submit(std::unique_ptr<Task> task) override;
  bool callOnMainLoop(const std::function<void()>& function) override;

private:
  struct Hop;
  void runTasks();

  MainLoop& mainLoop_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::unique_ptr<Task>> tasks_;
  bool stopping_ = false;
  std::shared_ptr<Hop> currentHop_;
  std::thread thread_;
};

} // namespace platform::desktop
