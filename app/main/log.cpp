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
  // Messages carry text from outside (folder names, system messages): cleaned here, so that no
  // caller can let one end its entry or pose as another.
  line += oneLogLine(message, message.size());
  line += '\n';
  std::lock_guard lock(mutex_);
  if (!file_) return;
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

namespace {

// A character decoded from UTF-8: its code point and how many bytes it takes. A byte that starts
// no complete sequence stands for itself, with no code point (kNone).
struct Decoded {
  char32_t point;
  size_t length;
};
constexpr char32_t kNone = 0xFFFFFFFF;

Decoded decodeAt(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned lead = byte(i);
  size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 1) return {lead, 1};
  if (length == 0 || i + length > text.size()) return {kNone, 1};
  char32_t point = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {kNone, 1};
    point = (point << 6) | (byte(i + k) & 0x3F);
  }
  return {point, length};
}

// Characters that can end a log entry, or hide or reorder what a reader sees of it: control
// characters (C0, DEL, C1), the line and paragraph separators, the zero-width characters and
// the bidirectional controls.
bool unfitForLog(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0xFEFF;
}

}  // namespace

std::string oneLogLine(std::string_view text, size_t limit) {
  if (text.size() > limit) {
    size_t cut = limit;
    // A UTF-8 character is at most four bytes: back off over at most three continuation bytes.
    auto continuation = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    for (int i = 0; i < 3 && cut > 0 && continuation(cut); ++i) --cut;
    text = text.substr(0, cut);
  }
  std::string line;
  line.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    Decoded d = decodeAt(text, i);
    if (d.point != kNone && unfitForLog(d.point)) line += ' ';
    else line.append(text, i, d.length);
    i += d.length;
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
