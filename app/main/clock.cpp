/*
 * Keeps one process-wide clock pointer that threads can read and swap atomically.
 */
#include "clock.hpp"

#include <atomic>
#include <thread>

namespace tw {
namespace {

class SystemClock final : public Clock {
 public:
  TimePoint now() override { return std::chrono::system_clock::now(); }
  void sleepFor(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

SystemClock systemClock;
std::atomic<Clock*> current{&systemClock};

}  // namespace

Clock& clock() { return *current.load(); }

// Callers may still hold the old clock's reference, so it must outlive them.
void setClock(Clock* c) { current.store(c ? c : &systemClock); }

}  // namespace tw
