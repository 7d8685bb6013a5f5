/*
 * Covers what reaches the disk: atomic writes and the temporaries they may leave, the checks on
 * books and settings, and the copies made to protect older books. The tests work on real files in
 * a TempDir, prepare a state there, call one function and then inspect the folder. Where a file
 * name contains a date or time, one TimePoint is passed to each call and also used to build the
 * expected name, so the passing of real time cannot make them differ.
 */
#include "storage.hpp"

#include <gtest/gtest.h>

#include "books_files.hpp"
#include "settings.hpp"
#include "temp_dir.hpp"
#include "timefmt.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

TEST(WriteFileAtomic, CreatesFoldersReplacesAndLeavesNoTemporary) {
  TempDir dir;
  fs::path file = dir.path / "a" / "b" / "books.json";
  ASSERT_TRUE(writeFileAtomic(file, "first"));
  ASSERT_TRUE(writeFileAtomic(file, "second"));
  EXPECT_EQ(readText(file), "second");
  // The written file must be the folder's only entry, which shows that both writes cleared away
  // their temporaries.
  for (auto& e : fs::directory_iterator(file.parent_path())) EXPECT_EQ(e.path(), file);
}

TEST(WriteFileAtomic, FailureNamesThePathAndKeepsTheTargetAndNoTemporary) {
  TempDir dir;
  fs::path target = dir.path / "books.json";
  // Writing inside.txt creates its parent, so books.json becomes a folder that is not empty, which
  // a file cannot be renamed onto.
  writeText(target / "inside.txt", "kept");  // a folder in its place: the rename fails
  Status st = writeFileAtomic(target, "new");
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.error.find("books.json"), std::string::npos) << st.error;
  EXPECT_EQ(readText(target / "inside.txt"), "kept");
  for (auto& e : fs::directory_iterator(dir.path)) EXPECT_EQ(e.path(), target);
}

TEST(RemoveLeftTemporaries, RemovesOnlyOldTemporariesOfAWrite) {
  TempDir dir;
  // Only the first name is both old and of the right form: the written file's name, 16 lower-case
  // hex digits, then .tmp. The others differ by a further suffix, capitals, 15 digits or no digits
  // at all; the last has the right form but is too recent.
  const char* names[] = {"books.json.0123456789abcdef.tmp", "books.json.0123456789abcdef.tmp.keep",
                         "books.json.0123456789ABCDEF.tmp", "books.json.0123456789abcde.tmp", "notes.tmp",
                         "books.json", "fresh.json.fedcba9876543210.tmp"};
  for (const char* name : names) writeText(dir.path / name, "x");
  // An hour is well past the ten minutes given below. The fresh file keeps its own time, as it
  // could be the temporary of a write still under way.
  auto old = fs::file_time_type::clock::now() - hours(1);
  for (const char* name : names) {
    if (std::string(name) != "fresh.json.fedcba9876543210.tmp") fs::last_write_time(dir.path / name, old);
  }
  // Right form and old enough, but one level down: the clean-up must not enter subfolders.
  writeText(dir.path / "sub" / "books.json.0123456789abcdef.tmp", "x");
  fs::last_write_time(dir.path / "sub" / "books.json.0123456789abcdef.tmp", old);

  removeLeftTemporaries(dir.path, minutes(10));

  EXPECT_FALSE(fs::exists(dir.path / names[0]));
  for (const char* name : names) {
    // Compares pointers, which is enough because both come from the same array.
    if (name != names[0]) {
      EXPECT_TRUE(fs::exists(dir.path / name)) << name;
    }
  }
  EXPECT_TRUE(fs::exists(dir.path / "sub" / "books.json.0123456789abcdef.tmp"));
}

TEST(ReadFile, MissingFileIsFlagged) {
  std::string out;
  Status st = readFile("/nonexistent/books.json", out);
  EXPECT_FALSE(st.ok());
  // The flag lets a caller tell a file that does not exist from one that could not be read.
  EXPECT_TRUE(st.missing);
}

TEST(AcceptableBooks, Table) {
  struct {
    std::string body;
    bool ok;
  } cases[] = {
      {"{}", true},
      {R"({"company":{"name":"Shop"},"invoices":[]})", true},
      {"{}\n", true},
      {"", false},
      {"{", false},
      {" {}", false},
      {"\n{}", false},
      {"[]", false},
      {"[{}]", false},
      {"null", false},
      {"{\"a\":}", false},
      {"{} {}", false},
      {"{}x", false},
      {"{\"a\":\"\xff\"}", false},  // not UTF-8
      {"{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}", true},
      {"{\"a\":" + std::string(100000, '['), false},
  };
  // Stricter than isJsonObject below: the body must begin with the brace itself, so " {}" is
  // refused, though a newline after the object is allowed.
  for (auto& c : cases) EXPECT_EQ(acceptableBooks(c.body), c.ok) << c.body.substr(0, 40);
}

TEST(IsJsonObject, AllowsSurroundingWhiteSpace) {
  EXPECT_TRUE(isJsonObject("\n {\"v\":1} \n"));
  EXPECT_FALSE(isJsonObject(""));
  EXPECT_FALSE(isJsonObject(std::string(64, '\0')));  // what a power cut can leave behind
  EXPECT_FALSE(isJsonObject("[1]"));
}

TEST(Settings, RoundTripThroughTheFile) {
  TempDir dir;
  Settings s;
  s.backupFolder = "/media/usb/Books";
  // The sum counts in nanoseconds and needs an explicit cast where the system clock is coarser.
  // The fraction is a multiple of 100 ns, so a clock with 100 ns ticks also keeps it whole.
  s.lastBackupAt = time_point_cast<system_clock::duration>(sys_days{2025y / 3 / 4} + 9h + 15min + 2s + 123456700ns);
  s.lastBackupErr = "disk full";
  s.lastSaveAt = time_point_cast<system_clock::duration>(sys_days{2025y / 3 / 5} + 1h);
  ASSERT_TRUE(saveSettings(dir.path, s));

  Settings back;
  loadState(dir.path, back);
  EXPECT_EQ(back.backupFolder, s.backupFolder);
  EXPECT_EQ(back.lastBackupAt, s.lastBackupAt);
  EXPECT_EQ(back.lastBackupErr, s.lastBackupErr);
  EXPECT_EQ(back.lastSaveAt, s.lastSaveAt);

  std::string text = readText(dir.path / "settings.json");
  // The positions in the text fix the order of the keys, and the last check fixes one key per
  // line, indented by two blanks.
  EXPECT_LT(text.find("backup_folder"), text.find("last_backup_at"));
  EXPECT_LT(text.find("last_backup_error"), text.find("last_save_at"));
  EXPECT_NE(text.find("\n  \"backup_folder\": "), std::string::npos) << text;
}

TEST(Settings, NeverSetTimesAreTheZeroTime) {
  TempDir dir;
  ASSERT_TRUE(saveSettings(dir.path, Settings{}));
  std::string text = readText(dir.path / "settings.json");
  EXPECT_NE(text.find("\"last_save_at\": \"0001-01-01T00:00:00Z\""), std::string::npos) << text;
  Settings back;
  // Set beforehand, so that the check below proves loading clears it: the zero time in the file
  // means never.
  back.lastSaveAt = system_clock::now();
  loadState(dir.path, back);
  EXPECT_FALSE(back.lastSaveAt);
}

TEST(Settings, DamagedOrOddFilesChangeNothingWrong) {
  TempDir dir;
  Settings s;
  s.backupFolder = "/kept";
  writeText(dir.path / "settings.json", "{not json");
  loadState(dir.path, s);
  // A file that does not parse leaves the settings as they were.
  EXPECT_EQ(s.backupFolder, "/kept");

  // Keys match whatever their case, a number in place of a time leaves that time unset, and an
  // unknown key is ignored. None of these stops the folder from being read.
  writeText(dir.path / "settings.json", R"({"BACKUP_FOLDER":"/new","last_save_at":42,"extra":true})");
  loadState(dir.path, s);
  EXPECT_EQ(s.backupFolder, "/new");
  EXPECT_FALSE(s.lastSaveAt);
}

TEST(DailyCopy, HoldsTheBooksBeforeTheDaysFirstSaveAndIsMadeOnce) {
  TempDir dir;
  TimePoint now = system_clock::now();
  localDailyBackup(dir.path, now);  // no books yet: nothing
  EXPECT_FALSE(fs::exists(dir.path / "backups"));

  writeText(dir.path / "books.json", "{\"v\":1}");
  localDailyBackup(dir.path, now);
  // Stands for the day's first save. The next call finds a copy with today's date and leaves it
  // alone, so the copy still holds version 1.
  writeText(dir.path / "books.json", "{\"v\":2}");
  localDailyBackup(dir.path, now);
  fs::path copy = dir.path / "backups" / ("books-" + localDate(now) + ".json");
  EXPECT_EQ(readText(copy), "{\"v\":1}");
}

TEST(SetAsideBooks, NeverReplacesAnEarlierFile) {
  TempDir dir;
  TimePoint now = system_clock::now();
  std::string stem = "books-unreadable-" + localDate(now) + "-" + localClock(now);
  std::vector<std::string> names;
  for (const char* content : {"", "garbage", "\0\0"}) {
    writeText(dir.path / "books.json", content);
    std::string name;
    ASSERT_TRUE(setAsideBooks(dir.path / "books.json", now, name));
    names.push_back(name);
    EXPECT_EQ(readText(dir.path / name), content);
  }
  // The same time gives the same stem on each round, so the name is taken from the second round on
  // and the numbering starts at -2.
  EXPECT_EQ(names, (std::vector<std::string>{stem + ".json", stem + "-2.json", stem + "-3.json"}));
  // The file is moved, not copied, which leaves the place free for new books.
  EXPECT_FALSE(fs::exists(dir.path / "books.json"));
}

}  // namespace
}  // namespace tw
