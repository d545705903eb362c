// The clock of the simulated desktop: virtual time read from its scheduler. uptime() is the
// scheduler's time plus a fixed origin, now() the same over a fixed wall-clock start, and sleep()
// advances the scheduler (running what falls due meanwhile), as if the caller's thread slept
// while the desktop went on. sleep() inside one of the scheduler's tasks would let a task wait
// for itself: it throws std::logic_error.
#pragma once

#include "Platform/Clock.h"
#include "Platform/Desktop/Simulated/VirtualScheduler.h"

namespace platform::desktop {

class VirtualClock final : public Clock {
public:
  // 2024-05-01T09:00:00Z: a fixed date, so tests that print dates print the same ones.
  static constexpr double kDefaultStart = 1714554000;

  explicit VirtualClock(VirtualScheduler& scheduler, double wallClockStart = kDefaultStart,
                        double uptimeOrigin = 1000)
      : scheduler_(scheduler), wallClockStart_(wallClockStart), uptimeOrigin_(uptimeOrigin) {}

  double now() const override { return wallClockStart_ + scheduler_.now(); }
  double uptime() const override { return uptimeOrigin_ + scheduler_.now(); }
  void sleep(double seconds) const override;

private:
  VirtualScheduler& scheduler_;
  double wallClockStart_;
  double uptimeOrigin_;
};

} // namespace platform::desktop
