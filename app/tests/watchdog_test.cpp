/*
 * Runs the watchdog through hours of pretended time without waiting. FakeClock is installed for
 * the whole process through setClock and moves only when the watchdog sleeps; after each sleep it
 * calls a hook in which a test can ping or say goodbye. Everything happens on the test's own
 * thread, and the callback given to runWatchdog takes the place of ending the process. The limits
 * checked are 900 seconds without a ping and 180 after a goodbye.
 */
#include "watchdog.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "temp_dir.hpp"
#include "timefmt.hpp"

namespace tw {
namespace {

using namespace std::chrono;

// A clock that only moves when the watchdog sleeps; `during` lets a test act at chosen moments
// (a ping, a goodbye) as the page would.
class FakeClock final : public Clock {
 public:
  TimePoint start = system_clock::now();
  TimePoint t = start;
  std::function<void(seconds)> during;  // called with the elapsed time after each sleep
  TimePoint now() override { return t; }
  void sleepFor(milliseconds d) override {
    t += d;
    if (during) during(elapsed());
  }
  // Cut down to whole seconds, which lets the hooks compare with exact moments.
  seconds elapsed() const { return duration_cast<seconds>(t - start); }
};

class Watchdog : public testing::Test {
 protected:
  void SetUp() override {
    setClock(&clock_);
    // Silence is counted from the fake start, as if a ping had just come in.
    host_.lastPingAt = clock_.now();
  }
  // The clock belongs to the fixture, so it must be uninstalled before it is destroyed.
  void TearDown() override { setClock(nullptr); }

  // Runs the watchdog to its exit and returns when that was, in seconds since the start.
  seconds exitTime() {
    // Stays at -1 if the callback is never called, which fails each lower bound below.
    seconds when{-1};
    runWatchdog(host_, [&] { when = clock_.elapsed(); });
    return when;
  }
  void ping() {
    std::lock_guard lock(host_.stateLock);
    host_.lastPingAt = clock_.now();
    // A ping also withdraws a goodbye, as when the page is reloaded.
    host_.byeAt.reset();
  }
  void bye() {
    std::lock_guard lock(host_.stateLock);
    host_.byeAt = clock_.now();
  }

  FakeClock clock_;
  Host host_;
};

TEST(IdleExpired, Rules) {
  TimePoint t0 = system_clock::now();
  // Both limits are exclusive: exactly 900 or 180 seconds is still alive, one more is not.
  EXPECT_FALSE(idleExpired(t0 + 900s, t0, std::nullopt));
  EXPECT_TRUE(idleExpired(t0 + 901s, t0, std::nullopt));
  EXPECT_FALSE(idleExpired(t0 + 180s, t0, t0));
  EXPECT_TRUE(idleExpired(t0 + 181s, t0, t0));
  EXPECT_FALSE(idleExpired(t0 + 901s, t0 + 900s, std::nullopt));
}

TEST_F(Watchdog, NoPingEver_ExitsBetween900And930Seconds) {
  seconds t = exitTime();
  EXPECT_GT(t, 900s);
  // Leaves room for checks 30 seconds apart: the one at 900 does not yet count as idle, the one at
  // 930 does.
  EXPECT_LE(t, 930s);
}

TEST_F(Watchdog, PingsKeepItAlive) {
  clock_.during = [&](seconds s) {
    if (s <= 3600s && s % 60s == 0s) ping();
  };
  seconds t = exitTime();
  EXPECT_GT(t, 3600s + 900s);
  EXPECT_LE(t, 3600s + 930s);
}

TEST_F(Watchdog, Goodbye_ExitsBetween180And210SecondsLater) {
  clock_.during = [&](seconds s) {
    // Takes effect only if a sleep ends at exactly 120 seconds, as it does with 30-second steps.
    if (s == 120s) bye();
  };
  seconds t = exitTime();
  EXPECT_GT(t, 120s + 180s);
  EXPECT_LE(t, 120s + 210s);
}

TEST_F(Watchdog, PingAfterGoodbyeCancelsIt) {
  clock_.during = [&](seconds s) {
    if (s == 60s) bye();
    if (s == 210s) ping();  // a reload within the three minutes
  };
  seconds t = exitTime();
  // Had the goodbye at 60 still counted, the end would have come soon after 240 seconds; instead
  // the full 900 start again at 210.
  EXPECT_GT(t, 210s + 900s);
}

TEST_F(Watchdog, LogsItsExit) {
  TempDir dir;
  host_.log.open(dir.path / "tillwright.log");
  exitTime();
  auto tail = logTail(dir.path / "tillwright.log", 1);
  ASSERT_TRUE(tail);
  EXPECT_TRUE(tail->back().ends_with(" window closed; exiting")) << tail->back();
}

TEST_F(Watchdog, MakesALastFolderBackupBeforeItEnds) {
  TempDir dir;
  host_.dataDir = dir.path / "data";
  host_.booksPath = host_.dataDir / "books.json";
  writeText(host_.booksPath, R"({"last":"work of the day"})");
  host_.settings.backupFolder = (dir.path / "usb").string();
  std::string copied;
  runWatchdog(host_, [&] {
    // Read inside the exit callback, so the copy must be complete before the process would end.
    copied = readText(dir.path / "usb" / "Tillwright Backups" / ("Tillwright-" + localDate(clock_.now()) + ".json"));
  });
  EXPECT_EQ(copied, R"({"last":"work of the day"})");
}

}  // namespace
}  // namespace tw
