/*
 * Checks the conversion between time points and text: RFC 3339 with the local offset, its parser,
 * and the local forms used in logs and file names. The results depend on the process's time zone,
 * so those tests use the InZone fixture and call zone() before they format anything. Inputs are
 * built in UTC, which makes each expected text the input shifted by the zone's offset.
 */
#include "timefmt.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tw {
namespace {

using namespace std::chrono;

// Runs the test body in a fixed time zone, then restores the one the process had.
class InZone : public testing::Test {
 protected:
  void zone(const char* tz) {
    setenv("TZ", tz, 1);
    // The C library takes up a changed TZ for certain only after this call.
    tzset();
  }
  void SetUp() override {
    const char* old = std::getenv("TZ");
    // Copied, because a later setenv may invalidate the pointer from getenv.
    saved_ = old ? old : "";
    // Kept apart from the text, since an empty TZ and an unset one can mean different zones.
    hadZone_ = old != nullptr;
  }
  void TearDown() override {
    if (hadZone_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  std::string saved_;
  bool hadZone_ = false;
};

// The cast drops whatever is finer than the system clock's tick.
TimePoint utc(int y, unsigned m, unsigned d, int h, int mi, int s, long long nanos = 0) {
  auto t = sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{mi} + seconds{s} + nanoseconds{nanos};
  return time_point_cast<system_clock::duration>(t);
}

TEST_F(InZone, FormatsLocalTimeWithOffsetAndTrimmedFraction) {
  zone("EST5EDT");
  struct {
    TimePoint t;
    const char* want;
  } cases[] = {
      {utc(2025, 3, 4, 14, 15, 2, 123456700), "2025-03-04T09:15:02.1234567-05:00"},
      {utc(2025, 3, 4, 14, 15, 2, 500000000), "2025-03-04T09:15:02.5-05:00"},
      {utc(2025, 3, 4, 14, 15, 2, 1), "2025-03-04T09:15:02.000000001-05:00"},
      {utc(2025, 3, 4, 14, 15, 2), "2025-03-04T09:15:02-05:00"},
      {utc(2025, 7, 4, 14, 0, 0), "2025-07-04T10:00:00-04:00"},
  };
  // The fraction loses its trailing zeros and vanishes when it is zero. In July daylight time
  // applies, so 14:00 UTC becomes 10:00 with offset -04:00.
  for (auto& c : cases) EXPECT_EQ(rfc3339(c.t), c.want);
}

TEST_F(InZone, ZeroOffsetWritesZ) {
  zone("UTC0");
  EXPECT_EQ(rfc3339(utc(2025, 1, 2, 3, 4, 5, 60000000)), "2025-01-02T03:04:05.06Z");
}

TEST_F(InZone, HalfHourOffset) {
  // POSIX zone texts count westward, so -5:30 means ahead of UTC and is written as +05:30.
  zone("IST-5:30");
  EXPECT_EQ(rfc3339(utc(2025, 1, 2, 0, 0, 0)), "2025-01-02T05:30:00+05:30");
}

TEST(Rfc3339, UnsetTimeIsTheZeroTime) { EXPECT_EQ(rfc3339(Time{}), "0001-01-01T00:00:00Z"); }

TEST(Rfc3339, ParsesWhatItWritesAndTheZeroTime) {
  TimePoint t = utc(2025, 3, 4, 14, 15, 2, 123456700);
  auto back = parseRfc3339(rfc3339(t));
  // Two levels: the outer value says the text was a time, the inner one whether that time is set.
  // The zero time parses well but comes back unset.
  ASSERT_TRUE(back && *back);
  EXPECT_EQ(**back, t);
  auto zero = parseRfc3339("0001-01-01T00:00:00Z");
  ASSERT_TRUE(zero);
  EXPECT_FALSE(*zero);
  auto offset = parseRfc3339("2025-03-04T09:15:02-05:00");
  ASSERT_TRUE(offset && *offset);
  EXPECT_EQ(**offset, utc(2025, 3, 4, 14, 15, 2));
}

TEST(Rfc3339, RefusesWhatIsNotATime) {
  // Among these are a time without an offset, a day February lacks, a point without digits and
  // text after a complete time.
  for (const char* bad : {"", "never", "2025-03-04", "2025-03-04T09:15:02", "2025-02-30T00:00:00Z",
                          "2025-03-04T25:00:00Z", "2025-03-04T09:15:02.Z", "2025-03-04T09:15:02Zjunk"})
    EXPECT_FALSE(parseRfc3339(bad)) << bad;
}

TEST_F(InZone, LocalTextsForLogAndFileNames) {
  zone("EST5EDT");
  TimePoint t = utc(2025, 1, 2, 3, 4, 5);  // 22:04:05 the day before, in New York
  EXPECT_EQ(localDate(t), "2025-01-01");
  EXPECT_EQ(logStamp(t), "2025/01/01 22:04:05");
  EXPECT_EQ(localClock(t), "220405");
}

}  // namespace
}  // namespace tw
