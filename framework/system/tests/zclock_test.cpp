/*
 * Tests the tick clock, the sleep, the timing meter, activity scopes and a few System script
 * functions. The clock and meter tests install a zManualTime, so elapsed time is set exactly
 * rather than measured. Ticks are microseconds divided by 100.
 */
#include "framework/system/zclock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "framework/data_structure/zlog.h"
#include "framework/system/zactivity.h"
#include "framework/system/zsystemscript.h"
#include "framework/system/ztime.h"
#include "framework/system/ztimingmeter.h"

namespace {

constexpr int64_t kMicrosecondsPerTick = 100;

TEST(zClock, TicksAreMicrosecondsOver100AndScriptsSeeThemWrap) {
  zManualTime time(0);
  struct Case {
    int64_t microseconds;
    int64_t ticks;
    int32_t script_ticks;
  };
  // 99 microseconds truncate to 0 ticks, and 2^31 ticks cut to 32 bits read as INT32_MIN. 2^32 + 5
  // ticks wrap to 5 for scripts, and the extra 42 microseconds are lost in the division.
  const Case cases[] = {
      {0, 0, 0},
      {99, 0, 0},
      {1'234'567, 12345, 12345},
      {(int64_t{1} << 31) * kMicrosecondsPerTick, int64_t{1} << 31, INT32_MIN},
      {((int64_t{1} << 32) + 5) * kMicrosecondsPerTick + 42, (int64_t{1} << 32) + 5, 5},
  };
  for (const Case& c : cases) {
    time.Set(c.microseconds);
    EXPECT_EQ(zClockNow(), c.ticks) << c.microseconds;
    EXPECT_EQ(zSystemGetClock(), c.script_ticks) << c.microseconds;
  }
  EXPECT_EQ(zSystemGetClockFrequency(), 10000);
}

TEST(zClock, SleepWaitsAtLeastTheTime) {
  const auto before = std::chrono::steady_clock::now();
  zClockSleep(5);
  zClockSleep(0);
  zClockSleep(-3);  // only yields
  // Only a lower bound is checked, since a sleep may overrun. The zero and negative calls add no
  // required time.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(5));
}

// The meter over an injected clock: one tick is 100 microseconds.
TEST(zTimingMeter, WindowsCloseAfterOneSecondWithRatesOverBusyTime) {
  zManualTime time(10000 * kMicrosecondsPerTick);
  auto at = [&](int64_t ticks) { time.Set(ticks * kMicrosecondsPerTick); };
  zTimingMeter meter;
  EXPECT_EQ(meter.EventsPerSecond(), -1.0f);
  EXPECT_EQ(meter.WindowStart(), 10000);

  // Three events of 2000 ticks; the window stays open until it passes 10000 ticks.
  at(10000); meter.Start(); at(12000);
  // Stop answers -1 while the window is open. LastMs is 2000 ticks at 0.1 ms each.
  EXPECT_EQ(meter.Stop(), -1.0f);
  EXPECT_FLOAT_EQ(meter.LastMs(), 200.0f);
  at(13000); meter.Start(); at(15000);
  EXPECT_EQ(meter.Stop(), -1.0f);
  at(18000); meter.Start(); at(20000);
  EXPECT_EQ(meter.Stop(), -1.0f);  // exactly 10000 ticks: still open
  EXPECT_EQ(meter.BusyTicks(), 6000u);
  // One tick later the window spans 10001 ticks and closes. By the expected rate, this Start(true)
  // span adds one busy tick but no event, giving 3 events over 6001 busy ticks scaled to per
  // second.
  at(20000); meter.Start(true); at(20001);
  EXPECT_FLOAT_EQ(meter.Stop(), 3 * 10000.0f / 6001);  // 3 events over 6001 busy ticks
  // Load is busy ticks over the window's 10001 ticks. The average is 6001 / 3 ticks at 0.1 ms per
  // tick.
  EXPECT_FLOAT_EQ(meter.LoadPercentage(), 6001 * 100.0f / 10001);
  EXPECT_FLOAT_EQ(meter.AverageMs(), 6001 / 3.0f * 0.1f);
  EXPECT_EQ(meter.PreviousAverageMs(), 0.0f);
  EXPECT_EQ(meter.BusyTicks(), 0u);
  EXPECT_EQ(meter.EventCount(), 0);
  EXPECT_EQ(meter.WindowStart(), 20001);

  // A window without events: average -1; added busy time counts.
  meter.AddBusy(500);
  at(30002); meter.Start(true); at(30003);
  EXPECT_EQ(meter.Stop(), 0.0f);
  EXPECT_EQ(meter.AverageMs(), -1.0f);
  EXPECT_FLOAT_EQ(meter.PreviousAverageMs(), 6001 / 3.0f * 0.1f);

  // A window with an event but no busy time: rate -1.
  at(40004); meter.Start();
  // 40004 is 10001 ticks after the close at 30003, so this Stop closes a window with one event and
  // no busy ticks.
  EXPECT_EQ(meter.Stop(), -1.0f);
  EXPECT_EQ(meter.AverageMs(), 0.0f);

  meter.Reset();
  EXPECT_EQ(meter.EventsPerSecond(), -1.0f);
  // 40004 is both the last close and the current manual time.
  EXPECT_EQ(meter.WindowStart(), 40004);
}

TEST(zActivity, NamesAndScopes) {
  const char* names[] = {"root",     "core",  "script",   "collision", "physic",
                         "renderer", "mixer", "scene 2d", "scene 3d"};
  for (int32_t i = 0; i < 9; ++i) EXPECT_STREQ(zActivityName(i), names[i]);
  EXPECT_STREQ(zActivityName(-1), "Invalid");
  EXPECT_STREQ(zActivityName(9), "Invalid");

  EXPECT_EQ(zGetActivity(), kActivityRoot);
  {
    zActivityScope outer(kActivityMixer);
    {
      zActivityScope inner(kActivityScene3D);
      EXPECT_EQ(zGetActivity(), kActivityScene3D);
    }
    EXPECT_EQ(zGetActivity(), kActivityMixer);
  }
  EXPECT_EQ(zGetActivity(), kActivityRoot);
}

TEST(zSystemScript, PlatformLocaleAndLoadThreadIsDone) {
  EXPECT_STREQ(zSystemGetPlatform(), "Win32");
  EXPECT_STREQ(zSystemGetLocale(), "EN");
  zLogCapture log;
  // The warning goes through the log, so the capture holds exactly one line, beginning with the
  // warning prefix and the function name.
  EXPECT_TRUE(zLoadThreadIsDone());
  ASSERT_EQ(log.Lines().size(), 1u);
  const std::string line = log.Lines()[0];
  EXPECT_EQ(line.rfind("[*] LoadThreadIsDone (", 0), 0u) << line;
  EXPECT_NE(line.find(") threaded binding is only available on the Windows platform.\n"),
            std::string::npos)
      << line;
}

}  // namespace
