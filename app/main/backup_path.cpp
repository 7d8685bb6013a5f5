/*
 * Splits a path into volume, root flag and elements, and answers each question from those parts
 * rather than from raw text. chooseBackupFolder trims and cleans the typed folder, then tests it
 * with the other functions. The disk is never consulted, so symbolic links are not followed.
 */
#include "backup_path.hpp"

#include <vector>

namespace tw {
namespace {

struct Parts {
  std::string volume;  // "C:", "\\server\share" or empty
  bool rooted = false; // a separator follows the volume (or starts the path)
  // Never holds empty or "." elements; ".." occurs only at the front of a relative path.
  std::vector<std::string> elems;
};

bool isSep(char c, PathStyle style) { return c == '/' || (style == PathStyle::windows && c == '\\'); }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Folds ASCII only, whatever the locale; bytes of other letters must match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Length of the Windows volume at the start of p: "C:" or "\\server\share" (slashes of either
// kind); 0 when there is none. A share without its name ("\\server") is no volume.
size_t volumeLength(std::string_view p) {
  if (p.size() >= 2 && isLetter(p[0]) && p[1] == ':') return 2;
  auto sep = [](char c) { return c == '/' || c == '\\'; };
  if (p.size() < 3 || !sep(p[0]) || !sep(p[1]) || sep(p[2])) return 0;
  size_t server = 2;
  while (server < p.size() && !sep(p[server])) ++server;
  if (server + 1 >= p.size() || sep(p[server + 1])) return 0;
  size_t share = server + 1;
  while (share < p.size() && !sep(p[share])) ++share;
  // For "\\nas\books\2024" the server ends at 5 and the share at 11, so 11 is returned.
  return share;
}

// A drive is exactly two characters, so anything longer is a share.
bool isShare(const Parts& parts) { return parts.volume.size() > 2; }

// In Windows form "C:/a/./b/../c" gives volume "C:", rooted, and the elements "a" and "c".
Parts split(std::string_view p, PathStyle style) {
  Parts parts;
  size_t start = 0;
  if (style == PathStyle::windows) {
    start = volumeLength(p);
    parts.volume = std::string(p.substr(0, start));
    for (char& c : parts.volume)
      if (c == '/') c = '\\';
  }
  parts.rooted = start < p.size() && isSep(p[start], style);
  size_t i = start;
  while (i < p.size()) {
    while (i < p.size() && isSep(p[i], style)) ++i;
    size_t end = i;
    while (end < p.size() && !isSep(p[end], style)) ++end;
    std::string_view e = p.substr(i, end - i);
    i = end;
    if (e.empty() || e == ".") continue;
    if (e == "..") {
      // A kept ".." must not be cancelled by the next one: "a/../../../b" becomes "../../b".
      if (!parts.elems.empty() && parts.elems.back() != "..") parts.elems.pop_back();
      else if (!parts.rooted && !isShare(parts)) parts.elems.emplace_back(e);  // relative: kept
      continue;  // above a root there is nothing: ".." stays at the root
    }
    parts.elems.emplace_back(e);
  }
  return parts;
}

}  // namespace

std::string cleanPath(std::string_view path, PathStyle style) {
  Parts parts = split(path, style);
  const char sep = style == PathStyle::windows ? '\\' : '/';
  std::string out = parts.volume;
  if (parts.rooted) out += sep;
  for (size_t i = 0; i < parts.elems.size(); ++i) {
    if (i) out += sep;
    out += parts.elems[i];
  }
  return out.empty() ? std::string(".") : out;
}

bool isFullPath(std::string_view path, PathStyle style) {
  Parts parts = split(path, style);
  if (style == PathStyle::posix) return parts.rooted;
  // A share is full even with nothing after it; a drive also needs the separator, which "C:folder"
  // lacks.
  return isShare(parts) || (parts.volume.size() == 2 && parts.rooted);
}

bool isSameOrInside(std::string_view path, std::string_view folder, PathStyle style) {
  Parts p = split(path, style), f = split(folder, style);
  if (!sameIgnoringCase(p.volume, f.volume) || p.rooted != f.rooted) return false;
  // Keeps the loop below within p.elems. Whole elements are compared, so "/data/books2" is not
  // inside "/data/books".
  if (p.elems.size() < f.elems.size()) return false;
  for (size_t i = 0; i < f.elems.size(); ++i)
    if (!sameIgnoringCase(p.elems[i], f.elems[i])) return false;
  return true;
}

FolderChoice chooseBackupFolder(std::string_view typed, std::string_view dataDir, PathStyle style) {
  constexpr std::string_view kBlank = " \t\r\n\v\f";
  size_t first = typed.find_first_not_of(kBlank);
  // Must come before cleaning, which would turn blank text into "." and have it refused as
  // relative.
  if (first == std::string_view::npos) return {};
  std::string_view trimmed = typed.substr(first, typed.find_last_not_of(kBlank) - first + 1);
  FolderChoice choice{cleanPath(trimmed, style), ""};
  if (!isFullPath(choice.path, style))
    choice.refusal = "Choose a full folder path.";
  else if (isSameOrInside(choice.path, dataDir, style))
    choice.refusal = "Choose a folder outside the Tillwright data folder, ideally OneDrive or a USB drive.";
  // The path is filled in even on a refusal, so callers must look at refusal first.
  return choice;
}

}  // namespace tw
