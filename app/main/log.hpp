// The host log, logs/tillwright.log in the data folder: one line per entry, "YYYY/MM/DD hh:mm:ss
// message". Entries from concurrent tasks are written whole, one after the other.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// A log above this many bytes is moved aside at start-up.
inline constexpr std::uintmax_t kLogRotateAbove = 524288;

class Logger {
 public:
  Logger() = default;
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;
  ~Logger();

  // Opens file for appending, first renaming a file above kLogRotateAbove bytes to
  // "<stem>.old.log" beside it (replacing an older one; a failed rename is ignored). When the file
  // cannot be opened the logger discards everything.
  void open(const std::filesystem::path& file);

  // Writes one entry stamped with the current local date and time, the message made fit for one
  // line by oneLogLine (not shortened).
  void write(std::string_view message);

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
};

// Text from outside made fit for one log entry: at most `limit` bytes, cut before a character rather
// than inside it, with every control character (C0, DEL, C1), the line and paragraph separators
// (U+2028, U+2029), the zero-width characters (U+200B-U+200F, U+2060-U+2064, U+FEFF) and the
// bidirectional controls (U+061C, U+202A-U+202E, U+2066-U+2069) replaced by a blank, so that no
// text can end its entry, pose as another or show other than it is. Bytes that are not UTF-8 are
// kept as they are.
std::string oneLogLine(std::string_view text, size_t limit);

// The last n lines of the log file after trimming white space from both ends of its text; nullopt
// when the file cannot be read. An empty log gives one empty line.
std::optional<std::vector<std::string>> logTail(const std::filesystem::path& file, size_t n);

}  // namespace tw
