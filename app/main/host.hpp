// The process-wide state of the host, in one place. Config, paths, port, OS text and the log are
// set during start-up, before the service and the watchdog run, and only read afterwards; the
// members under stateLock change while serving.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "clock.hpp"
#include "../platform/platform.hpp"
#include "config.hpp"
#include "history.hpp"
#include "log.hpp"
#include "settings.hpp"

namespace tw {

struct Host {
  Config config;
  std::filesystem::path dataDir;    // base folder joined with config.productName
  std::filesystem::path booksPath;  // dataDir / "books.json"
  int listenPort = 0;
  std::string sessionKey;           // every /api/ request must carry it (session_key.hpp)
  std::string os;                   // platform::osVersion(), asked once
  std::string user;                 // platform::userName(), asked once: the "user" of the history's lines
  Logger log;

  std::mutex stateLock;             // guards the four members below
  TimePoint lastPingAt = clock().now();
  Time byeAt;                       // unset at start and after every ping
  Settings settings;
  std::string unreadable;           // file name a damaged books.json was moved to in this run

  // One save at a time: the daily copy, the append to the history, the write of books.json and
  // the settings update run as one step, so two windows saving together never mix their files.
  // Every other reader of books.json (/api/data, folder backups, the copy before a restore) and of
  // history.jsonl holds it while it reads, so no open handle ever blocks the rename of a save and
  // no reader sees half an append. Taken before stateLock, never after.
  std::mutex saveLock;

  // Under saveLock: how many times this run has replaced books.json (saves) or set it aside. The
  // page learns it with the books and with each save (X-TW-Books), and names it when it hands in
  // a first screen, so one made from books that have changed since is refused.
  std::uint64_t booksSeq = 0;

  // books.json as it stands, under saveLock (books_kept.cpp): shared with the replies that are
  // sending it while a save replaces it.
  struct KeptBooks {
    std::shared_ptr<const std::string> bytes;  // null until read, and once a save dropped them
    platform::FileStamp stamp;                 // the file's when kept, to see it is still the same
  } kept;

  // The end of history.jsonl and the events in it (history.hpp), under saveLock.
  History history;

  // One folder backup at a time (after saves, "Back up now", a new folder, at exit), so two never
  // write the same file at once. Taken before saveLock and stateLock, never after them.
  std::mutex backupLock;
  std::atomic<bool> backupQueued{false};  // a background backup is waiting to start

  std::filesystem::path logFile() const { return dataDir / "logs" / "tillwright.log"; }
};

}  // namespace tw
