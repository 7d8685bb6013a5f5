#include "storage.hpp"

#include <cerrno>
#include <cstdio>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "../platform/platform.hpp"
#include "json_check.hpp"

namespace tw {
namespace fs = std::filesystem;

std::string pathText(const fs::path& path) {
  auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

fs::path pathFromText(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::FILE* openFile(const fs::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wmode.c_str());
#else
  if (mode[0] == 'r') return std::fopen(path.c_str(), mode);
  // Every file the host writes holds the books or traces of them: the user's alone, whatever the
  // umask, and a file made earlier under a wider mode is narrowed as it is opened.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode[0] == 'a' ? O_APPEND : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return nullptr;
  (void)fchmod(fd, 0600);  // refused on file systems without modes (a FAT stick); harmless there
  std::FILE* f = fdopen(fd, mode);
  if (!f) {
    int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
#endif
}

Status readFile(const fs::path& path, std::string& out) {
  std::FILE* f = openFile(path, "rb");
  if (!f) return Status::fromErrno("open", pathText(path), errno);
  std::string data;
  // Sized once: growing a book of tens of megabytes chunk by chunk touches twice the memory.
  std::error_code ec;
  if (auto size = fs::file_size(path, ec); !ec) data.reserve(size);
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  int err = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (err) return Status::fromErrno("read", pathText(path), err);
  out = std::move(data);
  return Status::fine();
}

FileReplacement::FileReplacement(fs::path path) : path_(std::move(path)), tmp_(path_) { tmp_ += ".tmp"; }

FileReplacement::~FileReplacement() {
  std::error_code ec;
  if (staged_) fs::remove(tmp_, ec);
}

Status FileReplacement::stage(std::string_view bytes) {
  std::error_code ec;
  fs::path dir = path_.parent_path();
  if (!dir.empty()) {
    fs::create_directories(dir, ec);
    if (ec) return Status::fromCode("mkdir", pathText(dir), ec);
  }
  std::FILE* f = openFile(tmp_, "wb");
  if (!f) return Status::fromErrno("open", pathText(tmp_), errno);
  staged_ = true;  // from here on the temporary file is removed unless committed

  Status st;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fflush(f) != 0)
    st = Status::fromErrno("write", pathText(tmp_), errno);
  else if (!platform::flushFile(f))
    st = Status::fromErrno("sync", pathText(tmp_), errno);
  if (std::fclose(f) != 0 && st.ok()) st = Status::fromErrno("close", pathText(tmp_), errno);
  return st;
}

Status FileReplacement::commit() {
  std::error_code ec;
  fs::rename(tmp_, path_, ec);
  if (ec) return Status::fromCode("rename", pathText(tmp_), ec);
  staged_ = false;
  // The rename is only durable once the folder entry itself reaches the disk.
  fs::path dir = path_.parent_path();
  if (!platform::flushDir(dir.empty() ? fs::path(".") : dir))
    return Status::fromErrno("sync", pathText(dir), errno);
  return Status::fine();
}

Status writeFileAtomic(const fs::path& path, std::string_view bytes) {
  FileReplacement file(path);
  if (Status st = file.stage(bytes); !st) return st;
  return file.commit();
}

Status writeJSON(const fs::path& path, const Json& value) {
  return writeFileAtomic(path, value.dump(2, ' ', false, Json::error_handler_t::replace));
}

Status readJSON(const fs::path& path, Json& out) {
  std::string text;
  if (Status st = readFile(path, text); !st) return st;
  auto j = parseJson(text);
  if (!j) return Status::fail("decode " + pathText(path) + ": not valid JSON");
  out = std::move(*j);
  return Status::fine();
}

bool isJsonObject(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '{' && wellFormedJson(text);
}

bool acceptableBooks(std::string_view body) {
  return body.size() >= 2 && body[0] == '{' && isJsonObject(body);
}

}  // namespace tw
