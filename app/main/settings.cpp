/*
 * Turns a Settings into JSON and back, and keeps it in one file. Saving passes through
 * settingsJson, loading through applySettings, so the two must agree on member names. Loading
 * changes just what it can read, so values set beforehand survive.
 */
#include "settings.hpp"

#include "storage.hpp"
#include "timefmt.hpp"

namespace tw {
namespace {

// An absent member or unreadable text leaves t alone, while the zero time parses to an unset Time
// and so clears t.
void applyTime(const Json& j, const char* key, Time& t) {
  if (auto text = textMember(j, key))
    if (auto parsed = parseRfc3339(*text)) t = *parsed;
}

}  // namespace

Json settingsJson(const Settings& s) {
  Json j = Json::object();
  j["backup_folder"] = s.backupFolder;
  j["last_backup_at"] = rfc3339(s.lastBackupAt);
  j["last_backup_error"] = s.lastBackupErr;
  j["last_save_at"] = rfc3339(s.lastSaveAt);
  return j;
}

void applySettings(const Json& j, Settings& s) {
  if (auto v = textMember(j, "backup_folder")) s.backupFolder = *v;
  applyTime(j, "last_backup_at", s.lastBackupAt);
  if (auto v = textMember(j, "last_backup_error")) s.lastBackupErr = *v;
  applyTime(j, "last_save_at", s.lastSaveAt);
}

Status saveSettings(const std::filesystem::path& dataDir, const Settings& s) {
  return writeJSON(dataDir / "settings.json", settingsJson(s));
}

void loadState(const std::filesystem::path& dataDir, Settings& s) {
  Json j;
  if (readJSON(dataDir / "settings.json", j)) applySettings(j, s);
}

}  // namespace tw
