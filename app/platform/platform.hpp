// Everything the host does that differs by operating system. One implementation per OS:
// platform_windows.cpp (system functions loaded by name at first use) and platform_posix.cpp.
// No function here throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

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

// Name and version of the operating system, e.g. "Windows 11 (10.0.22631)" or "Linux 6.1.0 (x86_64)".
std::string osVersion();

// Forces the data written to an open file to stable storage (FlushFileBuffers / fsync).
// Returns false when the system reports a failure.
bool flushFile(std::FILE* f);

// Makes a completed rename inside dir durable (fsync of the folder on POSIX; nothing to do on
// Windows, where the rename is journaled with the file). Returns false on failure.
bool flushDir(const std::filesystem::path& dir);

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
