// The rules for the folder an owner types or picks for folder backups. Paths are handled as text
// in the form of either system, so the Windows rules (drive letters, network shares, backslashes)
// are tested on every build machine and not only where they run.
#pragma once

#include <string>
#include <string_view>

namespace tw {

enum class PathStyle { windows, posix };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::posix;
#endif

// The path cleaned lexically: repeated separators collapsed, "." elements dropped, ".." resolved
// against the element before it (never above the root). In Windows form forward slashes become
// backslashes and the drive ("C:") or network share ("\\server\share") is kept as typed.
// Text that cleans to nothing gives ".".
std::string cleanPath(std::string_view path, PathStyle style);

// Whether a path is a full path: "/..." (POSIX), or a drive letter with a backslash or a network
// share (Windows; "C:folder" and "\folder" depend on the current drive and are not).
bool isFullPath(std::string_view path, PathStyle style);

// Whether path is folder itself or lies inside it, compared element by element without regard to
// letter case (ASCII). A path on another drive or share is always outside.
bool isSameOrInside(std::string_view path, std::string_view folder, PathStyle style);

struct FolderChoice {
  std::string path;     // trimmed and cleaned; empty when folder backups are to be turned off
  std::string refusal;  // the message for the owner; empty when the choice stands
};

// Trims white space from both ends of the typed folder, cleans it and checks it against the data
// folder: a relative path and the data folder or anything inside it are refused. Empty text is
// accepted as "no folder". Whether the folder exists and takes files is for the caller to try.
FolderChoice chooseBackupFolder(std::string_view typed, std::string_view dataDir, PathStyle style);

}  // namespace tw
