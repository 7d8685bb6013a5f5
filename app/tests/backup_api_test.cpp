// The backup endpoints through the request handler, over a temporary data folder and "USB stick".
#include <gtest/gtest.h>

#include <cstdlib>

#include "api_fixture.hpp"
#include "storage.hpp"
#include "timefmt.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

std::string pathBody(const std::string& path) { return Json{{"path", path}}.dump(); }

class BackupApi : public Api {
 protected:
  // The base class runs first because it creates the temporary data folder and opens the log. usb_
  // then sits beside host_.dataDir rather than inside it, so choosing it passes the rule that
  // backups go outside the data folder.
  void SetUp() override {
    Api::SetUp();
    usb_ = dir_.path / "usb";
    fs::create_directory(usb_);
  }
  // The name is worked out from the real clock at each call, so a test and the backup it checks
  // have to fall on the same local day.
  fs::path todaysFile() const {
    return usb_ / "Tillwright Backups" / ("Tillwright-" + localDate(std::chrono::system_clock::now()) + ".json");
  }
  // Building the body with Json escapes whatever the path holds. An empty path is a valid choice
  // and turns folder backups off.
  Response choose(const std::string& path) { return call("/api/backup/folder", "POST", pathBody(path)); }
  fs::path usb_;
};

// The raw bodies are posted without choose(), since the first three are not well-formed choices:
// one is no JSON, one lacks the path and one gives a number for it.
TEST_F(BackupApi, FolderChoicesRefusedWithTheirReasons) {
  writeText(host_.booksPath, "{}");
  writeText(usb_ / "file.txt", "");
  // A subfolder of the data folder in capitals must still be refused as inside it, so the
  // comparison has to ignore case on this platform too.
  std::string upper = pathText(host_.dataDir / "Copies");
  // toupper is undefined for negative values other than EOF, and char may be signed, hence the
  // cast for any non-ASCII byte in the temporary path.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct {
    std::string body, error;
  } cases[] = {
      {"junk", "bad request"},
      {"{}", "bad request"},
      {R"({"path":7})", "bad request"},
      {pathBody("Backups"), "Choose a full folder path."},
      {pathBody(pathText(host_.dataDir)), "Choose a folder outside the Tillwright data folder, ideally OneDrive or a USB drive."},
      {pathBody(upper), "Choose a folder outside the Tillwright data folder, ideally OneDrive or a USB drive."},
      {pathBody(pathText(dir_.path / "not-there")), "Tillwright cannot save files in that folder."},
      {pathBody(pathText(usb_ / "file.txt")), "Tillwright cannot save files in that folder."},
  };
  for (auto& c : cases) {
    Response res = call("/api/backup/folder", "POST", c.body);
    EXPECT_EQ(res.status, 400) << c.body;
    EXPECT_EQ(json(res)["error"], c.error) << c.body;
  }
  // No refusal may leave a half-made choice in the settings, and testing whether a folder is
  // writable must not create it.
  EXPECT_EQ(host_.settings.backupFolder, "");
  EXPECT_FALSE(fs::exists(dir_.path / "not-there"));
}

TEST_F(BackupApi, ChoosingAFolderStoresItCleanedAndBacksUpAtOnce) {
  writeText(host_.booksPath, R"({"v":1})");
  // Blanks at both ends, a "." step and a trailing slash all have to go, leaving exactly the text
  // of usb_.
  Response res = choose("  " + pathText(usb_) + "/./  ");
  ASSERT_EQ(res.status, 200) << res.body;
  Json state = json(res);
  EXPECT_EQ(state["backup"]["folder"], pathText(usb_));
  EXPECT_EQ(state["backup"]["error"], "");
  EXPECT_FALSE(state["backup"]["last_at"].get<std::string>().starts_with("0001"));
  EXPECT_EQ(readText(todaysFile()), R"({"v":1})");
  for (auto& e : fs::directory_iterator(usb_)) EXPECT_EQ(e.path().filename(), "Tillwright Backups");  // no probe left
  // Reading into fresh Settings shows that the choice reached the disk and not just
  // host_.settings.
  Settings saved;
  loadState(host_.dataDir, saved);
  EXPECT_EQ(saved.backupFolder, pathText(usb_));
}

// A folder every account may write to (mode 0777, no sticky bit) where another account has put
// links under the names Tillwright's files have had or might have, each pointing at a private file
// of the owner's elsewhere (one of them not there yet). Choosing the folder (its probe and first
// backup) and backing up again write through none of them: the backup lands as a file of its own.
TEST_F(BackupApi, LinksPutInAFolderOthersCanWriteAreNeverFollowed) {
  fs::path sub = usb_ / "Tillwright Backups", privateDir = dir_.path / "private";
  fs::create_directories(sub);
  fs::permissions(usb_, fs::perms::all);
  fs::permissions(sub, fs::perms::all);
  std::string day = "Tillwright-" + localDate(std::chrono::system_clock::now()) + ".json";
  // The order matters to the checks below: index 2 is the link whose target is removed, and index
  // 4 is the day's backup name, the one link the backup replaces.
  const fs::path links[] = {usb_ / ".tw-write-test", usb_ / ".tw-write-test.tmp", sub / (day + ".tmp"),
                            sub / ("." + day + ".tmp"), sub / day, sub / "books.json.tmp"};
  std::vector<std::string> secrets;
  for (size_t i = 0; i < std::size(links); ++i) {
    // Each text differs in its number and its length (0, 7, 14 and so on up to 35 dots), so a
    // write through any link shows up as a mismatch.
    secrets.push_back("private " + std::to_string(i) + std::string(i * 7, '.'));
    writeText(privateDir / std::to_string(i), secrets[i]);
    fs::create_symlink(privateDir / std::to_string(i), links[i]);
  }
  fs::remove(privateDir / "2");  // the day's old temporary name now points at nothing

  writeText(host_.booksPath, R"({"v":1})");
  Response res = choose(pathText(usb_));
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(json(res)["backup"]["others_can_write"], true);
  writeText(host_.booksPath, R"({"v":2})");
  ASSERT_EQ(call("/api/backup/now", "POST", "{}").status, 200);

  for (size_t i = 0; i < std::size(links); ++i) {
    // Target 2 was removed above, and writing through its dangling link would have created it
    // again, so it is checked for absence after the loop.
    if (i == 2) continue;
    EXPECT_EQ(readText(privateDir / std::to_string(i)), secrets[i]) << links[i];
  }
  EXPECT_FALSE(fs::exists(privateDir / "2"));
  // symlink_status looks at the entry itself. Plain status would follow a link and accept one that
  // points at a regular file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(sub / day)));
  EXPECT_EQ(readText(sub / day), R"({"v":2})");
  // Nothing else was left behind: the links put there (but the one the backup replaced), the
  // subfolder and the backup.
  size_t entries = 0;
  for (const fs::path& folder : {usb_, sub})
    for (auto& e : fs::directory_iterator(folder)) {
      ++entries;
      EXPECT_TRUE(e.is_symlink() || e.path() == sub || e.path() == sub / day) << e.path();
    }
  // usb_ holds two links and the subfolder, and the subfolder holds three links and the backup: 3
  // + 4 = 7, which is the six links plus one.
  EXPECT_EQ(entries, std::size(links) + 1);
}

TEST_F(BackupApi, TheStateWarnsOfAFolderOtherAccountsCanWrite) {
  writeText(host_.booksPath, "{}");
  ASSERT_EQ(choose(pathText(usb_)).status, 200);
  fs::path sub = usb_ / "Tillwright Backups";
  // Only write access for others counts, so group write in 0775 gives no warning. The last row
  // shows that the subfolder is judged by itself, even under a closed parent.
  struct {
    fs::perms folder, subfolder;
    bool warned;
  } cases[] = {
      {fs::perms(0755), fs::perms(0755), false},
      {fs::perms(0775), fs::perms(0700), false},
      {fs::perms(0777), fs::perms(0700), true},
      {fs::perms(01777), fs::perms(0700), false},  // as /tmp: no one removes or replaces another's files
      {fs::perms(0700), fs::perms(0777), true},
  };
  // The modes change after the folder was chosen, so the state has to look at the permissions on
  // each request instead of remembering what it found at the choice.
  for (auto& c : cases) {
    fs::permissions(usb_, c.folder);
    fs::permissions(sub, c.subfolder);
    EXPECT_EQ(json(call("/api/state"))["backup"]["others_can_write"], c.warned) << std::oct << int(c.folder);
  }
  // The last row left the subfolder at 0777, so the warning is on until the folder is cleared.
  ASSERT_EQ(choose("").status, 200);
  EXPECT_EQ(json(call("/api/state"))["backup"]["others_can_write"], false);
}

// Missing books are not a failed choice: the answer is 200 and the reason appears only in the
// state, unlike the 500 in the next test.
TEST_F(BackupApi, WithNoBooksYetTheFolderStandsAndTheCardShowsWhy) {
  Response res = choose(pathText(usb_));
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(json(res)["backup"]["folder"], pathText(usb_));
  EXPECT_NE(json(res)["backup"]["error"], "");
}

TEST_F(BackupApi, AFailedFirstBackupKeepsTheFolder) {
  writeText(host_.booksPath, "{}");
  // The file blocks only the subfolder, so usb_ itself still passes the write test and the failure
  // comes after the choice is stored.
  writeText(usb_ / "Tillwright Backups", "a file where the backups folder goes");
  Response res = choose(pathText(usb_));
  EXPECT_EQ(res.status, 500);
  EXPECT_TRUE(json(res)["error"].get<std::string>().starts_with("Folder saved, but the first backup failed: ")) << res.body;
  EXPECT_EQ(host_.settings.backupFolder, pathText(usb_));
  EXPECT_NE(host_.settings.lastBackupErr, "");
}

TEST_F(BackupApi, BackUpNowAndTurnOff) {
  Response none = call("/api/backup/now", "POST", "{}");
  EXPECT_EQ(none.status, 400);
  EXPECT_EQ(json(none)["error"], "Backup failed: no backup folder chosen");

  writeText(host_.booksPath, R"({"v":1})");
  ASSERT_EQ(choose(pathText(usb_)).status, 200);
  // Writing the file directly, not through /api/save, starts no background backup, so the new copy
  // can only come from the request below. It comes at once, although the last backup is moments
  // old.
  writeText(host_.booksPath, R"({"v":2})");
  Response now = call("/api/backup/now", "POST", "{}");
  ASSERT_EQ(now.status, 200);
  EXPECT_EQ(json(now)["backup"]["folder"], pathText(usb_));
  EXPECT_EQ(readText(todaysFile()), R"({"v":2})");
  std::string lastAt = json(now)["backup"]["last_at"];

  // Turning backups off clears the folder but keeps the time of the last backup and the files
  // already made. With no folder left, opening it is refused.
  Response off = choose("");
  ASSERT_EQ(off.status, 200);
  EXPECT_EQ(json(off)["backup"]["folder"], "");
  EXPECT_EQ(json(off)["backup"]["last_at"], lastAt);
  EXPECT_EQ(readText(todaysFile()), R"({"v":2})");
  EXPECT_EQ(call("/api/open", "POST", R"({"what":"backup"})").status, 400);
}

TEST_F(BackupApi, ASaveIsBackedUpInTheBackgroundOnceTenMinutesHavePassed) {
  writeText(host_.booksPath, R"({"v":1})");
  ASSERT_EQ(choose(pathText(usb_)).status, 200);
  ASSERT_EQ(call("/api/save", "POST", R"({"v":2})").status, 200);  // within 10 minutes: not copied
  {
    // Moving the last backup 11 minutes back gets past the spacing without waiting. The lock is
    // needed because a save's backup thread may be using the settings, and the value is set
    // because choose() has already made a backup.
    std::lock_guard lock(host_.stateLock);
    *host_.settings.lastBackupAt -= std::chrono::minutes(11);
  }
  ASSERT_EQ(call("/api/save", "POST", R"({"v":3})").status, 200);
  // The save can answer before its thread has copied the books, so the file is polled. The
  // deadline turns a missing backup into a failed check instead of an endless loop.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (readText(todaysFile()) != R"({"v":3})" && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(readText(todaysFile()), R"({"v":3})");
}

TEST_F(BackupApi, PickerWithoutADesktopSaysSoAndTheStateAgrees) {
  // These changes last for the rest of the test process, as nothing restores the variables.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  Response res = call("/api/backup/pick", "POST", "{}");
  EXPECT_EQ(res.status, 400);
  EXPECT_EQ(json(res)["error"], "No folder picker is available here. Type the full path of the backup folder instead.");
  EXPECT_EQ(json(call("/api/state"))["can_pick"], false);
}

TEST_F(BackupApi, CopyBeforeTheBooksAreReplaced) {
  // The word must match exactly: an unknown one and a capitalised "Restore" are refused like a
  // missing one or broken JSON.
  for (const char* body : {"{}", R"({"what":"export"})", R"({"what":"Restore"})", "junk"}) {
    Response res = call("/api/backup/before", "POST", body);
    EXPECT_EQ(res.status, 400) << body;
    EXPECT_EQ(json(res)["error"], "bad request");
  }
  // Without books there is nothing to copy, which counts as success with an empty file name.
  Response nothing = call("/api/backup/before", "POST", R"({"what":"restore"})");
  EXPECT_EQ(nothing.body, "{\"ok\":true,\"file\":\"\"}\n");

  ASSERT_EQ(call("/api/save", "POST", R"({"sales":"today"})").status, 200);
  for (const char* what : {"restore", "import", "bank-import"}) {
    Json kept = json(call("/api/backup/before", "POST", Json{{"what", what}}.dump()));
    std::string file = kept["file"];
    EXPECT_TRUE(file.starts_with(std::string("before-") + what + "-")) << file;
    EXPECT_EQ(readText(host_.dataDir / "backups" / file), R"({"sales":"today"})");
  }

  // The loop above made this a real folder, so it has to go before a file can take its name and
  // make the copy fail.
  fs::remove_all(host_.dataDir / "backups");
  writeText(host_.dataDir / "backups", "a file where the folder goes");
  Response failed = call("/api/backup/before", "POST", R"({"what":"restore"})");
  EXPECT_EQ(failed.status, 500);
  EXPECT_TRUE(json(failed)["error"].get<std::string>().starts_with("Could not keep a copy of the current books: "))
      << failed.body;
}

}  // namespace
}  // namespace tw
