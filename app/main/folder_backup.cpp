#include "folder_backup.hpp"

#include <mutex>
#include <system_error>
#include <thread>

#include "../platform/platform.hpp"
#include "books_files.hpp"
#include "history.hpp"
#include "storage.hpp"
#include "timefmt.hpp"

namespace tw {
namespace fs = std::filesystem;
namespace {

// Opens the backup subfolder for writing, making it and the chosen folder when missing (a stick's
// folder comes back when it is plugged in again). The chosen folder may be a link, as the owner
// chose it; the subfolder, made by Tillwright, may not (see platform::Folder::openInside).
Status openBackupSubfolder(const std::string& folder, const std::string& productName, platform::Folder& out) {
  fs::path chosen = pathFromText(folder);
  std::error_code ec;
  fs::create_directories(chosen, ec);
  if (ec) return Status::fromCode("mkdir", folder, ec);
  platform::Folder parent;
  if ((ec = parent.open(chosen))) return Status::fromCode("open", folder, ec);
  fs::path sub = backupSubfolder(folder, productName);
  if ((ec = parent.openInside(sub.filename(), out))) return Status::fromCode("open", pathText(sub), ec);
  return Status::fine();
}

// Writes bytes as the file name in the backup subfolder.
Status writeBackup(const std::string& folder, const std::string& productName, const fs::path& name,
                   std::string_view bytes) {
  platform::Folder target;
  if (Status st = openBackupSubfolder(folder, productName, target); !st) return st;
  return writeFileAtomic(std::move(target), name, bytes);
}

// folderBackup with Host::backupLock held.
Status backUp(Host& host, bool force) {
  std::string folder;
  Time lastAt;
  bool lastFailed;
  {
    std::lock_guard lock(host.stateLock);
    folder = host.settings.backupFolder;
    lastAt = host.settings.lastBackupAt;
    lastFailed = !host.settings.lastBackupErr.empty();
  }
  if (folder.empty()) return Status::fail("no backup folder chosen");
  TimePoint now = clock().now();
  if (!force && !lastFailed && lastAt && now >= *lastAt && now - *lastAt < kBackupSpacing) return Status::fine();

  std::string bytes, history;
  Status st, historyRead;
  {
    // A save renames its new file over books.json; on Windows that fails while another handle
    // has the file open, so the file is only ever read while no save can run. The history is
    // read with it, as it stands with these books.
    std::lock_guard save(host.saveLock);
    st = readFile(host.booksPath, bytes);
    if (st) historyRead = readFile(historyPath(host.dataDir), history);
  }
  if (st) {
    const std::string& product = host.config.productName;
    fs::path name = "Tillwright-" + localDate(now) + ".json";
    st = writeBackup(folder, product, name, bytes);
    if (st && historyRead) st = writeBackup(folder, product, historyCopyName(name), history);
    else if (st && !historyRead.missing) st = historyRead;  // the books are copied; the owner is told
    st.missing = false;  // only missing books mean "nothing to back up yet"
    if (st) prune(backupSubfolder(folder, product), "Tillwright-", kFolderBackupsKept);
  }

  std::lock_guard lock(host.stateLock);
  // The owner may have turned backups off or chosen another folder meanwhile; this outcome then
  // belongs to no folder on show.
  if (host.settings.backupFolder != folder) return st;
  if (st) {
    host.settings.lastBackupAt = clock().now();
    host.settings.lastBackupErr.clear();
  } else {
    host.settings.lastBackupErr = st.error;
    host.log.write("backup to folder failed: " + st.error);
  }
  (void)saveSettings(host.dataDir, host.settings);
  return st;
}

}  // namespace

fs::path backupSubfolder(const std::string& folder, const std::string& productName) {
  return pathFromText(folder) / pathFromText(productName + " Backups");
}

bool othersCanWrite(const std::string& folder, const std::string& productName) {
  return !folder.empty() && (platform::othersCanWrite(pathFromText(folder)) ||
                             platform::othersCanWrite(backupSubfolder(folder, productName)));
}

Status folderBackup(Host& host, bool force) {
  std::lock_guard lock(host.backupLock);
  return backUp(host, force);
}

void folderBackupInBackground(Host& host) {
  {
    std::lock_guard lock(host.stateLock);
    if (host.settings.backupFolder.empty()) return;  // backups are off: no thread for nothing
  }
  if (host.backupQueued.exchange(true)) return;  // the one waiting to start reads these books too
  try {
    std::thread([&host] {
      std::lock_guard lock(host.backupLock);
      host.backupQueued = false;
      (void)backUp(host, false);
    }).detach();
  } catch (const std::system_error&) {
    host.backupQueued = false;  // no thread to spare now: the next save tries again
  }
}

std::string oneDriveFolder() {
  for (const char* name : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"}) {
    fs::path folder = platform::environmentPath(name);
    std::error_code ec;
    if (!folder.empty() && fs::is_directory(folder, ec)) return pathText(folder);
  }
  return "";
}

}  // namespace tw
