// Everything the host does that differs by operating system. One implementation per OS:
// platform_windows.cpp (system functions loaded by name at first use) and platform_posix.cpp.
// No function here throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace tw::platform {

// The user's Documents folder (Windows: the Documents known folder; Linux: XDG_DOCUMENTS_DIR
// from user-dirs.dirs, else ~/Documents). Empty when it cannot be found.
std::filesystem::path documentsDir();

// The folder holding the running executable (where config.json is looked for). Empty when the
// system cannot tell.
std::filesystem::path executableDir();

// The value of the environment variable name as a path (any characters); empty when unset.
std::filesystem::path environmentPath(const char* name);

// Opens the application window on url: Edge (Windows) or Chromium/Chrome/Edge (Linux) in
// --app= mode at 1360x880, else the default browser. Never waits.
// On Linux every account can read every process's arguments, so a url with a fragment (the session
// key) reaches the browser as a page in privateDir (window.html, mode 0600) that forwards to it;
// when that page cannot be written, the window opens on url without its fragment, and the system's
// reason is returned. Empty otherwise (on Windows another account cannot read the browser's
// command line, and privateDir is not used).
std::string openWindow(const std::string& url, const std::filesystem::path& privateDir);

// Shows message to the owner and goes on without waiting for it to be read (Linux: stderr, plus a
// zenity warning where a desktop exists; Windows: a message box on a thread of its own, which ends
// with the process).
void tellOwner(const std::string& message);

// Shows a folder in the file manager (explorer.exe / xdg-open). Never waits; ignores failure.
void openFolder(const std::filesystem::path& dir);

// Shows message in a message box (Linux: stderr, plus a zenity dialog where a desktop exists),
// then ends the process with status 1.
[[noreturn]] void fatal(const std::string& message);

// The name of the account the host runs as, as UTF-8 (Windows: GetUserNameW, else the USERNAME
// variable; POSIX: the password entry of the effective user, else the USER variable); empty when
// neither tells.
std::string userName();

// Name and version of the operating system, e.g. "Windows 11 (10.0.22631)" or "Linux 6.1.0 (x86_64)".
std::string osVersion();

// Forces the data written to an open file to stable storage (FlushFileBuffers / fsync).
// Returns false when the system reports a failure.
bool flushFile(std::FILE* f);

// A folder held open for making, renaming and removing files in it by name, so that a folder
// other accounts can write to cannot turn a write into one elsewhere. On POSIX it holds a
// descriptor of the folder: the files stay in the folder that was opened, whatever is renamed or
// linked into its path meanwhile. On Windows it holds the folder's path. Errors are the system's.
class Folder {
 public:
  Folder() = default;
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  // Opens dir, following links in its path: whoever named it chose it.
  std::error_code open(const std::filesystem::path& dir);
  bool isOpen() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }

  // Opens the folder called name inside this one, making it first when missing. On POSIX a link
  // by that name is refused, so another account cannot send the files to a folder of its choice.
  std::error_code openInside(const std::filesystem::path& name, Folder& out) const;

  // Creates name as a new, empty file open for writing (mode 0600 on POSIX). Fails when anything
  // already has the name, a link included: a link is never followed.
  std::error_code createNew(const std::filesystem::path& name, std::FILE*& out) const;

  // Renames from to to, both in this folder, replacing a file called to. A link called to is
  // itself replaced, never followed.
  std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) const;

  // Removes the file name (a link itself, never what it points at).
  std::error_code remove(const std::filesystem::path& name) const;

  // Makes completed renames inside the folder durable (fsync on POSIX; nothing to do on Windows,
  // where the rename is journaled with the file).
  std::error_code flush() const;

 private:
  std::filesystem::path path_;  // empty until opened
  int fd_ = -1;                 // POSIX: the folder's descriptor; unused on Windows
};

// Whether other accounts on this computer can add, replace or remove files in dir (a link there
// followed). POSIX: a folder every account may write to without the sticky bit. Windows: false,
// the folder's access list is not examined.
bool othersCanWrite(const std::filesystem::path& dir);

// What the system tells of a file without reading it, enough to notice that the file at a path is
// no longer the one it was: its size, its last write and last change times (counts of the
// system's own units, only ever compared) and the identity of the file itself (device and inode;
// volume serial number and file index). Setting the write time back changes the change time, and
// a file renamed into the path has an identity of its own.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t written = 0;
  std::int64_t changed = 0;
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at path (a link followed); nullopt when there is no file there (nothing,
// or a folder) or the system cannot tell.
std::optional<FileStamp> fileStamp(const std::filesystem::path& path);

// Keeps a socket (its native handle) from every process the host starts, so that a browser still
// open after the host has ended cannot hold its port: close-on-exec on POSIX, not inheritable on
// Windows. Returns false on failure.
bool keepFromChildren(std::uintptr_t socket);

// Fills buf with n bytes from the system's cryptographic random source (getrandom / BCryptGenRandom).
// Returns false when the system could not give them.
bool randomBytes(unsigned char* buf, size_t n);

// Keeps dir for the user alone: mode 0700 on POSIX, so no other account can list or read the
// books, copies, log or session key inside. Nothing on Windows, where the Documents folder's own
// per-user permissions already do this. Returns false on failure.
bool keepPrivate(const std::filesystem::path& dir);

// Whether pickFolder can show a dialog on this machine (Windows: always; Linux: zenity or kdialog
// installed and a display present).
bool canPickFolder();

struct PickedFolder {
  enum class Outcome {
    chosen,       // path holds the folder
    cancelled,    // the owner closed the picker without choosing
    notAFolder,   // the choice has no file-system path (a library, a network neighbourhood...)
    unavailable,  // no picker could be shown
  };
  Outcome outcome = Outcome::unavailable;
  std::filesystem::path path;
};

// Shows the system folder picker with the given title and waits as long as it is open.
// Windows: SHBrowseForFolderW on a thread of its own with OLE set up, owned by the window in the
// foreground. Linux: zenity, else kdialog, started without a shell.
PickedFolder pickFolder(const std::string& title);

}  // namespace tw::platform
