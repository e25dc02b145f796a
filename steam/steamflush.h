#pragma once
// The wait after a game that lets queued achievements and scores reach the
// service before the process ends (the body of the launcher's FlushSteam,
// without the final SteamAPI_Shutdown).
//
// Passes of: AchievementsStep, then SteamAPI_RunCallbacks about once per
// millisecond until the pass has lasted pass_us; after each pass it stops
// when the achievements object has no pending work and the leaderboards
// object (or its absence) is not busy, or when limit_us has passed since the
// start. Then closing_passes passes of one SteamAPI_RunCallbacks and a wait
// of pass_us. Time comes from zTimeNowMicroseconds (monotonic, injectable);
// waiting sleeps, it never spins.

#include <cstdint>

// Sleeps for microseconds; tests install one that advances a zManualTime.
using SteamSleepFn = void (*)(int64_t microseconds, void* user);

struct SteamFlushOptions {
  int64_t limit_us = 15'000'000;  // 15 s
  int64_t pass_us = 16'667;       // 1/60 s
  int closing_passes = 60;
  SteamSleepFn sleep = nullptr;   // null: std::this_thread::sleep_for
  void* sleep_user = nullptr;
};

// True when the pending work ended before the limit.
bool SteamFlushPendingStats(const SteamFlushOptions& options = SteamFlushOptions());
