// The files around books.json: the daily copies kept before the first save of each day, the copies
// kept before the page replaces the whole books (a restore or an import), and the setting aside
// of a books file that no longer reads as a JSON object. Each copy has the history of changes as it
// stood with those books beside it (history.hpp), made and pruned with it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "clock.hpp"
#include "status.hpp"

namespace tw {

inline constexpr size_t kDailyCopiesKept = 60;
inline constexpr size_t kBeforeCopiesKept = 20;

// Copies books.json to backups/books-<local date>.json in the data folder unless that copy exists
// (or cannot be examined) or there are no books yet, with the history as books-<local date>.history.jsonl,
// then prunes the copies to the newest 60. Failures are ignored: the copy only supports the save.
// Call under Host::saveLock, before the save appends its events.
void localDailyBackup(const std::filesystem::path& dataDir, TimePoint now);

// Deletes the files of folder named prefix*.json beyond the first `keep` in descending name order
// (newest first for dated names), each with its history copy (prefix*.history.jsonl, which is never
// counted). An unlistable folder counts as empty; failures are ignored.
void prune(const std::filesystem::path& folder, std::string_view prefix, size_t keep);

// Copies books.json to backups/before-<what>-<local date>-<hhmmss>.json in the data folder, adding
// "-2", "-3"... when that name is taken, then keeps the newest 20 of these copies (by the time in
// their names, whatever <what> is). They are apart from the daily copies: prune with "books-" never
// sees them. The history goes beside it (before-...history.jsonl). On success name holds the books
// copy's file name, or is empty when there are no books yet (nothing to keep). Call under
// Host::saveLock, so the copy is the books as the last save left them, with their history.
Status keepBooksBefore(const std::filesystem::path& dataDir, std::string_view what, TimePoint now,
                       std::string& name);

// Moves the books file at booksPath to books-unreadable-<local date>-<hhmmss>.json beside it,
// adding "-2", "-3"... when that name is taken, so no earlier file is ever replaced. On success
// name holds the new file name.
Status setAsideBooks(const std::filesystem::path& booksPath, TimePoint now, std::string& name);

}  // namespace tw
