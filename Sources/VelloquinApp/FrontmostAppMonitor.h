// Which application is in front, as the rules see it (an AppIdentity: its application id and
// executable path, lower-cased) and by name for display, and one listener told each time an
// application comes to the front, also the same one again (the listener decides whether anything
// changed). A notice that does not say which application it is changes nothing and calls nobody.
// Before start() the values are those of the moment of creation. Destroying the monitor ends the
// observation, also for notices already queued. Main loop's thread only; nothing throws.
#pragma once

#include "Platform/Desktop/ApplicationWatcher.h"
#include "Rules/AppIdentity.h"

#include <functional>
#include <string>

namespace velloquin {

class FrontmostAppMonitor {
public:
  explicit FrontmostAppMonitor(platform::desktop::ApplicationWatcher& applications);
  FrontmostAppMonitor(const FrontmostAppMonitor&) = delete;
  FrontmostAppMonitor& operator=(const FrontmostAppMonitor&) = delete;

  const zarn::AppIdentity& current() const { return current_; }
  // At creation "?" when nothing is in front or it has no name; after a change, the application
  // id when it has no name.
  const std::string& currentName() const { return currentName_; }

  std::function<void(const zarn::AppIdentity&)> onChange;

  // Starts following activations; called once, when the event tap has started.
  void start();

private:
  void activated(const platform::desktop::RunningApplication& application);

  platform::desktop::ApplicationWatcher& applications_;
  zarn::AppIdentity current_;
  std::string currentName_;
  platform::desktop::Subscription observer_;
};

} // namespace velloquin
