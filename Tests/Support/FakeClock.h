// A clock for tests that moves only when told to; sleeping advances it at once, so no test waits.
#pragma once

#include "Platform/Clock.h"

namespace testing_support {

class FakeClock final : public platform::Clock {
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

} // namespace testing_support
