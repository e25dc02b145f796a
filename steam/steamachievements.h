#pragma once
// SteamAchievements: the game's achievement table, the queue of achievements
// waiting to be unlocked, and the Steam statistics callbacks.
//
// Construction requests the player's statistics (when the user is logged
// on). Scripts queue achievements by API name; AchievementsStep (once per
// game frame and per flush pass) sets and stores them one at a time: the
// next waits until Steam has confirmed the previous store (callback 1102).
// Failures go to the log only; nothing is shown to the player.

#include <cstdint>
#include <deque>
#include <vector>

#include "framework/data_structure/zstring.h"
#include "steam/steam_api.h"

struct SteamAchievement {
  int id = 0;               // table index
  zString api_name;         // "ACH_..." name
  zString name;             // display name, up to 127 bytes (Steam's "name" once stats arrive)
  zString description;      // up to 255 bytes, "" until Steam's "desc" arrives
  bool achieved = false;
  int icon = 0;             // unused
};

// Brisquel's 40 records, ids 0-39, with English display names.
std::vector<SteamAchievement> SteamBrisquelAchievements();

class SteamAchievements {
 public:
  // Copies the table (count records; a null table or a count below 1 gives an
  // empty table).
  SteamAchievements(const SteamAchievement* table, int count);
  ~SteamAchievements();
  SteamAchievements(const SteamAchievements&) = delete;
  SteamAchievements& operator=(const SteamAchievements&) = delete;

  // Queues an unlock. False when Steam does not run, the user is not logged
  // on or the name is not in the table (exact comparison). True without
  // queuing when it is already achieved or already queued. Before the
  // statistics arrived the name is kept and handled once they are in.
  bool QueueAchievement(const char* api_name);
  // Sets and stores the first queued achievement, when statistics were
  // received and no store is under way.
  void AchievementsStep();
  // True while statistics are requested, or being stored, or queued unlocks
  // wait (once statistics were received); false without Steam or user.
  bool HasPendingWork() const;
  int AchievedCount() const;

  int Count() const { return static_cast<int>(table_.size()); }
  // Null out of range.
  const SteamAchievement* Achievement(int index) const;
  // Table index of the API name, or -1.
  int Find(const char* api_name) const;
  bool StatsReceived() const { return stats_received_; }
  bool IsRequesting() const { return requesting_; }
  bool IsStoring() const { return storing_; }
  int PendingCount() const { return static_cast<int>(pending_.size()); }
  // Index of the achievement being stored, -1 when none.
  int StoringIndex() const { return storing_index_; }
  uint64_t GameId() const { return game_id_; }

 private:
  void OnUserStatsReceived(UserStatsReceived_t* result);
  void OnUserStatsStored(UserStatsStored_t* result);
  void OnAchievementStored(UserAchievementStored_t* result);
  static bool SteamReady();

  std::vector<SteamAchievement> table_;
  std::deque<zString> pending_;
  uint64_t game_id_ = 0;
  bool stats_received_ = false;
  bool requesting_ = false;
  bool storing_ = false;
  int storing_index_ = -1;
  CCallback<SteamAchievements, UserStatsReceived_t> received_callback_;
  CCallback<SteamAchievements, UserStatsStored_t> stored_callback_;
  CCallback<SteamAchievements, UserAchievementStored_t> achievement_callback_;
};
