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

std::string oneLogLine(std::string_view text, size_t limit) {
  auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  auto continuation = [&](size_t i) { return (byte(i) & 0xC0) == 0x80; };
  if (text.size() > limit) {
    size_t cut = limit;
    // A UTF-8 character is at most four bytes: back off over at most three continuation bytes.
    for (int i = 0; i < 3 && cut > 0 && continuation(cut); ++i) --cut;
    text = text.substr(0, cut);
  }
  std::string line;
  line.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned b = byte(i);
    if (b < 0x20 || b == 0x7F) {
      line += ' ';
    } else if (b == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) {  // U+0080..U+009F
      line += ' ';
      i += 1;
    } else if (b == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) {
      line += ' ';
      i += 2;
    } else {
      line += static_cast<char>(b);
    }
  }
  return line;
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
