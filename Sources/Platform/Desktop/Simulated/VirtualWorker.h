// The serial worker of the simulated desktop: a task's steps run as tasks of the virtual
// scheduler, each pause being a timer, so what the main loop does during a pause (a test typing,
// a timer) happens between the steps, at its own virtual time. A step that asks for no pause is
// followed at once, within the same scheduler task. A hop to the main loop runs the function
// directly: the scheduler's single thread is the main loop's. Destroying the worker cancels its
// pending step and drops its tasks.
#pragma once

#include "Platform/Desktop/SerialWorker.h"
#include "Platform/Desktop/Simulated/VirtualScheduler.h"

#include <deque>
#include <memory>

namespace platform::desktop {

class VirtualWorker final : public SerialWorker {
public:
  explicit VirtualWorker(VirtualScheduler& scheduler) : scheduler_(scheduler) {}
  ~VirtualWorker() override;

  void submit(std::unique_ptr<Task> task) override;
  bool callOnMainLoop(const std::function<void()>& function) override;

  bool isIdle() const { return tasks_.empty(); }

private:
  void runSteps();

  VirtualScheduler& scheduler_;
  std::deque<std::unique_ptr<Task>> tasks_;
  MainLoop::TimerID pending_ = 0; // the scheduled step, 0 when none
  bool running_ = false;          // inside runSteps: a task submitted now is picked up there
};

} // namespace platform::desktop
