#include "Input/ModifierGestures.h"

namespace zarn {

std::vector<GestureAction> ModifierGestures::modifier(ModifierKey key, bool down, double time) {
  if (down) {
    if (down_.contains(key)) return {}; // a repeated report of a held key
    if (down_.empty()) {
      pressStart_ = time;
      chord_ = false;
      interrupted_ = false;
      pressedKeys_ = {};
    } else {
      chord_ = true;
    }
    down_.insert(key);
    pressedKeys_.insert(key);
    return {};
  }
  if (!down_.contains(key)) return {};
  down_.erase(key);
  if (!down_.empty()) return {};
  return release(key, time);
}

std::vector<GestureAction> ModifierGestures::release(ModifierKey key, double time) {
  if (chord_) {
    pendingTap_.reset();
    if (interrupted_) return {};
    KeySet shifts;
    shifts.insert(ModifierKey::leftShift);
    shifts.insert(ModifierKey::rightShift);
    if (pressedKeys_.bits != shifts.bits) return {};
    return {GestureAction::bothShifts()}; // no duration limit for this one
  }
  if (interrupted_ || time - pressStart_ > maxTapDuration) {
    pendingTap_.reset();
    return {};
  }
  if (key == ModifierKey::option) {
    pendingTap_.reset();
    return {GestureAction::optionTap()};
  }
  bool left = key == ModifierKey::leftShift;
  if (!pendingTap_) {
    pendingTap_ = PendingTap{left, time};
    return {};
  }
  if (time - pendingTap_->time > doubleInterval) {
    // The earlier tap was single after all; this one waits in its turn.
    bool oldLeft = pendingTap_->left;
    pendingTap_ = PendingTap{left, time};
    return {GestureAction::singleShift(oldLeft)};
  }
  pendingTap_.reset();
  return {GestureAction::doubleShift()};
}

void ModifierGestures::otherKey(double) {
  if (!down_.empty()) interrupted_ = true;
  pendingTap_.reset(); // a Shift tap followed by typing is no gesture
}

std::vector<GestureAction> ModifierGestures::tick(double time) {
  if (pendingTap_ && pendingTap_->time + doubleInterval <= time) {
    bool left = pendingTap_->left;
    pendingTap_.reset();
    return {GestureAction::singleShift(left)};
  }
  return {};
}

std::optional<double> ModifierGestures::pendingDeadline() const {
  if (!pendingTap_) return std::nullopt;
  return pendingTap_->time + doubleInterval;
}

} // namespace zarn
