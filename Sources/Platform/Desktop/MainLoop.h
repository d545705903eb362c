// The main loop: the one thread where the event tap's callback, all engine state, the menus and
// the timers live. Tasks run one at a time, in the order they become due; two tasks due at the
// same moment run in the order they were posted. It maps onto a GLib main context (idle and
// timeout sources); the simulated desktop runs one in virtual time.
//
// post() may be called from any thread; everything else only on the loop's own thread. Times are
// seconds of the monotonic clock. Nothing throws.
#pragma once

#include <cstdint>
#include <functional>

namespace platform::desktop {

class MainLoop {
public:
  using Task = std::function<void()>;
  using TimerID = std::uint64_t; // never 0

  virtual ~MainLoop() = default;

  // Runs `task` on the loop as soon as it can.
  virtual void post(Task task) = 0;
  // Runs `task` once, `delay` seconds from now (at once for 0 or less).
  virtual TimerID postAfter(double delay, Task task) = 0;
  // Runs `task` every `interval` seconds, the first time one interval from now, until cancelled.
  virtual TimerID repeat(double interval, Task task) = 0;
  // The timer does not fire again; unknown or finished timers are ignored.
  virtual void cancel(TimerID timer) = 0;

  // Runs tasks until quit() is called.
  virtual void run() = 0;
  virtual void quit() = 0;
};

} // namespace platform::desktop
