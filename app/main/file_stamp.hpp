// What tells one state of a file from the next without reading it: its size and last write time.
// Whatever is kept beside books.json (the books in memory, the page's first screen) is handed out
// only while the file still has the stamp it was kept for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace tw {

struct FileStamp {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type time;
  bool operator==(const FileStamp&) const = default;
};

// The file's stamp now; nullopt when it cannot be asked (a missing file, for one).
inline std::optional<FileStamp> stampOf(const std::filesystem::path& path) {
  std::error_code ec;
  FileStamp stamp;
  stamp.size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  stamp.time = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return stamp;
}

}  // namespace tw
