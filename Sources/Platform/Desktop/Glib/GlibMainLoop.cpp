#include "Platform/Desktop/Glib/GlibMainLoop.h"

#include <glib.h>

#include <cmath>
#include <limits>

namespace platform::glib {

namespace {

std::int64_t micros(double seconds) {
  if (!(seconds > 0)) return 0;
  if (seconds > 1e12) return std::numeric_limits<std::int64_t>::max() / 4;
  return std::llround(seconds * 1e6);
}

} // namespace

struct GlibMainLoop::Source {
  GSource base;
  GlibMainLoop* loop;

  static gboolean prepare(GSource* source, gint* timeout) {
    const std::int64_t wait = reinterpret_cast<Source*>(source)->loop->untilNext();
    if (wait == 0) {
      *timeout = 0;
      return TRUE;
    }
    // Rounded up: waking before the task is due would only prepare again.
    *timeout = wait < 0 ? -1 : static_cast<gint>(std::min<std::int64_t>((wait + 999) / 1000, G_MAXINT));
    return FALSE;
  }
  static gboolean check(GSource* source) { return reinterpret_cast<Source*>(source)->loop->untilNext() == 0; }
  static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
    reinterpret_cast<Source*>(source)->loop->runDue();
    return G_SOURCE_CONTINUE;
  }
  static GSourceFuncs functions;
};

GSourceFuncs GlibMainLoop::Source::functions{prepare, check, dispatch, nullptr, nullptr, nullptr};

GlibMainLoop::GlibMainLoop(GMainContext* context)
    : context_(g_main_context_ref(context ? context : g_main_context_default())),
      loop_(g_main_loop_new(context_, FALSE)) {
  source_ = g_source_new(&Source::functions, sizeof(Source));
  reinterpret_cast<Source*>(source_)->loop = this;
  g_source_set_name(source_, "Velloquin tasks");
  g_source_attach(source_, context_);
}

GlibMainLoop::~GlibMainLoop() {
  g_source_destroy(source_);
  g_source_unref(source_);
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

desktop::MainLoop::TimerID GlibMainLoop::schedule(std::int64_t due, std::int64_t interval, Task task) {
  TimerID id;
  {
    std::lock_guard lock(mutex_);
    id = nextTimer_++;
    const Key key{due, sequence_++};
    queue_.emplace(key, Entry{std::move(task), interval, id});
    timers_.emplace(id, key);
  }
  g_main_context_wakeup(context_);
  return id;
}

void GlibMainLoop::post(Task task) { schedule(g_get_monotonic_time(), 0, std::move(task)); }

desktop::MainLoop::TimerID GlibMainLoop::postAfter(double delay, Task task) {
  return schedule(g_get_monotonic_time() + micros(delay), 0, std::move(task));
}

desktop::MainLoop::TimerID GlibMainLoop::repeat(double interval, Task task) {
  // A repeating timer of no length would hold the loop.
  const std::int64_t step = std::max<std::int64_t>(micros(interval), 1000);
  return schedule(g_get_monotonic_time() + step, step, std::move(task));
}

void GlibMainLoop::cancel(TimerID timer) {
  std::lock_guard lock(mutex_);
  auto it = timers_.find(timer);
  if (it == timers_.end()) return;
  queue_.erase(it->second);
  timers_.erase(it);
}

std::int64_t GlibMainLoop::untilNext() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return -1;
  return std::max<std::int64_t>(queue_.begin()->first.first - g_get_monotonic_time(), 0);
}

void GlibMainLoop::runDue() {
  const std::int64_t now = g_get_monotonic_time();
  std::uint64_t end;
  {
    std::lock_guard lock(mutex_);
    end = sequence_;
  }
  for (;;) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      auto first = queue_.begin();
      if (first->first.first > now || first->first.second >= end) return;
      auto node = queue_.extract(first);
      Entry& entry = node.mapped();
      if (entry.interval > 0) {
        // The next firing is queued before this one runs, so the task may cancel it.
        const Key key{now + entry.interval, sequence_++};
        timers_[entry.id] = key;
        task = entry.task;
        queue_.emplace(key, std::move(entry));
      } else {
        timers_.erase(entry.id);
        task = std::move(entry.task);
      }
    }
    task();
  }
}

void GlibMainLoop::run() { g_main_loop_run(loop_); }

void GlibMainLoop::quit() { g_main_loop_quit(loop_); }

} // namespace platform::glib
