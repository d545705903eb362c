#include "VelloquinApp/FrontmostAppMonitor.h"

namespace velloquin {

FrontmostAppMonitor::FrontmostAppMonitor(platform::desktop::ApplicationWatcher& applications)
    : applications_(applications) {
  std::optional<platform::desktop::RunningApplication> front = applications_.frontmost();
  current_ = front ? zarn::AppIdentity(front->applicationID, front->path) : zarn::AppIdentity();
  currentName_ = front && front->name ? *front->name : "?";
}

void FrontmostAppMonitor::start() {
  observer_ = applications_.observeActivations(
      [this](const std::optional<platform::desktop::RunningApplication>& application) {
        if (application) activated(*application);
      });
}

void FrontmostAppMonitor::activated(const platform::desktop::RunningApplication& application) {
  current_ = zarn::AppIdentity(application.applicationID, application.path);
  currentName_ = application.name ? *application.name : current_.bundleID;
  if (onChange) onChange(current_);
}

} // namespace velloquin
