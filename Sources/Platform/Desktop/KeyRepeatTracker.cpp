#include "Platform/Desktop/KeyRepeatTracker.h"

namespace platform::desktop {

void KeyRepeatTracker::press(int device, unsigned key, std::uint32_t timeMs) {
  if (!repeats(key)) return;
  auto current = repeating_.find(device);
  if (current != repeating_.end() && current->second.key != key)
    stopped_[{device, current->second.key}] = heldPastDelay(current->second.since, timeMs);
  stopped_.erase({device, key});
  repeating_[device] = Repeating{key, timeMs};
}

bool KeyRepeatTracker::release(int device, unsigned key, std::uint32_t timeMs) {
  auto current = repeating_.find(device);
  if (current != repeating_.end() && current->second.key == key) {
    const bool repeated = heldPastDelay(current->second.since, timeMs);
    repeating_.erase(current);
    return repeated;
  }
  auto stopped = stopped_.find({device, key});
  if (stopped == stopped_.end()) return false;
  const bool repeated = stopped->second;
  stopped_.erase(stopped);
  return repeated;
}

} // namespace platform::desktop
