/*
 * Lets queued achievement stores and leaderboard requests finish before exit. Each timed pass runs
 * AchievementsStep and then polls SteamAPI_RunCallbacks. The passes end once Pending reports
 * nothing left or limit_us has passed, and closing passes follow so that late answers are still
 * delivered.
 */
#include "steam/steamflush.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "framework/data_structure/zlog.h"
#include "framework/system/ztime.h"
#include "steam/steam_api.h"
#include "steam/steamachievements.h"
#include "steam/steamleaderboards.h"
#include "steam/steamobjects.h"

namespace {

// Poll interval: with a pass of 16 667 us, callbacks run about 17 times per pass.
constexpr int64_t kPollUs = 1000;

// Uses the injected sleeper when one is set, so tests advance time without real waiting.
void Sleep(const SteamFlushOptions& options, int64_t us) {
  if (us <= 0) return;
  if (options.sleep)
    options.sleep(us, options.sleep_user);
  else
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

bool Pending() {
  SteamAchievements* achievements = SteamProcessAchievements();
  SteamLeaderboards* boards = SteamProcessLeaderboards();
  if (achievements && achievements->HasPendingWork()) return true;
  return boards && boards->IsBusy();
}

}  // namespace

bool SteamFlushPendingStats(const SteamFlushOptions& options) {
  const int64_t start = zTimeNowMicroseconds();
  bool finished = false;
  for (;;) {
    const int64_t pass_start = zTimeNowMicroseconds();
    if (SteamAchievements* achievements = SteamProcessAchievements()) achievements->AchievementsStep();
    for (;;) {
      SteamAPI_RunCallbacks();
      int64_t left = options.pass_us - (zTimeNowMicroseconds() - pass_start);
      if (left <= 0) break;
      Sleep(options, std::min(left, kPollUs));
    }
    // Checked only after a pass, so at least one full pass runs even when nothing is pending.
    if (!Pending()) {
      finished = true;
      break;
    }
    if (zTimeNowMicroseconds() - start >= options.limit_us) break;
  }
  if (!finished)
    ZLOG_WARNING("SteamFlushPendingStats") << "Statistics still pending after "
                                           << static_cast<int64_t>(options.limit_us / 1000) << " ms.\n";
  for (int i = 0; i < options.closing_passes; ++i) {
    SteamAPI_RunCallbacks();
    Sleep(options, options.pass_us);
  }
  return finished;
}
