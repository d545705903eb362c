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

// A clock that moves only when told to; sleeping advances it.
class FakeClock final : public Clock {
public:
  explicit FakeClock(double now = 0, double uptime = 0) : now_(now), uptime_(uptime) {}
  double now() const override { return now_; }
  double uptime() const override { return uptime_; }
  void sleep(double seconds) const override { advance(seconds); }
  void advance(double seconds) const {
    now_ += seconds;
    uptime_ += seconds;
  }
  void set(double now) { now_ = now; }

private:
  mutable double now_;
  mutable double uptime_;
};

} // namespace platform
