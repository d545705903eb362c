// Turns modifier presses and releases, plus the news that another key went down, into gestures:
// a single or double Shift tap, both Shifts together, an Option tap. A pure state machine over
// times the caller passes in (one monotonic clock, seconds); it reads no clock and starts no
// timer. A single Shift tap is only known once the double-tap interval has passed, so it stays
// pending and the caller must call tick() at or after pendingDeadline(). Nothing here throws.
#pragma once

#include <optional>
#include <vector>

namespace zarn {

enum class ModifierKey { leftShift, rightShift, option };

struct GestureAction {
  enum class Kind { singleShift, doubleShift, bothShifts, optionTap };

  Kind kind = Kind::optionTap;
  bool left = false; // the side of a singleShift; false for every other kind

  static GestureAction singleShift(bool left) { return {Kind::singleShift, left}; }
  static GestureAction doubleShift() { return {Kind::doubleShift, false}; }
  static GestureAction bothShifts() { return {Kind::bothShifts, false}; }
  static GestureAction optionTap() { return {Kind::optionTap, false}; }

  friend bool operator==(const GestureAction&, const GestureAction&) = default;
};

class ModifierGestures {
public:
  // Longest time from one Shift tap's release to the next for a double tap (also how long a
  // single tap stays pending), and the longest press that still counts as a tap.
  double doubleInterval;
  double maxTapDuration;

  ModifierGestures(double doubleInterval, double maxTapDuration)
      : doubleInterval(doubleInterval), maxTapDuration(maxTapDuration) {}

  // One modifier went down or up at `time`; empty, or exactly one action.
  std::vector<GestureAction> modifier(ModifierKey key, bool down, double time);
  // A key other than the three modifiers went down. The time is not used.
  void otherKey(double time);
  // The caller's clock reached `time`; empty, or one singleShift.
  std::vector<GestureAction> tick(double time);
  // When the pending Shift tap expires; none without one.
  std::optional<double> pendingDeadline() const;

private:
  struct PendingTap {
    bool left;
    double time;
  };
  struct KeySet {
    unsigned bits = 0;
    static unsigned bit(ModifierKey key) { return 1u << static_cast<unsigned>(key); }
    bool contains(ModifierKey key) const { return (bits & bit(key)) != 0; }
    void insert(ModifierKey key) { bits |= bit(key); }
    void erase(ModifierKey key) { bits &= ~bit(key); }
    bool empty() const { return bits == 0; }
  };

  std::vector<GestureAction> release(ModifierKey key, double time);

  KeySet down_;
  double pressStart_ = 0;
  bool chord_ = false;
  bool interrupted_ = false;
  KeySet pressedKeys_;
  std::optional<PendingTap> pendingTap_;
};

} // namespace zarn
