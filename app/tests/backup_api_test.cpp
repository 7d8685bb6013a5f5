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
  void SetUp() override {
    Api::SetUp();
    usb_ = dir_.path / "usb";
    fs::create_directory(usb_);
  }
  fs::path todaysFile() const {
    return usb_ / "Tillwright Backups" / ("Tillwright-" + localDate(std::chrono::system_clock::now()) + ".json");
  }
  Response choose(const std::string& path) { return call("/api/backup/folder", "POST", pathBody(path)); }
  fs::path usb_;
};

TEST_F(BackupApi, FolderChoicesRefusedWithTheirReasons) {
  writeText(host_.booksPath, "{}");
  writeText(usb_ / "file.txt", "");
  std::string upper = pathText(host_.dataDir / "Copies");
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
  EXPECT_EQ(host_.settings.backupFolder, "");
  EXPECT_FALSE(fs::exists(dir_.path / "not-there"));
}

TEST_F(BackupApi, ChoosingAFolderStoresItCleanedAndBacksUpAtOnce) {
  writeText(host_.booksPath, R"({"v":1})");
  Response res = choose("  " + pathText(usb_) + "/./  ");
  ASSERT_EQ(res.status, 200) << res.body;
  Json state = json(res);
  EXPECT_EQ(state["backup"]["folder"], pathText(usb_));
  EXPECT_EQ(state["backup"]["error"], "");
  EXPECT_FALSE(state["backup"]["last_at"].get<std::string>().starts_with("0001"));
  EXPECT_EQ(readText(todaysFile()), R"({"v":1})");
  EXPECT_FALSE(fs::exists(usb_ / ".tw-write-test"));
  Settings saved;
  loadState(host_.dataDir, saved);
  EXPECT_EQ(saved.backupFolder, pathText(usb_));
}

TEST_F(BackupApi, WithNoBooksYetTheFolderStandsAndTheCardShowsWhy) {
  Response res = choose(pathText(usb_));
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(json(res)["backup"]["folder"], pathText(usb_));
  EXPECT_NE(json(res)["backup"]["error"], "");
}

TEST_F(BackupApi, AFailedFirstBackupKeepsTheFolder) {
  writeText(host_.booksPath, "{}");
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
  writeText(host_.booksPath, R"({"v":2})");
  Response now = call("/api/backup/now", "POST", "{}");
  ASSERT_EQ(now.status, 200);
  EXPECT_EQ(json(now)["backup"]["folder"], pathText(usb_));
  EXPECT_EQ(readText(todaysFile()), R"({"v":2})");
  std::string lastAt = json(now)["backup"]["last_at"];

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
    std::lock_guard lock(host_.stateLock);
    *host_.settings.lastBackupAt -= std::chrono::minutes(11);
  }
  ASSERT_EQ(call("/api/save", "POST", R"({"v":3})").status, 200);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (readText(todaysFile()) != R"({"v":3})" && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(readText(todaysFile()), R"({"v":3})");
}

TEST_F(BackupApi, PickerWithoutADesktopSaysSoAndTheStateAgrees) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  Response res = call("/api/backup/pick", "POST", "{}");
  EXPECT_EQ(res.status, 400);
  EXPECT_EQ(json(res)["error"], "No folder picker is available here. Type the full path of the backup folder instead.");
  EXPECT_EQ(json(call("/api/state"))["can_pick"], false);
}

TEST_F(BackupApi, CopyBeforeTheBooksAreReplaced) {
  for (const char* body : {"{}", R"({"what":"export"})", R"({"what":"Restore"})", "junk"}) {
    Response res = call("/api/backup/before", "POST", body);
    EXPECT_EQ(res.status, 400) << body;
    EXPECT_EQ(json(res)["error"], "bad request");
  }
  Response nothing = call("/api/backup/before", "POST", R"({"what":"restore"})");
  EXPECT_EQ(nothing.body, "{\"ok\":true,\"file\":\"\"}\n");

  ASSERT_EQ(call("/api/save", "POST", R"({"sales":"today"})").status, 200);
  for (const char* what : {"restore", "import"}) {
    Json kept = json(call("/api/backup/before", "POST", Json{{"what", what}}.dump()));
    std::string file = kept["file"];
    EXPECT_TRUE(file.starts_with(std::string("before-") + what + "-")) << file;
    EXPECT_EQ(readText(host_.dataDir / "backups" / file), R"({"sales":"today"})");
  }

  fs::remove_all(host_.dataDir / "backups");
  writeText(host_.dataDir / "backups", "a file where the folder goes");
  Response failed = call("/api/backup/before", "POST", R"({"what":"restore"})");
  EXPECT_EQ(failed.status, 500);
  EXPECT_TRUE(json(failed)["error"].get<std::string>().starts_with("Could not keep a copy of the current books: "))
      << failed.body;
}

}  // namespace
}  // namespace tw
