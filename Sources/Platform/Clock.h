// The one source of time for the core and the programs, so tests can pin dates and durations.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

class Clock {
public:
  virtual ~Clock() = default;
  // Wall-clock time, seconds since 1970-01-01T00:00:00Z.
  virtual double now() const = 0;
  // Monotonic seconds since an arbitrary origin (system uptime), for measuring intervals.
  virtual double uptime() const = 0;
  virtual void sleep(double seconds) const = 0;
};

// The real clock of this machine.
class SystemClock final : public Clock {
public:
  double now() const override;
  double uptime() const override;
  void sleep(double seconds) const override;
  static const SystemClock& shared();
};

} // namespace platform
