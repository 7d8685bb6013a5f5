// Where the host reads the time. Everything that waits or compares times (the idle watchdog, the
// save and backup times) goes through clock(), so tests can put a clock of their own in place and
// run the 180/900-second rules in milliseconds.
#pragma once

#include <chrono>
#include <optional>

namespace tw {

using TimePoint = std::chrono::system_clock::time_point;
// A time that may never have been set; nullopt is written as the zero time 0001-01-01T00:00:00Z.
using Time = std::optional<TimePoint>;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  virtual void sleepFor(std::chrono::milliseconds d) = 0;
};

// The clock in use: the system clock unless a test installed another.
Clock& clock();
// Installs c (the caller keeps it alive); nullptr puts the system clock back.
void setClock(Clock* c);

}  // namespace tw
