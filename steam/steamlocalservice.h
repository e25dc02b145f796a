#pragma once
// The local service behind steam_api.h: one logged-on player, the game's
// achievements and leaderboards, and a store file that keeps what the player
// unlocked and scored between runs (steamstore.h).
//
// Requests do their work at once and queue their answer; answers are
// delivered only inside RunCallbacks, in the order of the requests, on the
// delivery_delay-th RunCallbacks call after the request (1 by default: the
// next call). Answers queued while RunCallbacks delivers wait for a later call.
// Broadcast callbacks (1101 stats received, 1102 stats stored, 1103
// achievement stored) reach every registered CCallback of that id; call
// results (1104 leaderboard found, 1105 scores downloaded, 1106 score
// uploaded) reach the CCallResult attached to that call handle, or nobody
// when it was dropped.
//
// The store file is written when statistics are stored and when a score is
// uploaded. A store file that cannot be parsed is renamed to "<file>.bad"
// (and logged) so that the next write cannot destroy it.
//
// The overlay: ActivateGameOverlay("Stats") writes one "[|] " log line with
// the player's achievements and scores. When an opener is installed it also
// writes "stats.html" (the same summary as a small page) beside the store
// file and hands the opener the argument vector {"xdg-open", <page path>};
// the opener is expected to start it without a shell. Other overlay pages
// write a "[*] " log line only.
//
// Switches make each operation fail so that every failure path of the
// bridge can be driven. One service is current at a time: constructing one
// makes it current until it is destroyed (tests); without one, a default
// service with Brisquel's schema is created on first use.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "steam/steam_api.h"
#include "steam/steamstore.h"

struct SteamLocalAchievementDef {
  std::string api_name;
  std::string name;
  std::string description;
};

// Receives the argument vector of a program to start ({"xdg-open", path}).
using SteamOpenerFn = std::function<bool(const std::vector<std::string>& argv)>;

struct SteamLocalOptions {
  AppId_t app_id = 1100540;         // the game's application id in our service
  CSteamID user_id = 76561190000000001ull;
  bool use_store = true;            // false: nothing read or written
  std::string store_directory;      // "" : SteamStoreDirectory() at SteamAPI_Init
  int delivery_delay = 1;           // RunCallbacks calls until an answer arrives (>= 1)
  std::vector<SteamLocalAchievementDef> achievements;  // empty: Brisquel's 40
  std::vector<std::string> leaderboards;                // empty: Brisquel's 5
};

class SteamLocalService {
 public:
  SteamLocalService();  // default options
  explicit SteamLocalService(SteamLocalOptions options);
  ~SteamLocalService();
  SteamLocalService(const SteamLocalService&) = delete;
  SteamLocalService& operator=(const SteamLocalService&) = delete;

  // The service that steam_api.h reaches.
  static SteamLocalService& Current();

  // --- switches ---------------------------------------------------------------
  // Not running: SteamAPI_Init fails, SteamAPI_IsSteamRunning is false and
  // every request is refused (false or call handle 0).
  void SetRunning(bool running) { running_ = running; }
  // Logged off: BLoggedOn is false and every statistics request is refused.
  void SetLoggedOn(bool logged_on) { logged_on_ = logged_on; }
  // 1101 arrives with k_EResultFail.
  void SetRequestStatsFails(bool fails) { request_stats_fails_ = fails; }
  // 1102 arrives with k_EResultFail; nothing is committed or written.
  void SetStoreStatsFails(bool fails) { store_stats_fails_ = fails; }
  // The board is not found (1104 with found 0).
  void SetLeaderboardMissing(const std::string& name, bool missing);
  // 1104 / 1105 arrive with the I/O failure flag.
  void SetFindFails(bool fails) { find_fails_ = fails; }
  void SetDownloadFails(bool fails) { download_fails_ = fails; }
  // 1106 arrives with success 0; the score is not recorded.
  void SetUploadFails(bool fails) { upload_fails_ = fails; }
  void SetDeliveryDelay(int calls) { delivery_delay_ = calls < 1 ? 1 : calls; }
  void SetOpener(SteamOpenerFn opener) { opener_ = std::move(opener); }

  // --- inspection -------------------------------------------------------------
  bool IsInitialised() const { return initialised_; }
  int QueuedAnswers() const { return static_cast<int>(queue_.size()); }
  int RunCallbacksCalls() const { return run_callbacks_calls_; }
  // Committed state: what the store file holds (or would hold).
  const SteamStoreData& Store() const { return store_; }
  // "" when the service keeps everything in memory.
  const std::string& StorePath() const { return store_path_; }
  int StoreWrites() const { return store_writes_; }
  // Requests and uploads made, for tests.
  int StoreStatsCalls() const { return store_stats_calls_; }
  int UploadCalls() const { return upload_calls_; }
  std::pair<std::string, int32_t> LastUpload() const { return last_upload_; }  // board name, score
  // The summary last shown by the "Stats" overlay.
  const std::string& LastOverlayText() const { return last_overlay_text_; }

  // --- the client library's shape (reached through steam_api.h) ---------------
  bool Init();
  void RunCallbacks();
  void Shutdown();
  bool IsSteamRunning() const { return initialised_ && running_; }
  bool LoggedOn() const { return IsSteamRunning() && logged_on_; }
  CSteamID UserId() const { return options_.user_id; }
  AppId_t AppId() const { return options_.app_id; }
  void ActivateGameOverlay(const char* dialog);

  bool RequestCurrentStats();
  bool GetAchievement(const char* name, bool* achieved);
  const char* GetAchievementDisplayAttribute(const char* name, const char* key);
  bool SetAchievement(const char* name);
  bool StoreStats();
  SteamAPICall_t FindLeaderboard(const char* name);
  const char* GetLeaderboardName(SteamLeaderboard_t board);
  SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, ELeaderboardDataRequest request, int start,
                                            int end);
  bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int index, LeaderboardEntry_t* entry,
                                     int32_t* details, int details_max);
  SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, ELeaderboardUploadScoreMethod method, int32_t score,
                                        const int32_t* details, int detail_count);

  void RegisterCallback(CCallbackBase* callback, int callback_id);
  void UnregisterCallback(CCallbackBase* callback);
  void RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call);
  void UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call);
  // Unregister through whichever service the object is registered with.
  static void DetachCallback(CCallbackBase* callback);
  static void DetachCallResult(CCallbackBase* callback, SteamAPICall_t call);

 private:
  struct Answer {
    int callback_id = 0;
    SteamAPICall_t call = 0;  // 0 for broadcast callbacks
    bool io_failure = false;
    int remaining = 1;
    UserStatsReceived_t received;
    UserStatsStored_t stored;
    UserAchievementStored_t achievement;
    LeaderboardFindResult_t found;
    LeaderboardScoresDownloaded_t downloaded;
    LeaderboardScoreUploaded_t uploaded;
  };
  struct Board {
    std::string name;
    bool missing = false;
  };
  struct Download {
    SteamLeaderboardEntries_t handle = 0;
    std::vector<LeaderboardEntry_t> entries;
  };

  uint64_t GameId() const { return options_.app_id; }
  bool UserReady() const { return LoggedOn(); }
  const SteamLocalAchievementDef* FindAchievement(const char* name) const;
  const Board* BoardByHandle(SteamLeaderboard_t board) const;
  SteamAPICall_t Post(Answer answer);
  void Deliver(Answer& answer);
  bool SaveNow();
  // Ranked list of the board (rivals and the player), best first.
  std::vector<LeaderboardEntry_t> Ranking(const SteamStoreBoard& board) const;
  int32_t RankOf(const SteamStoreBoard& board) const;
  std::string Summary(std::vector<std::pair<std::string, std::string>>* rows) const;
  void ShowStatsPage(const std::vector<std::pair<std::string, std::string>>& rows);

  SteamLocalOptions options_;
  std::vector<Board> boards_;
  SteamLocalService* previous_ = nullptr;

  bool running_ = true;
  bool logged_on_ = true;
  bool request_stats_fails_ = false;
  bool store_stats_fails_ = false;
  bool find_fails_ = false;
  bool download_fails_ = false;
  bool upload_fails_ = false;
  int delivery_delay_ = 1;
  SteamOpenerFn opener_;

  bool initialised_ = false;
  bool stats_loaded_ = false;  // 1101 OK delivered since Init
  SteamStoreData store_;
  std::string store_path_;
  std::vector<std::string> unstored_;  // set but not yet committed by StoreStats
  SteamAPICall_t next_call_ = 1;
  SteamLeaderboardEntries_t next_entries_ = 1;
  std::vector<Answer> queue_;
  std::vector<Download> downloads_;  // the most recent few
  std::vector<CCallbackBase*> callbacks_;
  std::vector<std::pair<SteamAPICall_t, CCallbackBase*>> call_results_;

  int run_callbacks_calls_ = 0;
  int store_writes_ = 0;
  int store_stats_calls_ = 0;
  int upload_calls_ = 0;
  std::pair<std::string, int32_t> last_upload_;
  std::string last_overlay_text_;
};
