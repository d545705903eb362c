// The frontmost application and the news that another one came to the front. On Linux an
// application is named by its application id: the desktop-file id when its window says it, else
// its WM_CLASS class (ApplicationIdentity.h); its path is the executable. Main loop's thread
// only. Nothing throws.
#pragma once

#include "Platform/Desktop/Subscription.h"

#include <functional>
#include <optional>
#include <string>

namespace platform::desktop {

struct RunningApplication {
  std::optional<std::string> applicationID; // as the application gives it, not lower-cased
  std::optional<std::string> path;          // the executable
  std::optional<std::string> name;          // for display

  friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

class ApplicationWatcher {
public:
  virtual ~ApplicationWatcher() = default;

  // None when no application is in front (no focused window).
  virtual std::optional<RunningApplication> frontmost() const = 0;
  // Calls `activated` on the main loop each time an application comes to the front, also the one
  // already in front; with none when the notice does not say which application it is.
  virtual Subscription
  observeActivations(std::function<void(const std::optional<RunningApplication>&)> activated) = 0;
};

} // namespace platform::desktop
