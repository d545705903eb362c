// Which accessible object has the keyboard focus, and whether it is a password field, for
// secure input. Focus events are the cheap path, but they can be lost: an application that
// takes the focus while it starts may not yet know that anyone listens, and drops the event;
// under load that happens to the very password window that was just opened. So an event is
// never the only word: after a focus loss without a successor, or a change of the window in
// front, the focus is looked for again at each question (at most every 20 ms) for two seconds,
// then every half second while none is found; a followed object is asked again, at the same
// pace, whether it still has the focus. Between those moments a question costs nothing, so the
// engine may ask at every key. A look that takes long (an application slow to answer, or hung
// until the timeout) puts the next one off by four times its length, so it cannot hold up every
// key; a focus loss or a change of window still looks at once. A followed password field is
// asked at every question, so secure input ends when it loses the focus, also without an event.
//
// `Object` is a copyable handle compared with ==; the queries are the backend's round trips.
// Main loop's thread only.
#pragma once

#include "Platform/Clock.h"

#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace platform::desktop {

template <typename Object> class FocusFollower {
public:
  struct Queries {
    // The focused object of the desktop now; none when none is found.
    std::function<std::optional<Object>()> search;
    // Whether the object has the focus, read afresh.
    std::function<bool(const Object&)> isFocused;
    // Whether the object is a password field (asked once per followed object).
    std::function<bool(const Object&)> isPassword;
  };

  static constexpr double kFreshSeconds = 2.0; // after a change: look closely
  static constexpr double kFreshInterval = 0.02;
  static constexpr double kSteadyInterval = 0.5;
  static constexpr double kSlownessFactor = 4; // a slow look waits this many times its length

  FocusFollower(const Clock& clock, Queries queries) : clock_(clock), queries_(std::move(queries)) {
    changed();
  }

  // A focus event: `object` gained or lost the focus.
  void focusEvent(const Object& object, bool gained) {
    if (gained) {
      follow(object);
      checked_ = clock_.uptime();
    } else if (focus_ && *focus_ == object) {
      focus_.reset();
      changed();
    }
  }

  // The window in front changed (the backend's own, reliable notice).
  void windowChanged() { changed(); }

  // Drops the followed object (its connection is gone) and looks afresh at the next question.
  void forget() {
    focus_.reset();
    password_.reset();
    changed();
  }

  // The followed object when it is a password field that still has the focus.
  std::optional<Object> passwordField() {
    const bool confirmed = refresh(false);
    if (!focus_ || !password()) return std::nullopt;
    if (confirmed || queries_.isFocused(*focus_)) return focus_;
    // Lost without an event: whatever has the focus now is looked for at once.
    focus_.reset();
    changed();
    refresh(true);
    if (focus_ && password()) return focus_;
    return std::nullopt;
  }

  // The focused object (for its selection), looked for when not known.
  std::optional<Object> focused() {
    const bool confirmed = refresh(false);
    if (focus_ && !confirmed && !queries_.isFocused(*focus_)) {
      focus_.reset();
      changed();
    }
    if (!focus_) refresh(true);
    return focus_;
  }

private:
  void changed() {
    const double now = clock_.uptime();
    changedAt_ = now;
    checked_ = -std::numeric_limits<double>::infinity();
  }

  // Checks the followed object, or looks for the focus, when it is time (or `now`); whether a
  // focus was confirmed or found just now.
  bool refresh(bool now) {
    const double time = clock_.uptime();
    const double interval = time - changedAt_ < kFreshSeconds ? kFreshInterval : kSteadyInterval;
    if (!now && time - checked_ < interval + slowness_) return false;
    checked_ = time;
    bool confirmed = focus_ && queries_.isFocused(*focus_);
    if (!confirmed) {
      focus_.reset();
      if (std::optional<Object> found = queries_.search()) follow(*found);
      confirmed = focus_.has_value();
    }
    slowness_ = kSlownessFactor * (clock_.uptime() - time);
    return confirmed;
  }

  void follow(const Object& object) {
    if (focus_ && *focus_ == object) return;
    focus_ = object;
    password_.reset();
  }

  bool password() {
    if (!password_) password_ = queries_.isPassword(*focus_);
    return *password_;
  }

  const Clock& clock_;
  Queries queries_;
  std::optional<Object> focus_;
  std::optional<bool> password_;
  double changedAt_ = 0;
  double checked_ = 0;
  double slowness_ = 0; // how long the last look took, times kSlownessFactor
};

} // namespace platform::desktop
