/*
 * Holds the process-wide achievements and leaderboards pointers that the getters return.
 * SteamCreateProcessObjects builds an owned pair, calls FindLeaderboards, and installs the pair.
 * SteamDeleteProcessObjects frees that owned pair.
 */
#include "steam/steamobjects.h"

#include <vector>

#include "steam/steamachievements.h"
#include "steam/steamleaderboards.h"

namespace {
SteamAchievements* g_achievements = nullptr;
SteamLeaderboards* g_leaderboards = nullptr;
// Owned objects made by SteamCreateProcessObjects.
SteamAchievements* g_owned_achievements = nullptr;
SteamLeaderboards* g_owned_leaderboards = nullptr;
}  // namespace

void SteamSetProcessObjects(SteamAchievements* achievements, SteamLeaderboards* leaderboards) {
  g_achievements = achievements;
  g_leaderboards = leaderboards;
}

SteamAchievements* SteamProcessAchievements() { return g_achievements; }
SteamLeaderboards* SteamProcessLeaderboards() { return g_leaderboards; }

void SteamCreateProcessObjects() {
  // Any owned object still alive makes a repeated call do nothing, so the pair is built at most
  // once until deleted.
  if (g_owned_achievements || g_owned_leaderboards) return;
  g_owned_leaderboards = new SteamLeaderboards();
  g_owned_leaderboards->FindLeaderboards();
  std::vector<SteamAchievement> table = SteamBrisquelAchievements();
  g_owned_achievements = new SteamAchievements(table.data(), static_cast<int>(table.size()));
  SteamSetProcessObjects(g_owned_achievements, g_owned_leaderboards);
}

void SteamDeleteProcessObjects() {
  // Pointers installed by a caller through SteamSetProcessObjects stay in place; only the owned
  // pair is cleared and deleted.
  if (g_achievements == g_owned_achievements && g_leaderboards == g_owned_leaderboards)
    SteamSetProcessObjects(nullptr, nullptr);
  delete g_owned_leaderboards;
  g_owned_leaderboards = nullptr;
  delete g_owned_achievements;
  g_owned_achievements = nullptr;
}
