// The backup rules: the folder an owner may choose (in Windows and POSIX form on any machine), the
// pruning of dated copies, the copies kept before the books are replaced, and folder backups with
// their 10-minute spacing on a clock the test moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "backup_path.hpp"
#include "books_files.hpp"
#include "folder_backup.hpp"
#include "history.hpp"
#include "storage.hpp"
#include "temp_dir.hpp"
#include "timefmt.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr const char* kFullPath = "Choose a full folder path.";
constexpr const char* kInside = "Choose a folder outside the Tillwright data folder, ideally OneDrive or a USB drive.";

struct FolderCase {
  const char* typed;
  const char* path;     // as stored
  const char* refusal;  // empty when accepted
};

void expectChoices(PathStyle style, const char* dataDir, std::initializer_list<FolderCase> cases) {
  for (auto& c : cases) {
    FolderChoice got = chooseBackupFolder(c.typed, dataDir, style);
    EXPECT_EQ(got.refusal, c.refusal) << "[" << c.typed << "]";
    if (got.refusal.empty()) {
      EXPECT_EQ(got.path, c.path) << "[" << c.typed << "]";
    }
  }
}

TEST(BackupFolderChoice, WindowsForms) {
  expectChoices(PathStyle::windows, R"(C:\Users\me\Documents\Tillwright)", {
      {"", "", ""},
      {"  \t ", "", ""},
      {R"(  D:\Backups  )", R"(D:\Backups)", ""},
      {R"(D:\)", R"(D:\)", ""},
      {R"(D:\..\..)", R"(D:\)", ""},
      {R"(C:\Users\me\Documents)", R"(C:\Users\me\Documents)", ""},
      {R"(C:\Users\me\Documents\TillwrightCopies)", R"(C:\Users\me\Documents\TillwrightCopies)", ""},
      {R"(C:\\Users\me\.\Documents\..\Backups\)", R"(C:\Users\me\Backups)", ""},
      {"C:/Users/me/OneDrive/Books/", R"(C:\Users\me\OneDrive\Books)", ""},
      {R"(\\nas\share\Books)", R"(\\nas\share\Books)", ""},
      {"//nas/share/Books/../Tillwright", R"(\\nas\share\Tillwright)", ""},
      {R"(D:\Users\me\Documents\Tillwright)", R"(D:\Users\me\Documents\Tillwright)", ""},  // another drive
      {"Backups", "", kFullPath},
      {R"(.\Backups)", "", kFullPath},
      {"C:Backups", "", kFullPath},
      {R"(\Backups)", "", kFullPath},
      {R"(\\nas)", "", kFullPath},
      {"C:", "", kFullPath},
      {R"(C:\Users\me\Documents\Tillwright)", "", kInside},
      {R"(C:\Users\me\Documents\Tillwright\Copies)", "", kInside},
      {R"(c:\USERS\me\documents\TILLWRIGHT\copies)", "", kInside},
      {"C:/Users/me/Documents/Tillwright/", "", kInside},
      {R"(C:\Users\me\Documents\Copies\..\Tillwright\x)", "", kInside},
  });
}

TEST(BackupFolderChoice, PosixForms) {
  expectChoices(PathStyle::posix, "/home/me/Documents/Tillwright", {
      {" /media/usb/Books\n", "/media/usb/Books", ""},
      {"/home/me/Documents", "/home/me/Documents", ""},
      {"/home/me/Documents/Tillwright2", "/home/me/Documents/Tillwright2", ""},
      {"//media///usb/./Books/", "/media/usb/Books", ""},
      {"/../media/usb", "/media/usb", ""},
      {"Backups", "", kFullPath},
      {"./Backups", "", kFullPath},
      {"~/Backups", "", kFullPath},
      {R"(C:\Backups)", "", kFullPath},  // a backslash is part of a POSIX name
      {"/home/me/Documents/Tillwright", "", kInside},
      {"/HOME/me/documents/TILLWRIGHT/copies", "", kInside},
      {"/home/me/Documents/Other/../Tillwright/x/..", "", kInside},
  });
}

TEST(BackupFolderChoice, TheDataFolderIsComparedInItsCleanedForm) {
  // As Wine hands it over: forward slashes and a trailing separator in the data folder's text.
  expectChoices(PathStyle::windows, "Z:/tmp/run/data/Tillwright/", {
      {R"(Z:\tmp\run\data\Tillwright\Copies)", "", kInside},
      {R"(Z:\tmp\run\usb)", R"(Z:\tmp\run\usb)", ""},
  });
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.push_back(pathText(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// "books-2025-01-01.json" and so on: n dated names from 2025-01-01 on.
std::vector<std::string> dailyNames(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("books-" + localDate(sys_days{2025y / 1 / 1} + days{i} + 12h) + ".json");
  return names;
}

TEST(Prune, KeepsTheNewestByNameAndTouchesNothingElse) {
  struct {
    const char* what;
    int dated;
    std::vector<std::string> others;  // present before and never removed
    size_t datedLeft;
  } cases[] = {
      {"61 copies keep the newest 60", 61, {}, 60},
      {"books-notes.json sorts before every date and counts", 61, {"books-notes.json"}, 59},
      {"other files are never touched", 61,
       {"books-2024-01-01.txt", "before-restore-2020-01-01-000000.json", "books.json", "Tillwright-2020-01-01.json"}, 60},
      {"fewer than 60 stay", 3, {}, 3},
  };
  for (auto& c : cases) {
    TempDir dir;
    std::vector<std::string> dated = dailyNames(c.dated);
    for (auto& n : dated) writeText(dir.path / n, "{}");
    for (auto& n : c.others) writeText(dir.path / n, "{}");
    fs::create_directory(dir.path / "books-0000-folder.json");  // a folder, never a copy

    prune(dir.path, "books-", kDailyCopiesKept);

    std::vector<std::string> want(dated.end() - c.datedLeft, dated.end());
    want.insert(want.end(), c.others.begin(), c.others.end());
    want.push_back("books-0000-folder.json");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(namesIn(dir.path), want) << c.what;
  }
}

TEST(Prune, TakesEachCopysHistoryWithItAndNeverCountsOne) {
  TempDir dir;
  std::vector<std::string> dated = dailyNames(61), want;
  for (auto& n : dated) {
    writeText(dir.path / n, "{}");
    writeText(dir.path / historyCopyName(n), "{\"n\":1}\n");
  }
  prune(dir.path, "books-", kDailyCopiesKept);
  for (size_t i = 1; i < dated.size(); ++i) {
    want.push_back(dated[i]);
    want.push_back(pathText(historyCopyName(dated[i])));
  }
  std::sort(want.begin(), want.end());
  EXPECT_EQ(namesIn(dir.path), want);
}

TEST(KeepBooksBefore, CopiesTheBooksUnderADatedNameNeverReplacingOne) {
  TempDir dir;
  TimePoint now = sys_days{2025y / 3 / 4} + 16h + 5min + 9s;
  std::string name;
  ASSERT_TRUE(keepBooksBefore(dir.path, "restore", now, name));
  EXPECT_EQ(name, "");  // no books yet: nothing to keep
  EXPECT_FALSE(fs::exists(dir.path / "backups"));

  std::string stem = "before-restore-" + localDate(now) + "-" + localClock(now);
  for (auto [books, want] : {std::pair{"{\"sale\":1}", stem + ".json"}, std::pair{"{\"sale\":2}", stem + "-2.json"}}) {
    ASSERT_TRUE(writeFileAtomic(dir.path / "books.json", books));  // as every save writes the books
    ASSERT_TRUE(keepBooksBefore(dir.path, "restore", now, name));
    EXPECT_EQ(name, want);
    EXPECT_EQ(readText(dir.path / "backups" / name), books);
  }
  // Saves after the copies leave them as they were.
  ASSERT_TRUE(writeFileAtomic(dir.path / "books.json", "{\"sale\":3}"));
  EXPECT_EQ(readText(dir.path / "backups" / (stem + ".json")), "{\"sale\":1}");
  EXPECT_EQ(readText(dir.path / "backups" / (stem + "-2.json")), "{\"sale\":2}");
}

TEST(KeepBooksBefore, KeepsTheNewest20ApartFromTheDailyCopies) {
  TempDir dir;
  writeText(dir.path / "books.json", "{}");
  for (auto& n : dailyNames(60)) writeText(dir.path / "backups" / n, "{}");
  TimePoint start = sys_days{2025y / 3 / 4} + 9h;
  std::vector<std::string> made;
  for (int i = 0; i < 23; ++i) {
    std::string name;
    // Restores and both kinds of import take turns: their names sort apart, their times together.
    const char* what = i % 3 == 0 ? "restore" : i % 3 == 1 ? "import" : "bank-import";
    ASSERT_TRUE(keepBooksBefore(dir.path, what, start + minutes(i), name));
    made.push_back(name);
  }
  std::vector<std::string> left = namesIn(dir.path / "backups");
  size_t before = std::count_if(left.begin(), left.end(), [](auto& n) { return n.starts_with("before-"); });
  EXPECT_EQ(before, kBeforeCopiesKept);
  for (int i = 0; i < 23; ++i)
    EXPECT_EQ(std::binary_search(left.begin(), left.end(), made[i]), i >= 3) << made[i];
  EXPECT_EQ(left.size() - before, 60u);  // every daily copy is still there

  localDailyBackup(dir.path, start + days(400));  // a 61st daily copy prunes only daily copies
  left = namesIn(dir.path / "backups");
  EXPECT_EQ(std::count_if(left.begin(), left.end(), [](auto& n) { return n.starts_with("before-"); }), 20);
}

// A clock the test sets by hand.
class SetClock final : public Clock {
 public:
  TimePoint t = sys_days{2025y / 3 / 4} + 9h;
  TimePoint now() override { return t; }
  void sleepFor(milliseconds d) override { t += d; }
};

class FolderBackup : public testing::Test {
 protected:
  void SetUp() override {
    setClock(&clock_);
    host_.dataDir = dir_.path / "data";
    host_.booksPath = host_.dataDir / "books.json";
    fs::create_directories(host_.logFile().parent_path());
    host_.log.open(host_.logFile());
    usb_ = dir_.path / "usb";
    host_.settings.backupFolder = pathText(usb_);
  }
  void TearDown() override { setClock(nullptr); }

  fs::path backupFile() const { return usb_ / "Tillwright Backups" / ("Tillwright-" + localDate(clock_.t) + ".json"); }

  TempDir dir_;
  SetClock clock_;
  Host host_;
  fs::path usb_;
};

TEST_F(FolderBackup, TenMinutesApartUnlessForcedAndAtOnceAfterAFailure) {
  TimePoint t0 = clock_.t;
  struct {
    int minute;
    bool force;
    bool folderGone;   // a file stands where the backup folder was
    const char* books; // books.json at the step
    const char* file;  // the day's backup file after it (while the folder is there)
    int lastAt;        // minute of the last successful backup after it
  } steps[] = {
      {0, false, false, "{\"v\":1}", "{\"v\":1}", 0},
      {5, false, false, "{\"v\":2}", "{\"v\":1}", 0},   // within 10 minutes: nothing done
      {6, true, false, "{\"v\":2}", "{\"v\":2}", 6},    // "Back up now" ignores the spacing
      {15, false, false, "{\"v\":3}", "{\"v\":2}", 6},  // 9 minutes after the last one
      {17, false, false, "{\"v\":3}", "{\"v\":3}", 17},
      {18, true, true, "{\"v\":4}", "", 17},             // the stick was pulled out
      {19, false, true, "{\"v\":4}", "", 17},            // tried again at once: still gone
      {20, false, false, "{\"v\":4}", "{\"v\":4}", 20}, // back in: the next save's backup lands
      {21, false, false, "{\"v\":5}", "{\"v\":4}", 20},
  };
  for (auto& s : steps) {
    SCOPED_TRACE("minute " + std::to_string(s.minute));
    clock_.t = t0 + minutes(s.minute);
    writeText(host_.booksPath, s.books);
    if (s.folderGone && !fs::is_regular_file(usb_)) {
      fs::remove_all(usb_);
      writeText(usb_, "not a folder");
    } else if (!s.folderGone && fs::is_regular_file(usb_)) {
      fs::remove(usb_);
    }
    Status st = folderBackup(host_, s.force);
    EXPECT_EQ(st.ok(), !s.folderGone) << st.error;
    if (!s.folderGone) {
      EXPECT_EQ(readText(backupFile()), s.file);
    }
    EXPECT_EQ(host_.settings.lastBackupErr, st.error);
    EXPECT_EQ(host_.settings.lastBackupAt, t0 + minutes(s.lastAt));
  }
  auto tail = logTail(host_.logFile(), 3);
  ASSERT_TRUE(tail);
  EXPECT_NE(tail->at(0).find(" backup to folder failed: "), std::string::npos) << tail->at(0);
  Settings saved;
  loadState(host_.dataDir, saved);
  EXPECT_EQ(saved.lastBackupAt, t0 + minutes(20));
  EXPECT_EQ(saved.lastBackupErr, "");
}

// The daily copy, the copy before a restore (a second name for the history, which is only appended
// to) and the folder backup each have the history of their books beside them; no history yet, no
// copy of it.
TEST_F(FolderBackup, EveryCopyOfTheBooksHasTheHistoryBesideIt) {
  fs::path backups = host_.dataDir / "backups", folder = usb_ / "Tillwright Backups";
  writeText(host_.booksPath, "{\"v\":1}");
  for (std::string history : {"", "{\"n\":1}\n{\"n\":2}\n"}) {
    SCOPED_TRACE(history.empty() ? "no history yet" : "a history");
    if (!history.empty()) writeText(historyPath(host_.dataDir), history);
    clock_.t += days(1);
    std::string daily = "books-" + localDate(clock_.t) + ".json", before, backup = backupFile().filename().string();
    localDailyBackup(host_.dataDir, clock_.t);
    ASSERT_TRUE(keepBooksBefore(host_.dataDir, "restore", clock_.t, before));
    ASSERT_TRUE(folderBackup(host_, true));
    for (auto [dir, name] : {std::pair{backups, daily}, std::pair{backups, before}, std::pair{folder, backup}}) {
      EXPECT_EQ(readText(dir / name), "{\"v\":1}") << name;
      EXPECT_EQ(fs::exists(dir / historyCopyName(name)), !history.empty()) << name;
      EXPECT_EQ(readText(dir / historyCopyName(name)), history) << name;
    }
  }
}

TEST_F(FolderBackup, WithoutAFolderOrBooks) {
  host_.settings.backupFolder.clear();
  Status st = folderBackup(host_, true);
  EXPECT_EQ(st.error, "no backup folder chosen");
  EXPECT_FALSE(fs::exists(host_.dataDir / "settings.json"));  // nothing recorded

  host_.settings.backupFolder = pathText(usb_);
  st = folderBackup(host_, true);
  EXPECT_TRUE(st.missing) << st.error;  // no books yet
  EXPECT_EQ(host_.settings.lastBackupErr, st.error);

  writeText(usb_, "not a folder");
  writeText(host_.booksPath, "{}");
  st = folderBackup(host_, true);
  EXPECT_FALSE(st.ok());
  EXPECT_FALSE(st.missing) << st.error;  // a folder that cannot be made is no "nothing yet"
}

// Another account that can write to the chosen folder may put a link where Tillwright makes its
// backup subfolder, to have the owner's backups land in a folder of its choosing.
TEST_F(FolderBackup, ABackupSubfolderThatIsALinkIsRefused) {
  fs::path elsewhere = dir_.path / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(usb_);
  fs::create_directory_symlink(elsewhere, usb_ / "Tillwright Backups");
  writeText(host_.booksPath, "{}");
  Status st = folderBackup(host_, true);
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.error.find("Tillwright Backups"), std::string::npos) << st.error;
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A folder name is text from outside: a line break in it must not forge a second log entry.
TEST_F(FolderBackup, AFailureIsLoggedOnOneLineWhateverTheFolderIsCalled) {
  usb_ = dir_.path / "usb\n2025/03/04 09:00:00 books deleted by the owner";
  host_.settings.backupFolder = pathText(usb_);
  writeText(usb_, "a file where the folder goes");
  writeText(host_.booksPath, "{}");
  ASSERT_FALSE(folderBackup(host_, true));
  std::string log = readText(host_.logFile());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("usb 2025/03/04 09:00:00 books deleted"), std::string::npos) << log;
}

TEST_F(FolderBackup, OverlappingBackupsAndSavesLeaveWholeFiles) {
  std::vector<std::string> docs;
  for (int i = 0; i < 4; ++i) docs.push_back("{\"pad\":\"" + std::string(300000, 'a' + i) + "\"}");
  writeText(host_.booksPath, docs[0]);
  std::vector<std::thread> threads;
  std::atomic<int> failed{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < 5; ++n)
        if (!folderBackup(host_, true)) ++failed;
    });
    threads.emplace_back([&, i] {
      for (int n = 0; n < 5; ++n) {
        std::lock_guard save(host_.saveLock);  // as /api/save replaces books.json
        if (!writeFileAtomic(host_.booksPath, docs[i])) ++failed;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed, 0);
  std::string copy = readText(backupFile());
  EXPECT_NE(std::find(docs.begin(), docs.end(), copy), docs.end());
  EXPECT_EQ(namesIn(usb_ / "Tillwright Backups"), std::vector<std::string>{backupFile().filename().string()});
}

TEST(OneDriveFolder, TheFirstVariableNamingAnExistingFolder) {
  TempDir dir;
  fs::create_directory(dir.path / "work");
  fs::create_directory(dir.path / "home");
  std::string missing = pathText(dir.path / "gone"), work = pathText(dir.path / "work"), home = pathText(dir.path / "home");
  struct {
    const char *oneDrive, *consumer, *commercial, *want;
  } cases[] = {
      {"", "", "", ""},
      {missing.c_str(), "", work.c_str(), work.c_str()},
      {home.c_str(), "", work.c_str(), home.c_str()},
      {missing.c_str(), home.c_str(), work.c_str(), home.c_str()},
      {missing.c_str(), missing.c_str(), missing.c_str(), ""},
  };
  for (auto& c : cases) {
    setenv("OneDrive", c.oneDrive, 1);
    setenv("OneDriveConsumer", c.consumer, 1);
    setenv("OneDriveCommercial", c.commercial, 1);
    EXPECT_EQ(oneDriveFolder(), c.want);
  }
  for (const char* name : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"}) unsetenv(name);
}

}  // namespace
}  // namespace tw
