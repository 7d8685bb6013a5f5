// The host's own small record, settings.json in the data folder: the backup folder and the times
// of the last backup and save. Guarded by Host::stateLock while the service runs.
#pragma once

#include <filesystem>
#include <string>

#include "clock.hpp"
#include "json_fields.hpp"
#include "status.hpp"

namespace tw {

struct Settings {
  std::string backupFolder;   // backup_folder: empty when folder backups are off
  Time lastBackupAt;          // last_backup_at: end of the last successful folder backup
  std::string lastBackupErr;  // last_backup_error: text of the last failed folder backup
  Time lastSaveAt;            // last_save_at: when /api/save last wrote books.json
};

// All four members, in file order, times as RFC 3339.
Json settingsJson(const Settings& s);

// Copies the members present in j over s (names ignoring case; wrong-typed ones skipped).
void applySettings(const Json& j, Settings& s);

// Writes settings.json in the data folder; the caller may ignore the status.
Status saveSettings(const std::filesystem::path& dataDir, const Settings& s);

// Reads settings.json in the data folder over s; a missing or damaged file leaves s as it was.
void loadState(const std::filesystem::path& dataDir, Settings& s);

}  // namespace tw
