/*
 * Implements the script-facing Steam calls by looking up the process-wide achievements and
 * leaderboards objects on every call. Each function therefore copes with either object being
 * absent and answers false or "-" instead of acting. Score and rank reads go through ShownEntry,
 * which reports a board's own entry only once the leaderboards object says its downloads
 * completed. The write calls either queue an achievement or start a score upload, and the
 * readiness queries let scripts wait until that work has drained.
 */
#include "steam/steamscript.h"

#include <climits>
#include <cmath>

#include "steam/steam_api.h"
#include "steam/steamachievements.h"
#include "steam/steamleaderboards.h"
#include "steam/steamobjects.h"
#include "steam/steamschema.h"

namespace SteamScript {

namespace {

bool ValidIndex(int index) { return index >= 0 && index < kSteamLeaderboardCount; }

// The own entry of board index when it may be shown, else null.
bool ShownEntry(int index, LeaderboardEntry_t& entry) {
  SteamLeaderboards* boards = SteamProcessLeaderboards();
  // The index and download checks come before OwnEntry is read, so a bad index never reaches it
  // and nothing is shown during start-up.
  if (!ValidIndex(index) || !boards || !boards->DownloadsComplete()) return false;
  entry = boards->OwnEntry(index);
  // A board the player has no entry on answers "-" through this test, because its score is 0 or
  // its rank is below 1.
  return entry.m_nScore > 0 && entry.m_nGlobalRank >= 1;
}

}  // namespace

void SteamSendScore(int index, double score) {
  SteamLeaderboards* boards = SteamProcessLeaderboards();
  if (!SteamAPI_IsSteamRunning() || !boards || !ValidIndex(index) || std::isnan(score)) return;
  double truncated = std::trunc(score);
  // Clamping comes before the cast because converting an out-of-range double to int is undefined.
  // For example, 1500.9 gives 1500, 1e12 gives INT_MAX, and 0.99 or -5 give 0 and are dropped by
  // the next line.
  int value = truncated >= static_cast<double>(INT_MAX) ? INT_MAX : truncated <= 0 ? 0 : static_cast<int>(truncated);
  if (value <= 0) return;
  boards->UploadScore(index, value);
}

bool SteamSendScoreFinished() {
  SteamLeaderboards* boards = SteamProcessLeaderboards();
  if (!boards) return true;
  int state = boards->UploadState();
  return state == SteamLeaderboards::kUploadIdle || state == SteamLeaderboards::kUploadFinished;
}

void SteamShowStats() {
  if (ISteamFriends* friends = SteamFriends()) friends->ActivateGameOverlay("Stats");
}

void SteamSendAchievement(const char* api_name) {
  SteamAchievements* achievements = SteamProcessAchievements();
  if (achievements && api_name) achievements->QueueAchievement(api_name);
}

bool SteamStatsReceived() {
  SteamAchievements* achievements = SteamProcessAchievements();
  SteamLeaderboards* boards = SteamProcessLeaderboards();
  return achievements && boards && achievements->StatsReceived() && boards->DownloadsComplete();
}

bool SteamCanSendScores() {
  SteamLeaderboards* boards = SteamProcessLeaderboards();
  SteamAchievements* achievements = SteamProcessAchievements();
  if (!boards) return false;
  // The look-up count is demanded only while Steam runs. Otherwise the download and pending-work
  // checks alone decide.
  if (SteamAPI_IsSteamRunning() && boards->FindsDone() < SteamLeaderboards::kCount) return false;
  if (!boards->DownloadsComplete()) return false;
  return achievements && !achievements->HasPendingWork();
}

zString SteamStatsGetScore(int index) {
  LeaderboardEntry_t entry;
  if (!ShownEntry(index, entry)) return zString("-");
  return zString(SteamGroupDigits(entry.m_nScore).c_str());
}

zString SteamStatsGetRank(int index) {
  LeaderboardEntry_t entry;
  if (!ShownEntry(index, entry)) return zString("-");
  return zString(SteamGroupDigits(entry.m_nGlobalRank).c_str());
}

zString SteamStatsGetAchievementsCountString() {
  SteamAchievements* achievements = SteamProcessAchievements();
  if (!achievements) return zString("-");
  return zString::Format("%d / %d", achievements->AchievedCount(), achievements->Count());
}

zString SteamStatsGetAchievementsScoreString() {
  SteamAchievements* achievements = SteamProcessAchievements();
  if (!achievements) return zString("-");
  // Counts 100 points per achievement, the same amount the total leaderboard adds per achievement:
  // 3 achieved gives "300".
  return zString::Format("%d", achievements->AchievedCount() * 100);
}

bool SteamCanAccessOnlineStats() {
  ISteamUser* user = SteamUser();
  return SteamAPI_IsSteamRunning() && user && user->BLoggedOn();
}

}  // namespace SteamScript
