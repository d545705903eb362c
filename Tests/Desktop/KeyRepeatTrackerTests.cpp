#include "Platform/Desktop/KeyRepeatTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::desktop::KeyRepeatControls;
using platform::desktop::KeyRepeatTracker;

constexpr unsigned kSpace = 65, kA = 38, kShift = 50;

KeyRepeatControls controls(bool enabled = true) {
  KeyRepeatControls c;
  c.enabled = enabled;
  c.delayMs = 500;
  c.intervalMs = 30;
  c.perKey.set();
  c.perKey.reset(kShift);
  return c;
}

struct Step {
  bool down;
  int device;
  unsigned key;
  std::uint32_t at;
  bool repeated; // for a release
};

TEST(KeyRepeatTracker, AReleaseSaysWhetherTheServerRepeatedTheKey) {
  struct Case {
    std::string name;
    KeyRepeatControls controls;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"short press", controls(), {{true, 3, kSpace, 1000, false}, {false, 3, kSpace, 1400, false}}},
      {"held past the delay", controls(), {{true, 3, kSpace, 1000, false}, {false, 3, kSpace, 1600, true}}},
      {"within the margin counts",
       controls(),
       {{true, 3, kSpace, 1000, false}, {false, 3, kSpace, 1496, true}}},
      {"repeat off", controls(false), {{true, 3, kSpace, 1000, false}, {false, 3, kSpace, 3000, false}}},
      {"a key that does not repeat",
       controls(),
       {{true, 3, kShift, 1000, false}, {false, 3, kShift, 3000, false}}},
      // The next key's press ends the first one's repeat: rollover is no repeat.
      {"rollover",
       controls(),
       {{true, 3, kSpace, 1000, false},
        {true, 3, kA, 1100, false},
        {false, 3, kSpace, 1900, false},
        {false, 3, kA, 1200, false}}},
      {"repeated before the next key",
       controls(),
       {{true, 3, kSpace, 1000, false}, {true, 3, kA, 1700, false}, {false, 3, kSpace, 1800, true}}},
      // A modifier pressed meanwhile leaves the repeat running.
      {"shift does not stop it",
       controls(),
       {{true, 3, kA, 1000, false}, {true, 3, kShift, 1100, false}, {false, 3, kA, 1800, true}}},
      // Each keyboard repeats its own key.
      {"two devices",
       controls(),
       {{true, 3, kSpace, 1000, false}, {true, 5, kA, 1100, false}, {false, 3, kSpace, 1800, true}}},
      {"server time wraps",
       controls(),
       {{true, 3, kSpace, 0xFFFFFF00u, false}, {false, 3, kSpace, 0x00000200u, true}}},
  };
  for (const Case& c : cases) {
    KeyRepeatTracker tracker;
    tracker.setControls(c.controls);
    for (const Step& step : c.steps) {
      if (step.down)
        tracker.press(step.device, step.key, step.at);
      else
        EXPECT_EQ(tracker.release(step.device, step.key, step.at), step.repeated)
            << c.name << " at " << step.at;
    }
  }
}

} // namespace
