// The process-wide state of the host, in one place. Config, paths, port, OS text and the log are
// set during start-up, before the service and the watchdog run, and only read afterwards; the
// members under stateLock change while serving.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>

#include "clock.hpp"
#include "config.hpp"
#include "log.hpp"
#include "settings.hpp"

namespace tw {

struct Host {
  Config config;
  std::filesystem::path dataDir;    // base folder joined with config.productName
  std::filesystem::path booksPath;  // dataDir / "books.json"
  int listenPort = 0;
  std::string os;                   // platform::osVersion(), asked once
  Logger log;

  std::mutex stateLock;             // guards the four members below
  TimePoint lastPingAt = clock().now();
  Time byeAt;                       // unset at start and after every ping
  Settings settings;
  std::string unreadable;           // file name a damaged books.json was moved to in this run

  // One save at a time: the daily copy, the write of books.json and the settings update run as
  // one step, so two windows saving together never mix their files. /api/data takes it too while
  // it sets a damaged file aside. Taken before stateLock, never after.
  std::mutex saveLock;

  std::filesystem::path logFile() const { return dataDir / "logs" / "tillwright.log"; }
};

}  // namespace tw
