// The update hook. Velloquin on Linux is updated by the system's package manager, so there is no
// update framework to engage: the hook is always off, says so once at start-up, and the menu's
// update item stays disabled. The interface keeps the shape the menu and start-up use, so an
// updater that does something could take its place.
#pragma once

#include <ostream>

namespace velloquin {

class Updater {
public:
  static constexpr const char* kOffLine = "updates: off (updates come with the system's packages)";

  // Writes the off line to `out`.
  explicit Updater(std::ostream& out);

  // Whether an update framework is engaged (never, here): start-up starts it and the menu
  // enables its item only then.
  bool hasController() const { return false; }
  void start() {}
  void checkForUpdates() {}
};

} // namespace velloquin
