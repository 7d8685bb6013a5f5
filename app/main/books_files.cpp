#include "books_files.hpp"

#include <algorithm>
#include <vector>

#include "storage.hpp"
#include "timefmt.hpp"

namespace tw {
namespace fs = std::filesystem;

void localDailyBackup(const fs::path& dataDir, TimePoint now) {
  fs::path folder = dataDir / "backups";
  fs::path target = folder / ("books-" + localDate(now) + ".json");
  std::error_code ec;
  if (fs::status(target, ec).type() != fs::file_type::not_found) return;
  std::string bytes;
  if (!readFile(dataDir / "books.json", bytes)) return;
  (void)writeFileAtomic(target, bytes);
  prune(folder, "books-", kDailyCopiesKept);
}

void prune(const fs::path& folder, std::string_view prefix, size_t keep) {
  std::vector<std::pair<std::string, fs::path>> files;  // name, path
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    std::string name = pathText(it->path().filename());
    if (name.starts_with(prefix) && name.ends_with(".json")) files.emplace_back(name, it->path());
  }
  if (files.size() <= keep) return;
  std::sort(files.begin(), files.end(), std::greater<>());
  for (size_t i = keep; i < files.size(); ++i) fs::remove(files[i].second, ec);
}

Status setAsideBooks(const fs::path& booksPath, TimePoint now, std::string& name) {
  std::string stem = "books-unreadable-" + localDate(now) + "-" + localClock(now);
  fs::path dir = booksPath.parent_path();
  std::error_code ec;
  std::string candidate = stem + ".json";
  for (int n = 2;; ++n) {
    auto type = fs::status(dir / candidate, ec).type();
    if (type == fs::file_type::not_found) break;
    if (type == fs::file_type::none) return Status::fromCode("stat", pathText(dir / candidate), ec);
    candidate = stem + "-" + std::to_string(n) + ".json";
  }
  fs::rename(booksPath, dir / candidate, ec);
  if (ec) return Status::fromCode("rename", pathText(booksPath), ec);
  name = candidate;
  return Status::fine();
}

}  // namespace tw
