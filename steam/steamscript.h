#pragma once
// Native logic of the Steam functions of the System-and-Steam script family.
// The binding layer registers each one under the name it carries here
// (argument masks: SteamSendScore ".if", SteamSendAchievement ".s",
// SteamStatsGetScore / SteamStatsGetRank ".i", the others "."), converting
// the script values to these C++ arguments and the results back.
//
// They work on the process-wide objects (steamobjects.h). Without Steam,
// without a logged-on user or without the objects, requests are skipped and
// the answers are false or "-". Board indices outside 0-4 answer "-" (or do
// nothing) and touch nothing.

#include "framework/data_structure/zstring.h"

namespace SteamScript {

// Uploads score (truncated toward zero, clamped to the int range; NaN is
// ignored) to board index when Steam runs, the leaderboards object exists,
// the score is above 0 and the index is 0-4.
void SteamSendScore(int index, double score);
// True when no upload is under way (upload state 0 or 3, or no leaderboards object).
bool SteamSendScoreFinished();
// Opens the overlay's "Stats" page.
void SteamShowStats();
// Queues the achievement (null is ignored).
void SteamSendAchievement(const char* api_name);
// Statistics received and the own-entry downloads complete (both objects needed).
bool SteamStatsReceived();
// Leaderboards object present; when Steam runs, the five look-ups are done;
// downloads complete; achievements object present without pending work.
bool SteamCanSendScores();
// Own score / own global rank of board index, digits grouped ("1 234 567");
// "-" when unknown (object missing, downloads incomplete, score <= 0 or rank < 1).
zString SteamStatsGetScore(int index);
zString SteamStatsGetRank(int index);
// "%d / %d": achieved and table count; "-" without the achievements object.
zString SteamStatsGetAchievementsCountString();
// "%d": achieved count x 100; "-" without the achievements object.
zString SteamStatsGetAchievementsScoreString();
// Steam runs and the user is logged on.
bool SteamCanAccessOnlineStats();

}  // namespace SteamScript
