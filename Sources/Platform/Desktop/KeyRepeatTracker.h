// Which held keys the application saw autorepeat, for a tap that sees no repeats (raw events
// carry none). The server repeats the key pressed last on a keyboard device, when repeat is on
// and the key repeats (modifiers do not), from the repeat delay after its press until it is
// released or another repeating key of that device is pressed; a press of a key that does not
// repeat leaves the repeat running. So a release tells whether the key was held past the delay.
//
// Times are the events' own (the server's milliseconds, wrapping at 32 bits), handed in:
// nothing reads a clock.
// Within `kMargin` of the delay the answer is "repeated": a repeat taken for none would leave the
// screen other than the engine believes, the converse only drops a correction.
#pragma once

#include <bitset>
#include <cstdint>
#include <map>

namespace platform::desktop {

struct KeyRepeatControls {
  bool enabled = true;
  std::uint32_t delayMs = 660;
  std::uint32_t intervalMs = 40;
  std::bitset<256> perKey; // by X key code: which keys repeat
};

class KeyRepeatTracker {
public:
  static constexpr std::uint32_t kMargin = 5; // ms

  void setControls(const KeyRepeatControls& controls) { controls_ = controls; }
  const KeyRepeatControls& controls() const { return controls_; }

  void press(int device, unsigned key, std::uint32_t timeMs);
  // Whether the application got repeats of the key before this release.
  bool release(int device, unsigned key, std::uint32_t timeMs);

private:
  struct Repeating {
    unsigned key = 0;
    std::uint32_t since = 0;
  };
  bool repeats(unsigned key) const { return controls_.enabled && key < 256 && controls_.perKey.test(key); }
  // The server's milliseconds wrap at 32 bits.
  bool heldPastDelay(std::uint32_t since, std::uint32_t until) const {
    return static_cast<std::uint32_t>(until - since) + kMargin >= controls_.delayMs;
  }

  KeyRepeatControls controls_;
  std::map<int, Repeating> repeating_;               // by device: the key the server repeats
  std::map<std::pair<int, unsigned>, bool> stopped_; // held keys whose repeat ended: whether it ran
};

} // namespace platform::desktop
