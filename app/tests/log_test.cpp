#include "log.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "temp_dir.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

TEST(LogRotation, AtTheLimitAppendsAboveItStartsAfresh) {
  struct {
    size_t size;
    bool rotated;
  } cases[] = {{524288, false}, {524289, true}};
  for (auto& c : cases) {
    TempDir dir;
    fs::path file = dir.path / "tillwright.log";
    writeText(file, std::string(c.size, 'x'));
    {
      Logger log;
      log.open(file);
      log.write("hello");
    }
    fs::path old = dir.path / "tillwright.old.log";
    EXPECT_EQ(fs::exists(old), c.rotated) << c.size;
    if (c.rotated) {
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
  EXPECT_EQ(fs::file_size(dir.path / "tillwright.old.log"), 600000u);
}

TEST(Logger, OneStampedLinePerEntry) {
  TempDir dir;
  Logger log;
  log.open(dir.path / "tillwright.log");
  log.write("first");
  log.write("second");
  std::string text = readText(dir.path / "tillwright.log");
  std::regex line(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} first\n\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} second\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(Logger, UnopenableFileDiscardsQuietly) {
  Logger log;
  log.open("/nonexistent/folder/tillwright.log");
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
  for (auto& c : cases) {
    TempDir dir;
    writeText(dir.path / "t.log", c.text);
    auto got = logTail(dir.path / "t.log", c.n);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.want) << '"' << c.text << '"';
  }
}

TEST(LogTail, UnreadableLogIsNone) { EXPECT_FALSE(logTail("/nonexistent/t.log", 15)); }

}  // namespace
}  // namespace tw
