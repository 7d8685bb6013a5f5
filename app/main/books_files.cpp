#include "books_files.hpp"

#include <algorithm>
#include <vector>

#include "history.hpp"
#include "storage.hpp"
#include "timefmt.hpp"

namespace tw {
namespace fs = std::filesystem;
namespace {

struct NamedFile {
  std::string key;  // what the files are ordered by, newest last
  fs::path path;
};

// The files (not folders) of folder whose names begin with prefix and end with ".json"; the key
// is what keyOf makes of the name. An unlistable folder gives none.
template <class KeyOf>
std::vector<NamedFile> jsonFiles(const fs::path& folder, std::string_view prefix, KeyOf keyOf) {
  std::vector<NamedFile> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    std::string name = pathText(it->path().filename());
    if (name.starts_with(prefix) && name.ends_with(".json")) files.push_back({keyOf(name), it->path()});
  }
  return files;
}

// Deletes every file after the first `keep` in descending key order, with the history kept beside
// it; failures are ignored.
void keepNewest(std::vector<NamedFile> files, size_t keep) {
  if (files.size() <= keep) return;
  std::sort(files.begin(), files.end(), [](const NamedFile& a, const NamedFile& b) { return a.key > b.key; });
  std::error_code ec;
  for (size_t i = keep; i < files.size(); ++i) {
    fs::remove(files[i].path, ec);
    fs::remove(historyCopyName(files[i].path), ec);
  }
}

// "<stem>.json" in dir, else "<stem>-2.json", "<stem>-3.json"...: the first name not taken.
Status freeName(const fs::path& dir, const std::string& stem, std::string& name) {
  std::string candidate = stem + ".json";
  std::error_code ec;
  for (int n = 2;; ++n) {
    auto type = fs::status(dir / candidate, ec).type();
    if (type == fs::file_type::not_found) break;
    if (type == fs::file_type::none) return Status::fromCode("stat", pathText(dir / candidate), ec);
    candidate = stem + "-" + std::to_string(n) + ".json";
  }
  name = candidate;
  return Status::fine();
}

// "before-restore-2025-03-04-091502-2.json" and "before-bank-import-2025-…" → "2025-03-04-091502-2":
// the time of the copy (after the first dash that a digit follows), so that copies before restores
// and before every kind of import are ordered together.
std::string beforeCopyTime(const std::string& name) {
  std::string rest = name.substr(std::string_view("before-").size());
  rest.resize(rest.size() - std::string_view(".json").size());
  for (size_t i = 0; i + 1 < rest.size(); ++i)
    if (rest[i] == '-' && rest[i + 1] >= '0' && rest[i + 1] <= '9') return rest.substr(i + 1);
  return rest;
}

}  // namespace

void localDailyBackup(const fs::path& dataDir, TimePoint now) {
  fs::path folder = dataDir / "backups";
  fs::path target = folder / ("books-" + localDate(now) + ".json");
  std::error_code ec;
  if (fs::status(target, ec).type() != fs::file_type::not_found) return;
  std::string bytes;
  if (!readFile(dataDir / "books.json", bytes) || !writeFileAtomic(target, bytes)) return;
  (void)copyHistoryBeside(dataDir, target);
  prune(folder, "books-", kDailyCopiesKept);
}

void prune(const fs::path& folder, std::string_view prefix, size_t keep) {
  keepNewest(jsonFiles(folder, prefix, [](const std::string& name) { return name; }), keep);
}

Status keepBooksBefore(const fs::path& dataDir, std::string_view what, TimePoint now, std::string& name) {
  name.clear();
  fs::path books = dataDir / "books.json";
  std::error_code ec;
  if (fs::status(books, ec).type() == fs::file_type::not_found) return Status::fine();
  fs::path folder = dataDir / "backups";
  fs::create_directories(folder, ec);
  std::string candidate;
  std::string stem = "before-" + std::string(what) + "-" + localDate(now) + "-" + localClock(now);
  if (Status st = freeName(folder, stem, candidate); !st) return st;
  // A second name for the books file as it is: every write of books.json puts a new file in its
  // place rather than changing this one, so the copy keeps these bytes, and a large book is kept
  // at once instead of being read and written again. Where the disk has no such names, it is copied.
  fs::create_hard_link(books, folder / candidate, ec);
  if (ec) {
    std::string bytes;
    if (Status st = readFile(books, bytes); !st) return st;
    if (Status st = writeFileAtomic(folder / candidate, bytes); !st) return st;
  }
  if (Status st = linkHistoryBeside(dataDir, folder / candidate); !st) return st;
  keepNewest(jsonFiles(folder, "before-", beforeCopyTime), kBeforeCopiesKept);
  name = candidate;
  return Status::fine();
}

Status setAsideBooks(const fs::path& booksPath, TimePoint now, std::string& name) {
  fs::path dir = booksPath.parent_path();
  std::string candidate;
  if (Status st = freeName(dir, "books-unreadable-" + localDate(now) + "-" + localClock(now), candidate); !st)
    return st;
  std::error_code ec;
  fs::rename(booksPath, dir / candidate, ec);
  if (ec) return Status::fromCode("rename", pathText(booksPath), ec);
  name = candidate;
  return Status::fine();
}

}  // namespace tw
