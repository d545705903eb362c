#include "Platform/Desktop/X11/PostedKeyLog.h"

namespace platform::x11 {

void PostedKeyLog::record(unsigned keycode, bool down, Clock::time_point now, Claim claim) {
  std::lock_guard lock(mutex_);
  expire(now);
  entries_.push_back({keycode, down, now, std::move(claim)});
}

std::optional<PostedKeyLog::Claim> PostedKeyLog::claim(unsigned keycode, bool down, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  expire(now);
  if (entries_.empty() || entries_.front().keycode != keycode || entries_.front().down != down)
    return std::nullopt;
  Claim claim = std::move(entries_.front().claim);
  entries_.pop_front();
  return claim;
}

std::size_t PostedKeyLog::pending(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  expire(now);
  return entries_.size();
}

void PostedKeyLog::expire(Clock::time_point now) {
  while (!entries_.empty() && now - entries_.front().posted > lifetime_) entries_.pop_front();
}

} // namespace platform::x11
