// The event tap: the session's key presses and releases, modifier changes and left-button presses
// and releases, handed one at a time to one callback on the main loop's thread.
//
// What the tap can do is explicit. A tap that can swallow (`canSwallow()`) shows each event to
// the callback before any application sees it and drops the events the callback swallows. A tap
// that only observes (XInput2 raw events on X11) shows events that have already reached the
// application: the callback's verdict is ignored, so the engine must undo rather than prevent.
//
// Every event carries its provenance (DesktopEvent.h). When the system disables the tap, the
// callback gets one tapDisabled event and no other until enable() is called. Nothing throws.
#pragma once

#include "Platform/Desktop/DesktopEvent.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::desktop {

enum class TapVerdict { pass, swallow };

class EventTap {
public:
  using Callback = std::function<TapVerdict(const DesktopEvent&)>;

  virtual ~EventTap() = default;

  virtual bool canSwallow() const = 0;
  // Creates and enables the tap. False when it cannot be created (no permission, no display);
  // the caller may try again later. Starting a running tap replaces its callback.
  virtual bool start(Callback callback) = 0;
  virtual bool isEnabled() const = 0;
  virtual void enable() = 0;
  // Key-down events the callback swallowed and now lets go, shown to it again in order before
  // any later event, and passed on when it lets them pass. False when the tap cannot (the
  // caller posts them again instead, and they come back through the tap).
  virtual bool redeliver(std::vector<DesktopEvent> events) {
    (void)events;
    return false;
  }
  // Which tap runs, for the diagnostics report; empty when it has no name.
  virtual std::string name() const { return {}; }
};

} // namespace platform::desktop
