// The key events this process posted and has not yet seen come back. XTest events carry no
// marker, so a raw event from the XTEST device is ours exactly when it matches the oldest entry
// still alive: that entry is then used up. Entries die after `lifetime`, so an event the server
// never delivered cannot make later ones look foreign for long. Safe to use from any thread
// (the re-typer records on its worker, the observer claims on the main loop). The caller passes
// the time, so the expiry is tested without sleeping.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>

namespace platform::x11 {

class PostedKeyLog {
public:
  using Clock = std::chrono::steady_clock;

  explicit PostedKeyLog(std::chrono::milliseconds lifetime = std::chrono::milliseconds(1000))
      : lifetime_(lifetime) {}

  void record(unsigned keycode, bool down, Clock::time_point now);
  // Whether this event from the XTEST device is one of ours; if so its entry is removed.
  bool claim(unsigned keycode, bool down, Clock::time_point now);
  // Entries still alive at `now`.
  std::size_t pending(Clock::time_point now);

private:
  struct Entry {
    unsigned keycode;
    bool down;
    Clock::time_point posted;
  };
  void expire(Clock::time_point now);

  std::chrono::milliseconds lifetime_;
  std::mutex mutex_;
  std::deque<Entry> entries_;
};

} // namespace platform::x11
