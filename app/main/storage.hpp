// File primitives of the host. Every file is replaced through a new temporary file beside it and a
// rename, with the bytes forced to stable storage first, so neither a reader nor a power cut ever
// sees a half-written or empty file. The temporary file has a name of its own and is created new,
// never through a link, so even in a folder other accounts can write to (a backup folder) no file
// elsewhere is ever written.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "../platform/platform.hpp"
#include "json_fields.hpp"
#include "status.hpp"

namespace tw {

// The path as UTF-8 text, for messages and replies (path::string() is the ANSI code page on Windows).
std::string pathText(const std::filesystem::path& path);

// A path from UTF-8 text (the inverse of pathText).
std::filesystem::path pathFromText(std::string_view text);

// fopen that takes any path, whatever its characters. On POSIX a file opened for writing or
// appending has mode 0600.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

// Reads the whole file into out. The status names the path; `missing` is set when it does not exist.
Status readFile(const std::filesystem::path& path, std::string& out);

// Reads the file from byte `offset` on into out (nothing when offset is at or past its end) and
// sets size to the file's size, as readFile does.
Status readFileFrom(const std::filesystem::path& path, std::uint64_t offset, std::string& out, std::uint64_t& size);

// Moves an open file's position to byte offset (any size of file, on either system).
bool seekFile(std::FILE* f, std::uint64_t offset);

// Creates a new file open for writing in folder, named stem + "." + 16 random hex digits + ext, and
// sets name to that name. Nothing that is already there, a link included, is ever opened.
Status createUniqueFile(const platform::Folder& folder, std::string_view stem, std::string_view ext,
                        std::filesystem::path& name, std::FILE*& file);

// The replacement of one file in two steps, so that work can run before the new bytes are put in
// place: stage() writes a new file "<name>.<random>.tmp" in the folder and forces it to disk;
// commit() renames it over the name and flushes the folder. Until commit succeeds the target is
// untouched; a temporary file that is not committed is removed.
class FileReplacement {
 public:
  // The file at path; stage() first creates its folder when missing.
  explicit FileReplacement(const std::filesystem::path& path);
  // The file name in a folder already open.
  FileReplacement(platform::Folder folder, std::filesystem::path name);
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  Status stage(std::string_view bytes);
  Status commit();  // only after a successful stage()

 private:
  std::filesystem::path dir_;  // to open at stage() when no folder was given
  platform::Folder folder_;
  std::filesystem::path name_, tmp_;
  bool staged_ = false;
};

// stage() and commit() of a FileReplacement in one call.
Status writeFileAtomic(const std::filesystem::path& path, std::string_view bytes);
Status writeFileAtomic(platform::Folder folder, const std::filesystem::path& name, std::string_view bytes);

// Removes the temporary files "<name>.<16 hex digits>.tmp" that a replacement cut short by a crash
// or a power cut left in dir (not its subfolders) and that were last written more than `age` ago,
// so they do not pile up; a younger one may still be another writer's. Nothing else is touched.
void removeLeftTemporaries(const std::filesystem::path& dir, std::chrono::seconds age);

// writeFileAtomic of value as JSON with two-space indentation.
Status writeJSON(const std::filesystem::path& path, const Json& value);

// Reads the file and parses it as one JSON value.
Status readJSON(const std::filesystem::path& path, Json& out);

// Whether text is one well-formed JSON value whose top level is an object (white space around it
// allowed). Safe on any nesting depth.
bool isJsonObject(std::string_view text);

// The rule for /api/save bodies: at least 2 bytes, the very first byte "{", and one well-formed JSON
// value as a whole.
bool acceptableBooks(std::string_view body);

}  // namespace tw
