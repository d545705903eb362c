// The main loop on a GLib main context (the default one unless told otherwise), so that the X
// connection, D-Bus and GTK share one thread with the application's tasks. The tasks and timers
// live in one GLib source of our own, ordered by the time they are due and then by the order
// they were posted, so the loop keeps the seam's ordering whatever else is attached to the
// context. Times are GLib's monotonic clock.
//
// post() may be called from any thread (it wakes the context); everything else on the thread
// that runs the loop. A task that posts tasks due at once runs them on the next turn of the
// context, so the other sources are not starved. Tasks still queued when the loop is destroyed
// are dropped. Nothing throws but the tasks themselves.
#pragma once

#include "Platform/Desktop/MainLoop.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GSource GSource;

namespace platform::glib {

class GlibMainLoop final : public desktop::MainLoop {
public:
  explicit GlibMainLoop(GMainContext* context = nullptr);
  ~GlibMainLoop() override;
  GlibMainLoop(const GlibMainLoop&) = delete;
  GlibMainLoop& operator=(const GlibMainLoop&) = delete;

  void post(Task task) override;
  TimerID postAfter(double delay, Task task) override;
  TimerID repeat(double interval, Task task) override;
  void cancel(TimerID timer) override;
  void run() override;
  void quit() override;

  GMainContext* context() const { return context_; }

private:
  struct Source;
  struct Entry {
    Task task;
    std::int64_t interval = 0; // microseconds; 0 for a one-shot
    TimerID id = 0;
  };
  using Key = std::pair<std::int64_t, std::uint64_t>; // (due, sequence)

  TimerID schedule(std::int64_t due, std::int64_t interval, Task task);
  // The microseconds until the first task is due (0: due now), or -1 when there is none.
  std::int64_t untilNext();
  void runDue();

  GMainContext* context_;
  GMainLoop* loop_;
  GSource* source_;
  std::mutex mutex_;
  std::uint64_t sequence_ = 0;
  TimerID nextTimer_ = 1;
  std::map<Key, Entry> queue_;
  std::map<TimerID, Key> timers_;
};

} // namespace platform::glib
