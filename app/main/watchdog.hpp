// The idle watchdog: ends the host once its window has been gone for a while.
#pragma once

#include <chrono>
#include <functional>

#include "clock.hpp"
#include "host.hpp"

namespace tw {

inline constexpr std::chrono::seconds kWatchdogEvery{30};
inline constexpr std::chrono::seconds kNoPingLimit{900};   // a window that vanished without a word
inline constexpr std::chrono::seconds kAfterByeLimit{180}; // a window that said goodbye

// Whether the host should exit now: more than 900 s since the last ping, or a goodbye more than
// 180 s old that no ping has cancelled.
bool idleExpired(TimePoint now, TimePoint lastPingAt, const Time& byeAt);

// Checks every 30 s on clock() (the first check 30 s after the call). When idleExpired holds, logs
// "window closed; exiting", makes a last non-forced folder backup and calls onExit; returns once
// onExit returns.
void runWatchdog(Host& host, const std::function<void()>& onExit);

}  // namespace tw
