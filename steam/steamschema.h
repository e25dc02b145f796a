#pragma once
// Brisquel's statistics schema: the 40 achievements (API names fixed by the
// game's Steam configuration; the English names and descriptions are our own
// texts) and the five leaderboards. Shared by the bridge and the local
// service, which serves this schema unless it is given another one.

#include <cstdint>
#include <string>

struct SteamAchievementInfo {
  const char* api_name;
  const char* name;         // English display name
  const char* description;  // English description (served as "desc")
};

constexpr int kSteamAchievementCount = 40;
extern const SteamAchievementInfo kSteamAchievementInfo[kSteamAchievementCount];

// Leaderboards by index: 0 "1 - Normal", 1 "2 - Time Attack", 2 "3 - Block
// Attack", 3 "4 - Cooperative Mode", 4 "5 - TOTAL".
constexpr int kSteamLeaderboardCount = 5;
constexpr int kSteamTotalLeaderboard = 4;
extern const char* const kSteamLeaderboardNames[kSteamLeaderboardCount];

// Decimal digits grouped by three from the right, groups separated by one
// blank: 1234567 -> "1 234 567", 999 -> "999", -1234 -> "-1 234".
std::string SteamGroupDigits(int64_t value);
