#include "Platform/Desktop/Simulated/VirtualWorker.h"

namespace platform::desktop {

VirtualWorker::~VirtualWorker() {
  if (pending_ != 0) scheduler_.cancel(pending_);
}

void VirtualWorker::submit(std::unique_ptr<Task> task) {
  tasks_.push_back(std::move(task));
  if (pending_ == 0 && !running_) pending_ = scheduler_.postAfter(0, [this] { runSteps(); });
}

bool VirtualWorker::callOnMainLoop(const std::function<void()>& function) {
  function();
  return true;
}

void VirtualWorker::runSteps() {
  pending_ = 0;
  running_ = true;
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{running_};
  while (!tasks_.empty()) {
    std::optional<std::chrono::milliseconds> pause = tasks_.front()->step();
    if (!pause) {
      tasks_.pop_front();
      continue;
    }
    if (pause->count() > 0) {
      pending_ = scheduler_.postAfter(static_cast<double>(pause->count()) / 1000.0, [this] { runSteps(); });
      return;
    }
  }
}

} // namespace platform::desktop
