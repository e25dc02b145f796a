// The wait for pending statistics after a game, on a manual clock.

#include "steam/steamflush.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "framework/system/ztime.h"
#include "steam/steam_api.h"
#include "steam/steamachievements.h"
#include "steam/steamleaderboards.h"
#include "steam/steamlocalservice.h"
#include "steam/steamobjects.h"

namespace {

// Tallies the sleeps that ManualSleep receives; clock points at the fixture's manual clock, so
// each sleep moves simulated time forward instead of blocking.
struct SleepLog {
  zManualTime* clock;
  int64_t slept = 0;
  int calls = 0;
};

// Sleep hook handed to SteamFlushPendingStats through Options: it advances the manual clock by the
// requested microseconds and adds to the totals, which lets a test compare time slept with time
// elapsed.
void ManualSleep(int64_t us, void* user) {
  auto* log = static_cast<SleepLog*>(user);
  log->clock->Advance(us);
  log->slept += us;
  ++log->calls;
}

class SteamFlush : public ::testing::Test {
 protected:
  // The service is built before SteamAPI_Init, and the process objects are fetched only after it;
  // with use_store off nothing is read from or written to disk, and delivery_delay sets how many
  // RunCallbacks passes an answer waits.
  void Start(int delivery_delay) {
    SteamLocalOptions o;
    o.use_store = false;
    o.delivery_delay = delivery_delay;
    service = std::make_unique<SteamLocalService>(o);
    ASSERT_TRUE(SteamAPI_Init());
    SteamCreateProcessObjects();
    boards = SteamProcessLeaderboards();
    achievements = SteamProcessAchievements();
    ASSERT_NE(boards, nullptr);
    ASSERT_NE(achievements, nullptr);
  }
  // Undoes Start in reverse: process objects first, then the API, and the service last because the
  // API runs on top of it.
  void TearDown() override {
    SteamDeleteProcessObjects();
    EXPECT_EQ(SteamProcessAchievements(), nullptr);
    SteamAPI_Shutdown();
    service.reset();
  }
  // Every sleep of the flush goes to ManualSleep with the fixture's log, so all waiting is
  // measured on the manual clock.
  SteamFlushOptions Options() {
    SteamFlushOptions o;
    o.sleep = ManualSleep;
    o.sleep_user = &sleeps;
    return o;
  }

  zManualTime clock;
  // sleeps holds the address of clock, which is declared before it.
  SleepLog sleeps{&clock};
  std::unique_ptr<SteamLocalService> service;
  SteamLeaderboards* boards = nullptr;
  SteamAchievements* achievements = nullptr;
};

TEST_F(SteamFlush, QueuedAchievementAndStartUpFinishWithinTheWait) {
  Start(1);
  achievements->QueueAchievement("ACH_NORMAL_X2");  // kept until the statistics arrive
  int64_t start = clock.Now();
  EXPECT_TRUE(SteamFlushPendingStats(Options()));
  EXPECT_TRUE(achievements->Achievement(0)->achieved);
  EXPECT_TRUE(service->Store().IsAchieved("ACH_NORMAL_X2"));
  EXPECT_TRUE(boards->DownloadsComplete());
  int64_t elapsed = clock.Now() - start;
  // A pass or two of 1/60 s, then the 60 closing passes: about one second.
  EXPECT_GE(elapsed, 61 * 16'667);
  // The upper bound, 63 × 16'667 = 1'050'021 µs, allows at most two passes before the closing
  // ones.
  EXPECT_LE(elapsed, 63 * 16'667);
}

TEST_F(SteamFlush, NothingPendingTakesTheClosingSecondOnly) {
  Start(1);
  // Fifty passes with a delay of 1 let every startup answer land before the flush begins.
  for (int i = 0; i < 50; ++i) SteamAPI_RunCallbacks();
  int64_t start = clock.Now();
  EXPECT_TRUE(SteamFlushPendingStats(Options()));
  // Exactly 61 × 16'667 = 1'016'687 µs: one pass that finds nothing pending, then the 60 closing
  // passes.
  EXPECT_EQ(clock.Now() - start, 61 * 16'667);
}

TEST_F(SteamFlush, GivesUpAfterFifteenSecondsAndSleepsMeanwhile) {
  Start(1'000'000'000);  // answers never arrive
  zLogCapture log;
  int64_t start = clock.Now();
  int calls_before = service->RunCallbacksCalls();
  EXPECT_FALSE(SteamFlushPendingStats(Options()));
  int64_t elapsed = clock.Now() - start;
  // The 15 s limit plus the closing passes gives at least 15'000'000 + 1'000'020 = 16'000'020 µs.
  EXPECT_GE(elapsed, 15'000'000 + 60 * 16'667);
  EXPECT_LE(elapsed, 15'000'000 + 62 * 16'667);
  EXPECT_EQ(sleeps.slept, elapsed);  // all of the time was spent asleep
  // One RunCallbacks per millisecond asleep (and one more per pass), never a spin.
  EXPECT_LE(service->RunCallbacksCalls() - calls_before, 15'000 + 2 * 900 + 60);
  // Giving up is logged under the "[*]" prefix.
  EXPECT_TRUE(log.Contains("[*] SteamFlushPendingStats"));
}

}  // namespace
