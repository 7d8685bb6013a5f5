// history.jsonl in the data folder: the history of changes to the books, one event a line
// (history_line.hpp), only ever appended to. A save appends its events and forces them to disk
// before it puts its books in place, so no change is ever kept without its event; a crash between
// the two leaves an event whose change was not kept, which the page's next try of that save does
// not append again. Nothing the host does to the books (a save of other books, a restore) rewinds
// it. Copies of the books keep a copy of it beside them, named by historyCopyName.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "history_line.hpp"
#include "log.hpp"
#include "status.hpp"

namespace tw {

// Lines at the end of the file whose event ids are learned at start, to know a save sent again.
inline constexpr size_t kIdsLearned = 2000;

// <dataDir>/history.jsonl.
std::filesystem::path historyPath(const std::filesystem::path& dataDir);

// The name of the history kept beside a copy of the books: "books-2026-12-18.json" gives
// "books-2026-12-18.history.jsonl".
std::filesystem::path historyCopyName(const std::filesystem::path& booksCopy);

// Copies history.jsonl of dataDir to historyCopyName(booksCopy), unless there is none yet. Call
// under Host::saveLock, so the copy is the history of the books beside it.
Status copyHistoryBeside(const std::filesystem::path& dataDir, const std::filesystem::path& booksCopy);

// Keeps history.jsonl of dataDir beside the restore point booksCopy as a second name for the file
// (a copy where the disk has no such names), unless there is none yet. The history is only ever
// appended to, so that name keeps every event the books beside it had, at once however long the
// history has grown; events added later go on after them.
Status linkHistoryBeside(const std::filesystem::path& dataDir, const std::filesystem::path& booksCopy);

// The chain's end and the events already in the file, as this run knows them. Not thread-safe:
// the host uses it under Host::saveLock.
class History {
 public:
  // Learns the end of the file from its tail, never reading the whole of it: the last line's n and
  // hash, and the ids of the last 2,000 lines. A last line without its "\n" (an append whose save
  // never completed) is cut off, and the log says so; lines at the end that are not lines of the
  // chain (edited by hand) are passed over, leaving them in place, and the chain goes on from the
  // last one that is. A missing file is an empty history, starting at n 1.
  Status learn(const std::filesystem::path& file, Logger& log);

  // Appends each event as a line, in order, leaving out those whose id the file already holds or
  // an earlier event of the call has, and forces the lines to disk. Learns the file first when it
  // has not since start or since an append failed (which may have left a line unfinished).
  Status append(const std::filesystem::path& file, const std::vector<Event>& events, std::string_view user,
                Logger& log);

 private:
  bool learned_ = false;
  ChainEnd end_;
  std::unordered_set<std::string> ids_;
};

}  // namespace tw
