#include "Platform/Desktop/X11/X11ApplicationWatcher.h"

namespace platform::x11 {

namespace desktop = platform::desktop;

X11ApplicationWatcher::X11ApplicationWatcher(Connection& connection, desktop::DesktopEntries entries,
                                             std::filesystem::path proc)
    : active_(std::make_unique<ActiveWindow>(connection)), entries_(std::move(entries)),
      proc_(std::move(proc)) {
  active_->onChange = [this] {
    if (activations_.empty()) return;
    activations_.notify(frontmost());
  };
}

std::optional<desktop::RunningApplication> X11ApplicationWatcher::frontmost() const {
  std::optional<WindowInfo> window = active_->current();
  if (!window) return std::nullopt;
  return desktop::describeApplication(window->properties, entries_, proc_);
}

desktop::Subscription X11ApplicationWatcher::observeActivations(
    std::function<void(const std::optional<desktop::RunningApplication>&)> activated) {
  return activations_.add(std::move(activated));
}

} // namespace platform::x11
