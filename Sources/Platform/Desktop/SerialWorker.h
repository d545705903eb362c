// A serial worker: runs tasks one after another, off the main loop, with pauses between their
// steps. A task is a small step machine: each step does some work without waiting and says how
// long to pause before the next one, or that the task is over. The real worker is a thread that
// sleeps through the pauses (ThreadWorker); the simulated one runs the steps on the virtual
// scheduler, so a test's keys typed "during" a pause interleave with the task's events exactly as
// they would in time, and no test sleeps.
//
// submit() is called on the main loop's thread. A step may call callOnMainLoop() to run a function
// on the main loop and wait for it; the main loop never waits for the worker, so this cannot
// lock up. Tasks still queued when the worker is destroyed are dropped. Nothing throws.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform::desktop {

class SerialWorker {
public:
  class Task {
  public:
    virtual ~Task() = default;
    // Does the next piece of work. The pause before the next step (zero: go on at once), or none
    // when the task is over.
    virtual std::optional<std::chrono::milliseconds> step() = 0;
  };

  virtual ~SerialWorker() = default;

  virtual void submit(std::unique_ptr<Task> task) = 0;
  // From inside a step: runs `function` on the main loop and returns once it has run. False when
  // it could not run because the worker is shutting down.
  virtual bool callOnMainLoop(const std::function<void()>& function) = 0;
};

} // namespace platform::desktop
