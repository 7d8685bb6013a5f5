/*
 * Exercises the log file from both ends: Logger appends stamped lines to it, and logTail reads the
 * last ones back. Rotation is decided when the log is opened, so those tests prepare a file of a
 * chosen size first and then open it. The rest pins down how oneLogLine turns arbitrary text into
 * a single harmless-looking line, the property that keeps one entry on one line. Each test that
 * writes a file works in its own TempDir.
 */
#include "log.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "temp_dir.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

TEST(LogRotation, AtTheLimitAppendsAboveItStartsAfresh) {
  struct {
    // The limit is 512 * 1024 = 524288 bytes. A file of exactly that size is still appended to;
    // one byte more moves it aside.
    size_t size;
    bool rotated;
  } cases[] = {{524288, false}, {524289, true}};
  for (auto& c : cases) {
    TempDir dir;
    fs::path file = dir.path / "tillwright.log";
    writeText(file, std::string(c.size, 'x'));
    {
      // The inner block ends the logger's life before the sizes are read.
      Logger log;
      log.open(file);
      log.write("hello");
    }
    fs::path old = dir.path / "tillwright.old.log";
    EXPECT_EQ(fs::exists(old), c.rotated) << c.size;
    if (c.rotated) {
      // The whole old content moves to the old log, so its size is unchanged. The new file holds
      // only the "hello" entry: 19 characters of stamp, a blank, 5 letters and a newline make 26
      // bytes, well below 100.
      EXPECT_EQ(fs::file_size(old), c.size);
      EXPECT_LT(fs::file_size(file), 100u);
    } else {
      EXPECT_GT(fs::file_size(file), c.size);
    }
  }
}

TEST(LogRotation, ReplacesAnOlderRotatedLog) {
  TempDir dir;
  writeText(dir.path / "tillwright.old.log", "older");
  writeText(dir.path / "tillwright.log", std::string(600000, 'y'));
  Logger log;
  log.open(dir.path / "tillwright.log");
  // Nothing has been written yet, so opening alone must rotate. The size also shows that the 5
  // bytes of "older" were replaced and not added to.
  EXPECT_EQ(fs::file_size(dir.path / "tillwright.old.log"), 600000u);
}

TEST(Logger, OneStampedLinePerEntry) {
  TempDir dir;
  Logger log;
  log.open(dir.path / "tillwright.log");
  log.write("first");
  log.write("second");
  // The logger is still open here, so an entry must have reached the file by the time write
  // returns.
  std::string text = readText(dir.path / "tillwright.log");
  std::regex line(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} first\n\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} second\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(Logger, EveryMessageIsMadeOneLine) {
  TempDir dir;
  Logger log;
  log.open(dir.path / "tillwright.log");
  // The newline would otherwise start a second line that looks like a genuine entry. It becomes
  // one blank; the carriage return and U+202E become one each, hence the two blanks before "entry"
  // in the pattern.
  log.write("backup to folder failed: mkdir /media/a\n2026/01/01 00:00:00 forged\r\u202Eentry");
  log.write(std::string(600, 'x'));  // the host's own messages are not shortened
  std::string text = readText(dir.path / "tillwright.log");
  std::regex lines(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} backup to folder failed: mkdir /media/a )"
                   R"(2026/01/01 00:00:00 forged  entry\n\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} x{600}\n)");
  EXPECT_TRUE(std::regex_match(text, lines)) << text;
}

TEST(Logger, UnopenableFileDiscardsQuietly) {
  Logger log;
  log.open("/nonexistent/folder/tillwright.log");
  // Passes if neither call throws or crashes; there is no file to look at.
  log.write("goes nowhere");
}

TEST(LogTail, Cases) {
  using Lines = std::vector<std::string>;
  struct {
    const char* text;
    size_t n;
    Lines want;
  } cases[] = {
      {"", 15, {""}},
      {"\n \n", 15, {""}},
      {"a\nb\nc\n", 15, {"a", "b", "c"}},
      {"a\nb\nc\n", 2, {"b", "c"}},
      {"  a\nb  \n\n", 5, {"a", "b"}},
      {"a\n\nb", 5, {"a", "", "b"}},
  };
  // White space is trimmed from both ends of the text before it is split, so trailing newlines do
  // not use up the n lines, while a blank line in the middle is kept. An empty or blank log gives
  // one empty line, not an empty list.
  for (auto& c : cases) {
    TempDir dir;
    writeText(dir.path / "t.log", c.text);
    auto got = logTail(dir.path / "t.log", c.n);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.want) << '"' << c.text << '"';
  }
}

TEST(OneLogLine, ControlCharactersAndSeparatorsBecomeBlanks) {
  struct {
    std::string text;
    // Counted in bytes of the input: "ab" and U+2028 make 5 bytes, so a limit of 4 gives "ab",
    // although "ab" and the replacing blank would have fitted. A character that crosses the limit
    // is dropped whole.
    size_t limit;
    std::string want;
  } cases[] = {
      {"plain café ✓", 500, "plain café ✓"},
      {"a\nb\rc\td", 500, "a b c d"},
      {std::string("nul\0esc\x1b[31mdel\x7f", 16), 500, "nul esc [31mdel "},
      {"c1\xC2\x85next\xC2\x9F" "end\xC2\xA0nbsp", 500, "c1 next end\xC2\xA0nbsp"},
      {"ls\xE2\x80\xA8ps\xE2\x80\xA9" "dash\xE2\x80\x94", 500, "ls ps dash\xE2\x80\x94"},
      {"2026/01/01 00:00:00 forged\u2028entry", 500, "2026/01/01 00:00:00 forged entry"},
      {"abcdef", 4, "abcd"},
      {"abc\xC3\xA9", 4, "abc"},              // é would be cut in half
      {"ab\xE2\x80\xA8", 4, "ab"},           // so would U+2028, leaving bytes that pass the check
      {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},  // a four-byte character that just fits
      {"\xC2", 500, "\xC2"},                  // a lone lead byte is no control character
      {"cut\xE2\x80", 500, "cut\xE2\x80"},       // nor is a sequence cut short
      // Zero-width characters, which hide text, and bidirectional controls, which reorder it.
      {"a\u200Bb\u200Cc\u200Dd\u200Ee\u200Ff", 500, "a b c d e f"},
      {"\u2060word\u2064joiner\uFEFF", 500, " word joiner "},
      {"x\u202Ay\u202Bz\u202C1\u202D2\u202E3", 500, "x y z 1 2 3"},
      {"\u2066a\u2067b\u2068c\u2069d\u061Ce", 500, " a b c d e"},
      {"invoice\u202Efdp.exe", 500, "invoice fdp.exe"},
      // Their neighbours, and text in other scripts, are left as they are.
      {"\u2010\u2027\u202F\u2065\u206A\u2070 \u061B\u061D", 500, "\u2010\u2027\u202F\u2065\u206A\u2070 \u061B\u061D"},
      {"Zoë Ångström — 東京 مرحبا 😀", 500, "Zoë Ångström — 東京 مرحبا 😀"},
  };
  for (auto& c : cases) EXPECT_EQ(oneLogLine(c.text, c.limit), c.want) << c.text;
}

// None is distinct from an empty log, which gives one empty line.
TEST(LogTail, UnreadableLogIsNone) { EXPECT_FALSE(logTail("/nonexistent/t.log", 15)); }

}  // namespace
}  // namespace tw
