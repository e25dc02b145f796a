/*
 * Keeps the game's achievement table in step with the Steam statistics and unlocks queued
 * achievements one store at a time. The constructor registers the three callbacks and asks for the
 * statistics. OnUserStatsReceived fills in the achieved flags, names and descriptions and sets
 * stats_received_, which AchievementsStep needs before it sets and stores anything. Each store
 * sets storing_ and storing_index_. OnUserStatsStored clears them, marks the entry achieved and,
 * once the queue is empty, asks the leaderboards object to upload the total. Callbacks for another
 * game id are ignored.
 */
#include "steam/steamachievements.h"

#include <cstring>

#include "framework/data_structure/zlog.h"
#include "steam/steamleaderboards.h"
#include "steam/steamobjects.h"
#include "steam/steamschema.h"

namespace {

// Byte limits for the display strings copied from the service, matching the sizes stated for
// SteamAchievement.
constexpr int kMaxName = 127;
constexpr int kMaxDescription = 255;

// Keeps at most max bytes, because strnlen stops at max: "abcdef" with max 3 gives "abc", and null
// gives an empty string.
zString Cut(const char* text, int max) {
  if (!text) return zString();
  size_t n = strnlen(text, static_cast<size_t>(max));
  return zString(text, text + n);
}

}  // namespace

// One record per schema entry, with id equal to its index; descriptions stay empty and achieved
// stays false until OnUserStatsReceived fills them.
std::vector<SteamAchievement> SteamBrisquelAchievements() {
  std::vector<SteamAchievement> table(kSteamAchievementCount);
  for (int i = 0; i < kSteamAchievementCount; ++i) {
    table[i].id = i;
    table[i].api_name = kSteamAchievementInfo[i].api_name;
    table[i].name = kSteamAchievementInfo[i].name;
  }
  return table;
}

SteamAchievements::SteamAchievements(const SteamAchievement* table, int count)
    : received_callback_(this, &SteamAchievements::OnUserStatsReceived),
      stored_callback_(this, &SteamAchievements::OnUserStatsStored),
      achievement_callback_(this, &SteamAchievements::OnAchievementStored) {
  if (table && count > 0) table_.assign(table, table + count);
  // game_id_ stays 0 while SteamUtils is null (before SteamAPI_Init); every callback compares its
  // payload's game id against it.
  if (ISteamUtils* utils = SteamUtils()) game_id_ = utils->GetAppID();
  ISteamUserStats* stats = SteamUserStats();
  ISteamUser* user = SteamUser();
  if (stats && user && user->BLoggedOn()) {
    // Set before the request so HasPendingWork already reports the outstanding answer; it is
    // cleared again on a refusal, because no 1101 will then arrive.
    requesting_ = true;
    if (!stats->RequestCurrentStats()) {
      requesting_ = false;
      ZLOG_WARNING("SteamAchievements::SteamAchievements") << "RequestStats - failed, 0\n";
    }
  }
}

SteamAchievements::~SteamAchievements() {
  received_callback_.Unregister();
  stored_callback_.Unregister();
  achievement_callback_.Unregister();
}

bool SteamAchievements::SteamReady() {
  ISteamUser* user = SteamUser();
  return SteamAPI_IsSteamRunning() && user && user->BLoggedOn();
}

const SteamAchievement* SteamAchievements::Achievement(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &table_[static_cast<size_t>(index)];
}

int SteamAchievements::Find(const char* api_name) const {
  if (!api_name) return -1;
  for (int i = 0; i < Count(); ++i)
    if (table_[static_cast<size_t>(i)].api_name == api_name) return i;
  return -1;
}

int SteamAchievements::AchievedCount() const {
  int n = 0;
  for (const SteamAchievement& a : table_)
    if (a.achieved) ++n;
  return n;
}

bool SteamAchievements::QueueAchievement(const char* api_name) {
  if (!SteamReady()) return false;
  int index = Find(api_name);
  if (index < 0) return false;
  // An already achieved name counts as success without queuing, and the scan of pending_ keeps a
  // name from being queued twice.
  if (table_[static_cast<size_t>(index)].achieved) return true;
  for (const zString& name : pending_)
    if (name == api_name) return true;
  pending_.push_back(zString(api_name));
  return true;
}

void SteamAchievements::AchievementsStep() {
  // storing_ serialises the stores: nothing new is set until OnUserStatsStored answers the
  // previous StoreStats.
  if (!stats_received_ || storing_) return;
  while (!pending_.empty()) {
    zString name = pending_.front();
    pending_.pop_front();
    storing_index_ = Find(name.CStr());
    if (storing_index_ < 0) return;
    // Queued before the statistics arrived and achieved meanwhile.
    if (table_[static_cast<size_t>(storing_index_)].achieved) {
      storing_index_ = -1;
      continue;
    }
    ISteamUserStats* stats = SteamUserStats();
    // On a refusal the popped name is dropped and only logged; the next step takes the following
    // name.
    if (!stats || !stats->SetAchievement(name.CStr()) || !stats->StoreStats()) {
      ZLOG_WARNING("SteamAchievements::AchievementsStep") << "Achievement " << name << " could not be stored.\n";
      storing_index_ = -1;
      return;
    }
    storing_ = true;
    return;
  }
}

bool SteamAchievements::HasPendingWork() const {
  if (!SteamReady()) return false;
  // A request under way counts as work. Without received statistics, queued names alone do not
  // count, since AchievementsStep cannot process them.
  if (requesting_) return true;
  return stats_received_ && (storing_ || !pending_.empty());
}

void SteamAchievements::OnUserStatsReceived(UserStatsReceived_t* result) {
  if (result->m_nGameID != game_id_) return;
  requesting_ = false;
  // On failure stats_received_ stays false, so queued names are never stored and HasPendingWork
  // turns false.
  if (result->m_eResult != k_EResultOK) {
    ZLOG_WARNING("SteamAchievements::OnUserStatsReceived") << zString::Format("RequestStats - failed, %d\n", static_cast<int>(result->m_eResult));
    return;
  }
  stats_received_ = true;
  ISteamUserStats* stats = SteamUserStats();
  if (!stats) return;
  for (SteamAchievement& a : table_) {
    bool achieved = false;
    // The flag is copied only when GetAchievement succeeds, so a name the service does not know
    // keeps its earlier flag.
    if (stats->GetAchievement(a.api_name.CStr(), &achieved)) a.achieved = achieved;
    zString name = Cut(stats->GetAchievementDisplayAttribute(a.api_name.CStr(), "name"), kMaxName);
    if (!name.IsEmpty()) a.name = name;  // keep our English name when Steam has none
    a.description = Cut(stats->GetAchievementDisplayAttribute(a.api_name.CStr(), "desc"), kMaxDescription);
  }
}

void SteamAchievements::OnUserStatsStored(UserStatsStored_t* result) {
  if (result->m_nGameID != game_id_) return;
  // storing_ is cleared even on failure so the next step can try the following name; the failed
  // one is not requeued.
  storing_ = false;
  int index = storing_index_;
  storing_index_ = -1;
  if (result->m_eResult != k_EResultOK) {
    ZLOG_WARNING("SteamAchievements::OnUserStatsStored") << zString::Format("StatsStored - failed, %d\n", static_cast<int>(result->m_eResult));
    return;
  }
  if (index >= 0 && index < Count()) table_[static_cast<size_t>(index)].achieved = true;
  SteamLeaderboards* boards = SteamProcessLeaderboards();
  // The total board includes 100 per achieved achievement, so it is uploaded once the queue has
  // drained: with two names queued, only the second store triggers the upload.
  if (boards && pending_.empty()) boards->UploadTotal();
}

// The 1102 answer already marks the entry, so the per-achievement notice is ignored.
void SteamAchievements::OnAchievementStored(UserAchievementStored_t*) {}
