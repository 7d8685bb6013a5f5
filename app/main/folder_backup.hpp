// Folder backups: copies of the books in the folder the owner chose, typically a cloud-synchronised
// folder such as OneDrive or a USB stick, so the books outlive this computer's disk. One file per
// day (Tillwright-YYYY-MM-DD.json, later backups of a day replace its file), each with the history
// of changes beside it, the newest 30 kept; made after saves at most every 10 minutes, at exit,
// and on demand.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "host.hpp"
#include "status.hpp"

namespace tw {

inline constexpr std::chrono::minutes kBackupSpacing{10};
inline constexpr size_t kFolderBackupsKept = 30;

// The folder the backups go to: "<folder>/<productName> Backups".
std::filesystem::path backupSubfolder(const std::string& folder, const std::string& productName);

// Whether other accounts on this computer can change files in the chosen folder or in its backup
// subfolder (platform::othersCanWrite); false when no folder is chosen.
bool othersCanWrite(const std::string& folder, const std::string& productName);

// Copies books.json into the backup subfolder, with the history of changes beside it
// (Tillwright-YYYY-MM-DD.history.jsonl, when there is one), and prunes it to the newest 30.
// - No folder chosen: the error "no backup folder chosen"; nothing is recorded.
// - force false: nothing is done (and no error) while the last backup succeeded less than 10
//   minutes ago. After a failed one the next call tries again at once.
// - Otherwise the outcome is recorded in Host::settings (LastBackupAt on success, LastBackupErr
//   on failure, which is also logged) and settings.json is written. The error has `missing` set
//   only when there are no books yet.
// books.json is read under Host::saveLock, so no save ever waits on or fails because of a backup;
// the copy is written without it. Backups run one at a time: a call waits for one in progress.
Status folderBackup(Host& host, bool force);

// Starts folderBackup(host, false) on a thread of its own and returns at once. Calls made while
// one is still waiting to start are merged into it: that one reads the books when it runs.
void folderBackupInBackground(Host& host);

// The first of the environment variables OneDrive, OneDriveConsumer and OneDriveCommercial that
// names an existing folder, as text; empty when none does.
std::string oneDriveFolder();

}  // namespace tw
