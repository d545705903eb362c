// The seam's application watcher on EWMH: the active window (ActiveWindow) described by the
// seam's identity rules (ApplicationIdentity.h), with the names of the desktop files found in
// `entries`. An activation is reported on each change of _NET_ACTIVE_WINDOW, also to the same
// window again; without a window manager frontmost() follows the input focus, and a change of
// the focused top-level window is reported. Main loop's thread only; nothing throws.
#pragma once

#include "Platform/Desktop/ApplicationIdentity.h"
#include "Platform/Desktop/ApplicationWatcher.h"
#include "Platform/Desktop/ObserverList.h"
#include "Platform/Desktop/X11/ActiveWindow.h"

#include <filesystem>
#include <memory>

namespace platform::x11 {

class X11ApplicationWatcher final : public desktop::ApplicationWatcher {
public:
  X11ApplicationWatcher(Connection& connection, desktop::DesktopEntries entries,
                        std::filesystem::path proc = "/proc");

  std::optional<desktop::RunningApplication> frontmost() const override;
  desktop::Subscription observeActivations(
      std::function<void(const std::optional<desktop::RunningApplication>&)> activated) override;

private:
  std::unique_ptr<ActiveWindow> active_;
  desktop::DesktopEntries entries_;
  std::filesystem::path proc_;
  desktop::ObserverList<void(const std::optional<desktop::RunningApplication>&)> activations_;
};

} // namespace platform::x11
