/*
 * Converts between points in time and text. Writing goes through localOf, which finds the local
 * calendar fields and the offset from UTC, and then format. Reading uses digits and expect, which
 * move one shared position through the text only when they match, and turns the fields back into
 * UTC. An unset Time and the first instant of year 1 stand for each other in both directions.
 */
#include "timefmt.hpp"

#include <cstdio>
#include <ctime>

namespace tw {
namespace {

using namespace std::chrono;

struct Local {
  std::tm tm{};
  long offset = 0;  // seconds east of UTC
};

Local localOf(std::time_t t) {
  Local l;
#ifdef _WIN32
  localtime_s(&l.tm, &t);
  std::tm copy = l.tm;
  // Reading the local fields as if they were UTC and subtracting the true time leaves the offset:
  // 09:15 local for 14:15 UTC gives -18000. The copy keeps _mkgmtime from altering l.tm.
  l.offset = static_cast<long>(_mkgmtime(&copy) - t);
#else
  localtime_r(&t, &l.tm);
  l.offset = l.tm.tm_gmtoff;
#endif
  return l;
}

Local localOf(TimePoint t) {
  // Rounding down matters before 1970: half a second before the epoch belongs to second -1, not 0,
  // which matches the fraction rfc3339 computes.
  return localOf(system_clock::to_time_t(floor<seconds>(t)));
}

std::string format(const char* fmt, const std::tm& tm) {
  char buf[64];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

// Reads exactly n digits at text[pos], advancing pos; -1 when they are not there.
int digits(std::string_view text, size_t& pos, int n) {
  if (pos + n > text.size()) return -1;
  int v = 0;
  for (int i = 0; i < n; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  pos += n;
  return v;
}

bool expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

const sys_seconds kZeroTime = sys_days{year{1} / January / 1};

}  // namespace

std::string rfc3339(const Time& t) {
  if (!t) return "0001-01-01T00:00:00Z";
  auto secs = floor<seconds>(*t);
  long long nanos = duration_cast<nanoseconds>(*t - secs).count();
  Local l = localOf(*t);
  std::string out = format("%Y-%m-%dT%H:%M:%S", l.tm);
  if (nanos > 0) {
    char frac[32];
    // 123456700 nanoseconds print as ".123456700" and are trimmed to ".1234567". As nanos is above
    // zero, the trimming stops at a nonzero digit.
    std::snprintf(frac, sizeof frac, ".%09lld", nanos);
    std::string f = frac;
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  if (l.offset == 0) return out + "Z";
  char off[32];
  // The sign is taken off first because division truncates toward zero: -12600 gives 12600, then 3
  // hours and 30 minutes, written "-03:30".
  long a = l.offset < 0 ? -l.offset : l.offset;
  std::snprintf(off, sizeof off, "%c%02ld:%02ld", l.offset < 0 ? '-' : '+', a / 3600, a / 60 % 60);
  return out + off;
}

std::optional<Time> parseRfc3339(std::string_view s) {
  size_t p = 0;
  int y = digits(s, p, 4);
  // Each field is read only if everything before it was right; otherwise it becomes -1, and the
  // failure carries down to the check on se.
  bool ok = y >= 0 && expect(s, p, '-');
  int mo = ok ? digits(s, p, 2) : -1;
  ok = mo >= 1 && mo <= 12 && expect(s, p, '-');
  int d = ok ? digits(s, p, 2) : -1;
  ok = d >= 1 && (expect(s, p, 'T') || expect(s, p, 't'));
  int h = ok ? digits(s, p, 2) : -1;
  ok = h >= 0 && h < 24 && expect(s, p, ':');
  int mi = ok ? digits(s, p, 2) : -1;
  ok = mi >= 0 && mi < 60 && expect(s, p, ':');
  int se = ok ? digits(s, p, 2) : -1;
  // A second of 60, as in a leap second, is accepted and counts as second 0 of the next minute.
  if (se < 0 || se > 60) return std::nullopt;
  year_month_day date{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
  // Catches days the month does not have, such as 30 February.
  if (!date.ok()) return std::nullopt;

  long long nanos = 0;
  if (expect(s, p, '.')) {
    int n = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
      if (n < 9) nanos = nanos * 10 + (s[p] - '0');
      ++n, ++p;
    }
    if (n == 0) return std::nullopt;
    // Scales a short fraction to nanoseconds: ".5" is read as 5 and multiplied by ten eight times,
    // giving 500000000. Digits after the ninth were counted but dropped.
    for (; n < 9; ++n) nanos *= 10;
  }
  long offset = 0;
  if (!(expect(s, p, 'Z') || expect(s, p, 'z'))) {
    if (p >= s.size() || (s[p] != '+' && s[p] != '-')) return std::nullopt;
    int sign = s[p++] == '-' ? -1 : 1;
    int oh = digits(s, p, 2);
    int om = expect(s, p, ':') ? digits(s, p, 2) : -1;
    if (oh < 0 || om < 0) return std::nullopt;
    offset = sign * (oh * 3600L + om * 60L);
  }
  if (p != s.size()) return std::nullopt;

  // Local time is UTC plus the offset, so the offset is subtracted: 09:15 at -05:00 becomes 14:15
  // UTC.
  sys_seconds utc = sys_days{date} + hours{h} + minutes{mi} + seconds{se} - seconds{offset};
  if (utc == kZeroTime && nanos == 0) return Time{};
  return Time{time_point_cast<system_clock::duration>(utc + nanoseconds{nanos})};
}

std::string localDate(TimePoint t) { return format("%Y-%m-%d", localOf(t).tm); }
std::string logStamp(TimePoint t) { return format("%Y/%m/%d %H:%M:%S", localOf(t).tm); }
std::string localClock(TimePoint t) { return format("%H%M%S", localOf(t).tm); }

}  // namespace tw
