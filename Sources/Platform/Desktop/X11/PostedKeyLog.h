// The key events this process posted and has not yet seen come back. XTest events carry no
// marker, so a raw event from the XTEST device is this process's exactly when it matches the
// oldest entry still alive: that entry is then used up, and gives the event its provenance
// (`ours` for the re-typer's keys, `user` for the user's keys posted again) and the character
// it types, if it was posted as one. Entries die after `lifetime`, so an event the server never
// delivered cannot make later ones look foreign for long; the lifetime must outlast the longest
// stall of the main loop (a clipboard owner that never answers holds it for 3 s), or our own
// keys would come back as the user's. Safe to use from any thread (the re-typer records on its
// worker, the event tap claims on the main loop). The caller passes the time, so the expiry is
// tested without sleeping.
#pragma once

#include "Platform/Desktop/DesktopEvent.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace platform::x11 {

// What the log says of one of its events.
struct PostedKeyClaim {
  desktop::Provenance provenance = desktop::Provenance::ours;
  std::string text; // the character the key was posted to type; empty for a plain key
};

class PostedKeyLog {
public:
  using Clock = std::chrono::steady_clock;
  using Claim = PostedKeyClaim;

  explicit PostedKeyLog(std::chrono::milliseconds lifetime = std::chrono::milliseconds(5000))
      : lifetime_(lifetime) {}

  void record(unsigned keycode, bool down, Clock::time_point now, Claim claim = {});
  // Whether this event from the XTEST device was posted by this process; if so its entry is
  // removed and returned.
  std::optional<Claim> claim(unsigned keycode, bool down, Clock::time_point now);
  // Entries still alive at `now`.
  std::size_t pending(Clock::time_point now);

private:
  struct Entry {
    unsigned keycode;
    bool down;
    Clock::time_point posted;
    Claim claim;
  };
  void expire(Clock::time_point now);

  std::chrono::milliseconds lifetime_;
  std::mutex mutex_;
  std::deque<Entry> entries_;
};

} // namespace platform::x11
