/*
 * Holds the process-wide achievement and leaderboard objects in two file-local pointers: the
 * setter replaces both at once, and each getter returns its own pointer, null until set.
 */
#include "launcher/steam/steamobjects.h"

namespace {
SteamAchievements* g_achievements = nullptr;
SteamLeaderboards* g_leaderboards = nullptr;
}  // namespace

void SteamSetProcessObjects(SteamAchievements* achievements, SteamLeaderboards* leaderboards) {
  g_achievements = achievements;
  g_leaderboards = leaderboards;
}

SteamAchievements* SteamProcessAchievements() { return g_achievements; }
SteamLeaderboards* SteamProcessLeaderboards() { return g_leaderboards; }
