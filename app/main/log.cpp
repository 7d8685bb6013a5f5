#include "log.hpp"

#include "clock.hpp"
#include "storage.hpp"
#include "timefmt.hpp"

namespace tw {
namespace fs = std::filesystem;

Logger::~Logger() {
  if (file_) std::fclose(file_);
}

void Logger::open(const fs::path& file) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (!ec && size > kLogRotateAbove) {
    fs::path old = file.parent_path() / (file.stem().u8string() + u8".old" + file.extension().u8string());
    fs::rename(file, old, ec);
  }
  std::lock_guard lock(mutex_);
  if (file_) std::fclose(file_);
  file_ = openFile(file, "ab");
}

void Logger::write(std::string_view message) {
  std::string line = logStamp(clock().now());
  line += ' ';
  line += message;
  line += '\n';
  std::lock_guard lock(mutex_);
  if (!file_) return;
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

std::optional<std::vector<std::string>> logTail(const fs::path& file, size_t n) {
  std::string text;
  if (!readFile(file, text)) return std::nullopt;
  const char* space = " \t\r\n\v\f";
  size_t b = text.find_first_not_of(space);
  size_t e = text.find_last_not_of(space);
  text = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);

  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<long>(n));
  return lines;
}

}  // namespace tw
