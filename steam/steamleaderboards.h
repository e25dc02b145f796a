#pragma once
// SteamLeaderboards: the game's five leaderboards, the player's own entry in
// each, and score uploads.
//
// FindLeaderboards looks the boards up by name one after another; when the
// fifth answer is in, the player's own entries are downloaded (one board
// after another, around the user, range 0-0). UploadScore sends a score with
// "keep the best"; each accepted mode score (boards 0-3) is followed by an
// upload of the total board: own scores of boards 0-3 + 100 per achieved
// achievement. Failures go to the log only. A failed download or upload never
// stalls the chain: the downloads still complete and the upload state still
// finishes, so IsBusy ends.

#include <cstdint>

#include "steam/steam_api.h"
#include "steam/steamschema.h"

class SteamLeaderboards {
 public:
  static constexpr int kCount = kSteamLeaderboardCount;

  enum UploadStateValue : int {
    kUploadIdle = 0,
    kUploadingScore = 1,
    kUploadingTotal = 2,
    kUploadFinished = 3,
  };

  SteamLeaderboards();
  ~SteamLeaderboards();
  SteamLeaderboards(const SteamLeaderboards&) = delete;
  SteamLeaderboards& operator=(const SteamLeaderboards&) = delete;

  // Starts the look-up chain (when Steam runs).
  void FindLeaderboards();
  // Advances the download pass (see the .cpp); false when the user is not
  // logged on at the start of a pass.
  bool DownloadOwnEntries();
  // Sends a score to board index (0-4). False unless Steam runs, the user is
  // logged on, the five look-ups are done, the board was found, no mode
  // upload is under way (state 1) and Steam accepted the request.
  bool UploadScore(int index, int score);
  // Uploads the total board when the total is above 0.
  void UploadTotal();
  // Own scores of boards 0-3 + 100 x achieved count, clamped to int range.
  int Total() const;
  // True while look-ups, downloads or an upload run (false without Steam or user).
  bool IsBusy() const;

  int UploadState() const { return upload_state_; }
  bool DownloadsComplete() const { return downloads_complete_; }
  int FindsDone() const { return finds_done_; }
  int DownloadIndex() const { return download_index_; }
  // Out of range: false / a zero entry.
  bool Found(int index) const;
  LeaderboardEntry_t OwnEntry(int index) const;
  static const char* Name(int index);  // null out of range

 private:
  void Find(int index);
  void OnFindResult(LeaderboardFindResult_t* result, bool io_failure);
  void OnScoresDownloaded(LeaderboardScoresDownloaded_t* result, bool io_failure);
  void OnScoreUploaded(LeaderboardScoreUploaded_t* result, bool io_failure);
  static bool SteamReady();

  CCallResult<SteamLeaderboards, LeaderboardFindResult_t> find_result_;
  CCallResult<SteamLeaderboards, LeaderboardScoreUploaded_t> upload_result_;
  CCallResult<SteamLeaderboards, LeaderboardScoresDownloaded_t> download_result_;
  int upload_state_ = kUploadIdle;
  LeaderboardEntry_t own_[kCount] = {};
  bool found_[kCount] = {};
  SteamLeaderboard_t handles_[kCount] = {};
  bool downloads_complete_ = false;
  int finds_done_ = 0;
  int download_index_ = -1;
};
