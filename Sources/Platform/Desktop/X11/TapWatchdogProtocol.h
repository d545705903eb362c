// What the swallowing tap and its watchdog say to each other over a socket pair. The program
// sends fixed records; the watchdog answers with one byte, kCut, written before it ends the
// grab, so that the program, once it runs again, drops what its dead connection still holds
// (the watchdog has typed it) instead of typing it a second time.
//
//   grab     a = a resource of the grab connection (what XKillClient names)
//   released the program holds no grab: raw events need no answer
//   handled  a = server time (ms) of the last physical key event handled (passed on or kept),
//            b = how many events with that time have been handled, this one included
//
// The watchdog watches the raw key events of the physical keyboards (they reach every client
// during a grab). One of them left unanswered for kTimeoutMs means the program has stopped: the
// watchdog ends the grab, releases the keys still down on the XTEST keyboard and types the
// unanswered events again through XTest, in order.
#pragma once

#include <cstdint>

namespace platform::x11::watchdog {

enum class Kind : std::uint32_t { grab = 1, released = 2, handled = 3 };

struct Record {
  Kind kind = Kind::handled;
  std::uint32_t a = 0;
  std::uint32_t b = 0;
};

inline constexpr char kCut = 'c';
inline constexpr int kTimeoutMs = 250;
inline constexpr const char* kProgram = "velloquin-tap-watchdog";

} // namespace platform::x11::watchdog
