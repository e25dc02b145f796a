/*
 * Defines the shared statistics schema: the achievement table in a fixed index order, the
 * leaderboard names by index, and a formatter that groups decimal digits by three. Callers address
 * achievements and boards by position, so reordering or inserting entries moves every later index.
 * The digit formatter is what the script functions use to show scores and ranks.
 */
#include "steam/steamschema.h"

// Order is part of the contract. The bridge tests expect index 1 to be ACH_NORMAL_X4, 26
// ACH_COOP_X8, 35 ACH_VERSUS_2P and 36 ACH_VERSUS_3P, so new entries belong at the end, with
// kSteamAchievementCount raised to match. More initialisers than the count fails to compile, and
// fewer leaves zero-filled trailing entries with null names.
const SteamAchievementInfo kSteamAchievementInfo[kSteamAchievementCount] = {
    {"ACH_NORMAL_X2", "Normal x2", "Reach a x2 multiplier in Normal mode."},
    {"ACH_NORMAL_X4", "Normal x4", "Reach a x4 multiplier in Normal mode."},
    {"ACH_NORMAL_X6", "Normal x6", "Reach a x6 multiplier in Normal mode."},
    {"ACH_NORMAL_X8", "Normal x8", "Reach a x8 multiplier in Normal mode."},
    {"ACH_NORMAL_X10", "Normal x10", "Reach a x10 multiplier in Normal mode."},
    {"ACH_NORMAL_PTS_5000", "Normal 5 000 points", "Score 5 000 points in Normal mode."},
    {"ACH_NORMAL_PTS_10000", "Normal 10 000 points", "Score 10 000 points in Normal mode."},
    {"ACH_NORMAL_PTS_15000", "Normal 15 000 points", "Score 15 000 points in Normal mode."},
    {"ACH_NORMAL_PTS_20000", "Normal 20 000 points", "Score 20 000 points in Normal mode."},
    {"ACH_NORMAL_PTS_30000", "Normal 30 000 points", "Score 30 000 points in Normal mode."},
    {"ACH_NORMAL_LVL_10", "Normal level 10", "Reach level 10 in Normal mode."},
    {"ACH_NORMAL_LVL_20", "Normal level 20", "Reach level 20 in Normal mode."},
    {"ACH_NORMAL_LVL_30", "Normal level 30", "Reach level 30 in Normal mode."},
    {"ACH_NORMAL_LVL_40", "Normal level 40", "Reach level 40 in Normal mode."},
    {"ACH_NORMAL_LVL_60", "Normal level 60", "Reach level 60 in Normal mode."},
    {"ACH_NORMAL_LVL_80", "Normal level 80", "Reach level 80 in Normal mode."},
    {"ACH_NORMAL_LVL_100", "Normal level 100", "Reach level 100 in Normal mode."},
    {"ACH_TIME_ATTACK_PTS_3000", "Time Attack 3 000 points", "Score 3 000 points in Time Attack."},
    {"ACH_TIME_ATTACK_PTS_6000", "Time Attack 6 000 points", "Score 6 000 points in Time Attack."},
    {"ACH_TIME_ATTACK_LVL_10", "Time Attack level 10", "Reach level 10 in Time Attack."},
    {"ACH_TIME_ATTACK_LVL_15", "Time Attack level 15", "Reach level 15 in Time Attack."},
    {"ACH_BLOCK_ATTACK_PTS_3000", "Block Attack 3 000 points", "Score 3 000 points in Block Attack."},
    {"ACH_BLOCK_ATTACK_PTS_6000", "Block Attack 6 000 points", "Score 6 000 points in Block Attack."},
    {"ACH_COOP_X2", "Cooperative x2", "Reach a x2 multiplier in Cooperative mode."},
    {"ACH_COOP_X4", "Cooperative x4", "Reach a x4 multiplier in Cooperative mode."},
    {"ACH_COOP_X6", "Cooperative x6", "Reach a x6 multiplier in Cooperative mode."},
    {"ACH_COOP_X8", "Cooperative x8", "Reach a x8 multiplier in Cooperative mode."},
    {"ACH_COOP_X10", "Cooperative x10", "Reach a x10 multiplier in Cooperative mode."},
    {"ACH_COOP_PTS_5000", "Cooperative 5 000 points", "Score 5 000 points in Cooperative mode."},
    {"ACH_COOP_PTS_10000", "Cooperative 10 000 points", "Score 10 000 points in Cooperative mode."},
    {"ACH_COOP_PTS_15000", "Cooperative 15 000 points", "Score 15 000 points in Cooperative mode."},
    {"ACH_COOP_LVL_10", "Cooperative level 10", "Reach level 10 in Cooperative mode."},
    {"ACH_COOP_LVL_20", "Cooperative level 20", "Reach level 20 in Cooperative mode."},
    {"ACH_COOP_LVL_30", "Cooperative level 30", "Reach level 30 in Cooperative mode."},
    {"ACH_COOP_LVL_40", "Cooperative level 40", "Reach level 40 in Cooperative mode."},
    {"ACH_VERSUS_2P", "Versus, 2 players", "Play a Versus game with 2 players."},
    {"ACH_VERSUS_3P", "Versus, 3 players", "Play a Versus game with 3 players."},
    {"ACH_VERSUS_4P", "Versus, 4 players", "Play a Versus game with 4 players."},
    {"ACH_TEAMPLAY_3P", "Teamplay, 3 players", "Play a Teamplay game with 3 players."},
    {"ACH_TEAMPLAY_4P", "Teamplay, 4 players", "Play a Teamplay game with 4 players."},
};

// Positions 0-4 are the board indices the script functions accept, and position 4 is
// kSteamTotalLeaderboard.
const char* const kSteamLeaderboardNames[kSteamLeaderboardCount] = {
    "1 - Normal", "2 - Time Attack", "3 - Block Attack", "4 - Cooperative Mode", "5 - TOTAL",
};

// Converts the magnitude with std::to_string, then copies it digit by digit, putting a blank
// before any digit that has a multiple of three digits from there to the end.
std::string SteamGroupDigits(int64_t value) {
  // Work on the magnitude as unsigned so that INT64_MIN is safe.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  std::string out;
  // The sign goes in before any group, so -1234 gives "-1 234" and never "- 1 234".
  if (value < 0) out += '-';
  size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // Example with 1234567 (n = 7): at i = 1, 6 digits remain and a blank is added; at i = 4, 3
    // remain and another is added. The result is "1 234 567". The i > 0 test keeps 123456 from
    // starting with a blank.
    if (i > 0 && (n - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out;
}
