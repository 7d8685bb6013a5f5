#include "watchdog.hpp"

#include <mutex>

#include "folder_backup.hpp"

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
      // The last work of the day reaches the backup folder too (within the 10-minute spacing).
      (void)folderBackup(host, false);
      onExit();
      return;
    }
  }
}

}  // namespace tw
