#include "Platform/Desktop/Simulated/VirtualClock.h"

#include <stdexcept>

namespace platform::desktop {

void VirtualClock::sleep(double seconds) const {
  if (scheduler_.isRunningTask())
    throw std::logic_error("virtual clock: sleep inside a scheduled task would wait for itself");
  scheduler_.advance(seconds);
}

} // namespace platform::desktop
