/*
 * Reads files whole or from an offset, replaces them through a temporary file, and puts JSON on
 * top of both. A write runs from writeJSON or a caller through writeFileAtomic to a
 * FileReplacement, whose stage makes and fills a file from createUniqueFile and whose commit
 * renames it into place. The destructor removes what was staged and not committed.
 * removeLeftTemporaries clears up after runs that never reached the destructor, so it relies on
 * the naming scheme of createUniqueFile.
 */
#include "storage.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "../platform/platform.hpp"
#include "json_check.hpp"
#include "random_hex.hpp"

namespace tw {
namespace fs = std::filesystem;

std::string pathText(const fs::path& path) {
  auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

fs::path pathFromText(std::string_view text) {
  // Text of char8_t is taken as UTF-8 on either system, whereas plain char would be read in the
  // code page on Windows.
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::FILE* openFile(const fs::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wmode.c_str());
#else
  // Reading needs no mode change or creation, so it goes straight to fopen.
  if (mode[0] == 'r') return std::fopen(path.c_str(), mode);
  // Every file the host writes holds the books or traces of them: the user's alone, whatever the
  // umask, and a file made earlier under a wider mode is narrowed as it is opened.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode[0] == 'a' ? O_APPEND : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return nullptr;
  (void)fchmod(fd, 0600);  // refused on file systems without modes (a FAT stick); harmless there
  std::FILE* f = fdopen(fd, mode);
  if (!f) {
    // close can overwrite errno, and callers build their message from it, so the reason fdopen
    // failed is kept across the call.
    int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
#endif
}

Status readFile(const fs::path& path, std::string& out) {
  std::uint64_t size;
  return readFileFrom(path, 0, out, size);
}

Status readFileFrom(const fs::path& path, std::uint64_t offset, std::string& out, std::uint64_t& size) {
  std::FILE* f = openFile(path, "rb");
  if (!f) return Status::fromErrno("open", pathText(path), errno);
  std::error_code ec;
  size = fs::file_size(path, ec);
  std::string data;
  int err = ec.value();
  // An offset at or past the end skips the read and gives empty text; without this test the
  // unsigned subtraction below would wrap to a huge size.
  if (!ec && offset < size) {
    // Sized once: growing tens of megabytes chunk by chunk touches twice the memory. A file that
    // shrank meanwhile gives what it still holds.
    data.resize(size - offset);
    if (!seekFile(f, offset)) err = errno;
    else data.resize(std::fread(data.data(), 1, data.size(), f));
    if (std::ferror(f)) err = errno;
  }
  std::fclose(f);
  // ec holds a failure to get the size, err one from seeking or reading; the first is preferred as
  // it already carries its category.
  if (err) return Status::fromCode("read", pathText(path), ec ? ec : std::error_code(err, std::generic_category()));
  // out is set only on success, so after a failed read the caller still has its earlier text.
  out = std::move(data);
  return Status::fine();
}

bool seekFile(std::FILE* f, std::uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

Status createUniqueFile(const platform::Folder& folder, std::string_view stem, std::string_view ext,
                        fs::path& name, std::FILE*& file) {
  // Eight bytes make the 16 hex digits that isLeftTemporary looks for; change both together.
  std::string random = randomHex(8);
  if (random.empty()) return Status::fail("open " + pathText(folder.path()) + ": no random name for a new file");
  std::string text = std::string(stem) + "." + random + std::string(ext);
  fs::path candidate = pathFromText(text);
  if (std::error_code ec = folder.createNew(candidate, file)) return Status::fromCode("open", pathText(folder.path() / candidate), ec);
  name = std::move(candidate);
  return Status::fine();
}

FileReplacement::FileReplacement(const fs::path& path) : dir_(path.parent_path()), name_(path.filename()) {
  // A bare file name has no parent path, so the current folder stands in for it.
  if (dir_.empty()) dir_ = ".";
}

FileReplacement::FileReplacement(platform::Folder folder, fs::path name)
    : folder_(std::move(folder)), name_(std::move(name)) {}

FileReplacement::~FileReplacement() {
  if (staged_) (void)folder_.remove(tmp_);
}

Status FileReplacement::stage(std::string_view bytes) {
  // A folder handed to the constructor is used as it is; otherwise the folder is made and opened
  // here, so constructing from a path touches nothing on disk.
  if (!folder_.isOpen()) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec) return Status::fromCode("mkdir", pathText(dir_), ec);
    if ((ec = folder_.open(dir_))) return Status::fromCode("open", pathText(dir_), ec);
  }
  std::FILE* f = nullptr;
  if (Status st = createUniqueFile(folder_, pathText(name_), ".tmp", tmp_, f); !st) return st;
  staged_ = true;  // from here on the temporary file is removed unless committed

  std::string shown = pathText(folder_.path() / tmp_);
  Status st;
  // The order matters: fflush hands the stdio buffer to the system, and only then can flushFile
  // force all of it to disk.
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fflush(f) != 0)
    st = Status::fromErrno("write", shown, errno);
  else if (!platform::flushFile(f))
    st = Status::fromErrno("sync", shown, errno);
  // The file is closed even after a failed write, but the first error is the one reported. staged_
  // stays true, so the destructor removes the partial file.
  if (std::fclose(f) != 0 && st.ok()) st = Status::fromErrno("close", shown, errno);
  return st;
}

Status FileReplacement::commit() {
  if (std::error_code ec = folder_.rename(tmp_, name_))
    return Status::fromCode("rename", pathText(folder_.path() / tmp_), ec);
  // Cleared only after the rename, when tmp_ no longer names a file; a failed rename leaves the
  // removal to the destructor. If the flush below fails, the new file is already in place despite
  // the error.
  staged_ = false;
  // The rename is only durable once the folder entry itself reaches the disk.
  if (std::error_code ec = folder_.flush()) return Status::fromCode("sync", pathText(folder_.path()), ec);
  return Status::fine();
}

namespace {

Status stageAndCommit(FileReplacement& file, std::string_view bytes) {
  if (Status st = file.stage(bytes); !st) return st;
  return file.commit();
}

}  // namespace

Status writeFileAtomic(const fs::path& path, std::string_view bytes) {
  FileReplacement file(path);
  return stageAndCommit(file, bytes);
}

Status writeFileAtomic(platform::Folder folder, const fs::path& name, std::string_view bytes) {
  FileReplacement file(std::move(folder), name);
  return stageAndCommit(file, bytes);
}

namespace {

// Whether name is what createUniqueFile makes with the extension ".tmp".
bool isLeftTemporary(const std::string& name) {
  // kTail is 21. In "books.json.0123456789abcdef.tmp", 31 characters long, the dot is looked for
  // at 31 - 21 = 10 and the digits at 11 to 26. At least one character must precede the tail.
  constexpr size_t kRandom = 16, kTail = 1 + kRandom + 4;  // ".<random>.tmp"
  if (name.size() <= kTail || name.compare(name.size() - 4, 4, ".tmp") != 0 || name[name.size() - kTail] != '.')
    return false;
  for (size_t i = name.size() - kTail + 1; i < name.size() - 4; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

}  // namespace

void removeLeftTemporaries(const fs::path& dir, std::chrono::seconds age) {
  std::error_code ec;
  auto cutoff = fs::file_time_type::clock::now() - age;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // Errors about one entry have their own code, so a file that vanishes meanwhile is passed over
    // without ending the walk, which stops on ec.
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc) || !isLeftTemporary(pathText(it->path().filename()))) continue;
    if (auto written = it->last_write_time(fileEc); !fileEc && written < cutoff) fs::remove(it->path(), fileEc);
  }
}

Status writeJSON(const fs::path& path, const Json& value) {
  // With the replace handler, invalid UTF-8 in a string is written as the replacement character
  // instead of making dump throw.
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
  // Stricter than isJsonObject about the start: " {}" passes there but not here, because the first
  // byte must be the brace.
  return body.size() >= 2 && body[0] == '{' && isJsonObject(body);
}

}  // namespace tw
