/*
 * Answers the page's backup requests. Choosing a folder validates the typed text, tries a real
 * write, stores the setting and then runs a first backup; the other endpoints show the picker,
 * back up on demand, or copy the books before they are replaced. Settings change under stateLock
 * and the books are copied under saveLock, each released before the reply is built.
 */
#include "backup_api.hpp"

#include <mutex>

#include "../platform/platform.hpp"
#include "api.hpp"
#include "backup_path.hpp"
#include "books_files.hpp"
#include "folder_backup.hpp"
#include "storage.hpp"

namespace tw {
namespace fs = std::filesystem;
namespace {

constexpr const char* kPickTitle =
    "Choose where Tillwright should keep automatic backups (for example OneDrive or a USB drive)";

// Whether a file can be written directly into folder (which must exist): a new probe file
// ".tw-write-test.<random>" with the two bytes "ok", removed again.
bool takesFiles(const fs::path& folder) {
  platform::Folder dir;
  if (dir.open(folder)) return false;
  fs::path probe;
  std::FILE* f = nullptr;
  if (!createUniqueFile(dir, ".tw-write-test", "", probe, f)) return false;
  bool written = std::fwrite("ok", 1, 2, f) == 2;
  // Buffered bytes may reach the disk only at the close, so a full disk can show up here although
  // fwrite reported 2. The close and the removal run even after a failed write, so no probe stays
  // open.
  bool closed = std::fclose(f) == 0;
  (void)dir.remove(probe);
  return written && closed;
}

}  // namespace

void backupPickEndpoint(Response& res) {
  using Outcome = platform::PickedFolder::Outcome;
  platform::PickedFolder picked = platform::pickFolder(kPickTitle);
  switch (picked.outcome) {
    case Outcome::chosen:
      return reply(res, 200, Json{{"ok", true}, {"path", pathText(picked.path)}});
    case Outcome::cancelled:
      return fail(res, 400, "No folder chosen.");
    case Outcome::notAFolder:
      return fail(res, 400, "That location is not a normal folder. Choose a folder on a drive, OneDrive or USB stick.");
    case Outcome::unavailable:
      break;
  }
  fail(res, 400, "No folder picker is available here. Type the full path of the backup folder instead.");
}

void backupFolderEndpoint(Host& host, const Request& req, Response& res) {
  std::optional<std::string> typed;
  if (auto j = decode(req.body)) typed = textMember(*j, "path");
  // An absent path is an error, while an empty one goes on and turns folder backups off.
  if (!typed) return fail(res, 400, "bad request");

  FolderChoice choice = chooseBackupFolder(*typed, pathText(host.dataDir), kNativePathStyle);
  if (!choice.refusal.empty()) return fail(res, 400, choice.refusal);
  if (!choice.path.empty() && !takesFiles(pathFromText(choice.path)))
    return fail(res, 400, "Tillwright cannot save files in that folder.");
  {
    // The lock ends with this block because stateView below takes stateLock itself. The choice is
    // stored before the first backup, so it stands even when that backup fails.
    std::lock_guard lock(host.stateLock);
    host.settings.backupFolder = choice.path;
    host.settings.lastBackupErr.clear();
    (void)saveSettings(host.dataDir, host.settings);
  }
  if (!choice.path.empty()) {
    // With no books yet there is nothing to copy; the folder stands and the first save fills it.
    if (Status st = folderBackup(host, true); !st && !st.missing)
      return fail(res, 500, "Folder saved, but the first backup failed: " + st.error);
  }
  reply(res, 200, stateView(host));
}

void backupNowEndpoint(Host& host, Response& res) {
  // Missing books are not excused here, unlike after choosing a folder: any failure gives 400.
  if (Status st = folderBackup(host, true); !st) return fail(res, 400, "Backup failed: " + st.error);
  reply(res, 200, stateView(host));
}

void backupBeforeEndpoint(Host& host, const Request& req, Response& res) {
  std::optional<std::string> what;
  if (auto j = decode(req.body)) what = textMember(*j, "what");
  // An empty optional differs from all three words, so this also refuses a missing "what" and
  // makes *what valid below.
  if (what != "restore" && what != "import" && what != "bank-import") return fail(res, 400, "bad request");
  std::string name;
  Status st;
  {
    // Saves replace the books under the same lock, so none can land in the middle of the copy.
    std::lock_guard save(host.saveLock);
    st = keepBooksBefore(host.dataDir, *what, clock().now(), name);
  }
  if (!st) {
    host.log.write("copy before " + *what + " failed: " + st.error);
    return fail(res, 500, "Could not keep a copy of the current books: " + st.error);
  }
  reply(res, 200, Json{{"ok", true}, {"file", name}});
}

}  // namespace tw
