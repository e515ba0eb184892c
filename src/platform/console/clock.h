#pragma once
// The console's notion of time. Every wait of the console goes through a
// Clock so that tests run on a fake one that advances instantly.
#include <chrono>

namespace velt::console {

using Duration = std::chrono::nanoseconds;

// A Duration from seconds (as the program counts them, in doubles).
Duration seconds(double s);
double to_seconds(Duration d);

class Clock {
 public:
  virtual ~Clock() = default;
  // Time since an arbitrary fixed start; only differences mean anything.
  virtual Duration now() const = 0;
  virtual void sleep(Duration d) = 0;
};

// The monotonic clock of the machine.
class SystemClock final : public Clock {
 public:
  Duration now() const override;
  void sleep(Duration d) override;
};

// A clock that only moves when told: sleep() advances it at once.
class FakeClock final : public Clock {
 public:
  Duration now() const override { return now_; }
  void sleep(Duration d) override { advance(d); }
  void advance(Duration d) {
    if (d > Duration::zero()) now_ += d;
  }

 private:
  Duration now_{};
};

}  // namespace velt::console
