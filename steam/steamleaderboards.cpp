/*
 * Drives the leaderboard requests as chains of call results. Find walks the board names, and each
 * OnFindResult records the handle and asks for the next board. After the last answer,
 * DownloadOwnEntries starts a pass that fetches the player's own entry board by board through
 * OnScoresDownloaded. finds_done_ counts answered look-ups, and download_index_ marks the board in
 * flight (-1 between passes). Uploads share upload_result_ and upload_state_; a finished mode
 * upload merges its score and rank into own_ and then uploads the total.
 */
#include "steam/steamleaderboards.h"

#include <climits>
#include <cstring>

#include "framework/data_structure/zlog.h"
#include "steam/steamachievements.h"
#include "steam/steamobjects.h"

SteamLeaderboards::SteamLeaderboards() = default;

SteamLeaderboards::~SteamLeaderboards() {
  // Cancelling detaches each call result, so an answer arriving after destruction is discarded by
  // the service.
  find_result_.Cancel();
  upload_result_.Cancel();
  download_result_.Cancel();
}

bool SteamLeaderboards::SteamReady() {
  ISteamUser* user = SteamUser();
  return SteamAPI_IsSteamRunning() && user && user->BLoggedOn();
}

const char* SteamLeaderboards::Name(int index) {
  if (index < 0 || index >= kCount) return nullptr;
  return kSteamLeaderboardNames[index];
}

bool SteamLeaderboards::Found(int index) const { return index >= 0 && index < kCount && found_[index]; }

LeaderboardEntry_t SteamLeaderboards::OwnEntry(int index) const {
  if (index < 0 || index >= kCount) return LeaderboardEntry_t();
  return own_[index];
}

void SteamLeaderboards::FindLeaderboards() {
  if (!SteamAPI_IsSteamRunning()) return;
  // Restarting resets only the counter; found_ and handles_ from an earlier chain stay.
  finds_done_ = 0;
  Find(0);
}

// Asks for board index. A request Steam refuses at once counts as answered
// (not found) so the chain goes on instead of waiting for ever.
void SteamLeaderboards::Find(int index) {
  while (index < kCount) {
    // Without a logged-on user the chain stops with finds_done_ below kCount, and UploadScore then
    // refuses every board.
    if (!SteamReady()) return;
    ISteamUserStats* stats = SteamUserStats();
    SteamAPICall_t call = stats ? stats->FindLeaderboard(kSteamLeaderboardNames[index]) : 0;
    if (call != k_uAPICallInvalid) {
      find_result_.Set(call, this, &SteamLeaderboards::OnFindResult);
      return;
    }
    ZLOG_WARNING("SteamLeaderboards::Find") << "One Leaderboard could not be found\n";
    index = ++finds_done_;
    // Once all kCount look-ups are counted, the download pass starts just as it does after the
    // last answer.
    if (finds_done_ > kCount - 1) {
      DownloadOwnEntries();
      return;
    }
  }
}

void SteamLeaderboards::OnFindResult(LeaderboardFindResult_t* result, bool io_failure) {
  if (!SteamAPI_IsSteamRunning()) return;
  if (io_failure || !result->m_bLeaderboardFound) {
    ZLOG_WARNING("SteamLeaderboards::OnFindResult") << "One Leaderboard could not be found\n";
  } else {
    ISteamUserStats* stats = SteamUserStats();
    // The answer carries only a handle, so the name is asked back from the service; an empty name
    // matches nothing and is logged.
    const char* name = stats ? stats->GetLeaderboardName(result->m_hSteamLeaderboard) : "";
    bool matched = false;
    for (int i = 0; i < kCount; ++i) {
      // Every matching index is marked, so duplicate names in the table share one handle.
      if (std::strcmp(name, kSteamLeaderboardNames[i]) == 0) {
        found_[i] = true;
        handles_[i] = result->m_hSteamLeaderboard;
        matched = true;
      }
    }
    if (!matched) ZLOG_WARNING("SteamLeaderboards::OnFindResult") << zString::Format("Unknown leaderboard => |%.127s|\n", name);
  }
  // Found or not, the answer counts, so the chain always moves to the next index.
  ++finds_done_;
  if (finds_done_ > kCount - 1)
    DownloadOwnEntries();
  else
    Find(finds_done_);
}

// One download pass, a chain through the download answers:
//  - at the start of a pass (index -1) the own entries are zeroed and the
//    index starts at 0; otherwise the index moves on, and after board 4 the
//    pass is complete;
//  - boards that were not found are skipped;
//  - the found board's own entry (around the user, 0 to 0) is requested.
// A request Steam refuses at once is skipped like a missing board.
bool SteamLeaderboards::DownloadOwnEntries() {
  for (;;) {
    // Start of a pass: own_ is cleared before the user check, so a pass that cannot start still
    // leaves zero entries.
    if (download_index_ == -1) {
      for (LeaderboardEntry_t& e : own_) e = LeaderboardEntry_t();
      if (!SteamReady()) return false;
      download_index_ = 0;
      downloads_complete_ = false;
    } else if (download_index_ >= kCount - 1) {
      downloads_complete_ = true;
      download_index_ = -1;
      return true;
    } else {
      ++download_index_;
    }
    // Missing boards are skipped by looping again, which advances the index.
    if (!found_[download_index_]) continue;
    ISteamUserStats* stats = SteamUserStats();
    SteamAPICall_t call =
        stats ? stats->DownloadLeaderboardEntries(handles_[download_index_], k_ELeaderboardDataRequestGlobalAroundUser, 0, 0)
              : 0;
    if (call == k_uAPICallInvalid) {
      ZLOG_WARNING("SteamLeaderboards::DownloadOwnEntries") << "Entries of " << kSteamLeaderboardNames[download_index_]
                                                            << " could not be requested.\n";
      continue;
    }
    download_result_.Set(call, this, &SteamLeaderboards::OnScoresDownloaded);
    return true;
  }
}

void SteamLeaderboards::OnScoresDownloaded(LeaderboardScoresDownloaded_t* result, bool io_failure) {
  // Ignores an answer that arrives outside a pass (index -1).
  if (download_index_ < 0 || download_index_ >= kCount) return;
  if (io_failure) {
    // The pass goes on with the next board so that the downloads complete.
    ZLOG_WARNING("SteamLeaderboards::OnScoresDownloaded") << "Entries of " << kSteamLeaderboardNames[download_index_]
                                                          << " could not be downloaded.\n";
  } else if (result->m_cEntryCount > 0) {
    ISteamUserStats* stats = SteamUserStats();
    LeaderboardEntry_t entry;
    // With a 0-0 range around the user, the first downloaded entry is the player's own; an empty
    // answer leaves the zeroed entry.
    if (stats && stats->GetDownloadedLeaderboardEntry(result->m_hSteamLeaderboardEntries, 0, &entry, nullptr, 0))
      own_[download_index_] = entry;
  }
  DownloadOwnEntries();
}

bool SteamLeaderboards::UploadScore(int index, int score) {
  // Uploads wait until every look-up is answered. Only a mode upload (state 1) blocks; a total
  // upload under way does not.
  if (!SteamReady() || finds_done_ < kCount || index < 0 || index >= kCount || !found_[index] ||
      upload_state_ == kUploadingScore)
    return false;
  ISteamUserStats* stats = SteamUserStats();
  SteamAPICall_t call =
      stats ? stats->UploadLeaderboardScore(handles_[index], k_ELeaderboardUploadScoreMethodKeepBest, score, nullptr, 0)
            : 0;
  if (call == k_uAPICallInvalid) {
    ZLOG_WARNING("SteamLeaderboards::UploadScore") << "(Score could not be uploaded to Steam)\n";
    return false;
  }
  upload_result_.Set(call, this, &SteamLeaderboards::OnScoreUploaded);
  // UploadTotal overwrites this with state 2 when the request was its own.
  upload_state_ = kUploadingScore;
  return true;
}

void SteamLeaderboards::OnScoreUploaded(LeaderboardScoreUploaded_t* result, bool io_failure) {
  if (!SteamAPI_IsSteamRunning()) {
    upload_state_ = kUploadFinished;
    return;
  }
  if (io_failure || !result->m_bSuccess) {
    ZLOG_WARNING("SteamLeaderboards::OnScoreUploaded") << "(Score could not be uploaded to Steam)\n";
    upload_state_ = kUploadFinished;
    return;
  }
  // The state is finished before UploadTotal runs, so UploadScore's state-1 guard accepts the
  // total upload.
  upload_state_ = kUploadFinished;
  for (int i = 0; i < kCount; ++i) {
    if (!found_[i] || handles_[i] != result->m_hSteamLeaderboard) continue;
    LeaderboardEntry_t& own = own_[i];
    // Scores only rise and ranks only fall, where a rank of 0 or below means none. Own rank 0 with
    // a new rank 3 gives 3; own rank 2 with a new rank 3 keeps 2.
    if (result->m_nScore > 0 && result->m_nScore > own.m_nScore) own.m_nScore = result->m_nScore;
    if (result->m_nGlobalRankNew > 0 && (result->m_nGlobalRankNew < own.m_nGlobalRank || own.m_nGlobalRank <= 0))
      own.m_nGlobalRank = result->m_nGlobalRankNew;
    // Only mode boards chain the total, so uploading the total does not loop.
    if (i != kSteamTotalLeaderboard) UploadTotal();
    break;
  }
}

int SteamLeaderboards::Total() const {
  int64_t total = 0;
  // The int64_t sum cannot overflow before the clamp. Own scores 100, 200, 0 and 50 with three
  // achievements give 350 + 300 = 650.
  for (int i = 0; i < kSteamTotalLeaderboard; ++i) total += own_[i].m_nScore;
  if (SteamAchievements* achievements = SteamProcessAchievements())
    total += static_cast<int64_t>(achievements->AchievedCount()) * 100;
  if (total > INT_MAX) total = INT_MAX;
  if (total < INT_MIN) total = INT_MIN;
  return static_cast<int>(total);
}

void SteamLeaderboards::UploadTotal() {
  int total = Total();
  // A total of 0 or below is not uploaded.
  if (total > 0 && UploadScore(kSteamTotalLeaderboard, total)) upload_state_ = kUploadingTotal;
}

bool SteamLeaderboards::IsBusy() const {
  if (!SteamReady()) return false;
  // Look-ups still short of kCount, or a download pass not yet complete, count as busy.
  if (finds_done_ < kCount || !downloads_complete_) return true;
  return upload_state_ == kUploadingScore || upload_state_ == kUploadingTotal;
}
