#include "watchdog.hpp"

#include <mutex>

namespace tw {

bool idleExpired(TimePoint now, TimePoint lastPingAt, const Time& byeAt) {
  if (now - lastPingAt > kNoPingLimit) return true;
  return byeAt && now - *byeAt > kAfterByeLimit;
}

void runWatchdog(Host& host, const std::function<void()>& onExit) {
  for (;;) {
    clock().sleepFor(kWatchdogEvery);
    bool expired;
    {
      std::lock_guard lock(host.stateLock);
      expired = idleExpired(clock().now(), host.lastPingAt, host.byeAt);
    }
    if (expired) {
      host.log.write("window closed; exiting");
      onExit();
      return;
    }
  }
}

}  // namespace tw
