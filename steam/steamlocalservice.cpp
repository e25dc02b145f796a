/*
 * Serves the steam_api.h interface in-process. Requests queue Answer records, and RunCallbacks
 * hands them out after a delay, in queue order, to broadcast callbacks or to the call result
 * holding the request's handle. Statistics live in a SteamStoreData that Init loads from the store
 * directory and SaveNow writes back. SetAchievement collects names in unstored_, and StoreStats
 * commits them. Leaderboards are named by handles equal to their index plus one, and rankings come
 * from the stored best score and rival scores. The *_fails_ flags turn requests into failing
 * answers, and the free functions at the end route every call to the current service.
 */
#include "steam/steamlocalservice.h"

#include <cstdio>
#include <cstring>
#include <algorithm>

#include "framework/data_structure/zlog.h"
#include "steam/steamschema.h"

namespace {

// The service behind the free functions. Each constructed service becomes current, and its
// destructor hands back to previous_.
SteamLocalService* g_current = nullptr;

// Only the eight newest download results are kept; older entry handles then find nothing.
constexpr int kMaxKeptDownloads = 8;
// Caps one download at 100 entries, whatever range was asked for.
constexpr int kMaxDownloadEntries = 100;
// Overlay page names are cut to 64 bytes before comparison.
constexpr size_t kMaxOverlayName = 64;

// Copies at most max bytes; null gives an empty string.
std::string Bounded(const char* text, size_t max) {
  if (!text) return std::string();
  size_t n = strnlen(text, max + 1);
  return std::string(text, std::min(n, max));
}

// Escapes the five HTML-special characters so names and values show as text on the stats page.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

SteamLocalService::SteamLocalService() : SteamLocalService(SteamLocalOptions()) {}

// Empty achievement or leaderboard lists fall back to the schema tables, so a default service
// serves the game's own data.
SteamLocalService::SteamLocalService(SteamLocalOptions options) : options_(std::move(options)) {
  if (options_.achievements.empty()) {
    for (const SteamAchievementInfo& a : kSteamAchievementInfo)
      options_.achievements.push_back({a.api_name, a.name, a.description});
  }
  if (options_.leaderboards.empty()) {
    for (const char* name : kSteamLeaderboardNames) options_.leaderboards.push_back(name);
  }
  // The order of boards_ defines the handles: board i has handle i + 1.
  for (const std::string& name : options_.leaderboards) boards_.push_back({name, false});
  SetDeliveryDelay(options_.delivery_delay);
  // Services stack: the newest becomes current, and previous_ remembers the one before it.
  previous_ = g_current;
  g_current = this;
}

SteamLocalService::~SteamLocalService() {
  // Objects still registered must not reach a dead service later.
  for (CCallbackBase* cb : callbacks_) cb->service_ = nullptr;
  // Call results likewise lose their service, so a later Cancel passes through DetachCallResult
  // without reaching this object.
  for (auto& cr : call_results_) cr.second->service_ = nullptr;
  // Only the current service restores previous_; destroying one lower in the stack leaves the
  // current one in place.
  if (g_current == this) g_current = previous_;
}

SteamLocalService& SteamLocalService::Current() {
  // When no service exists, a function-local default is built once, and its constructor makes it
  // current.
  if (!g_current) {
    static SteamLocalService default_service;
    (void)default_service;
  }
  return *g_current;
}

void SteamLocalService::SetLeaderboardMissing(const std::string& name, bool missing) {
  for (Board& b : boards_)
    if (b.name == name) b.missing = missing;
}

// --- process -------------------------------------------------------------------

bool SteamLocalService::Init() {
  // Init fails and logs while running_ is false.
  if (!running_) {
    ZLOG_ERROR("SteamLocalService::Init") << "The Steam service is not running.\n";
    return false;
  }
  // A second Init keeps the loaded store and any pending state.
  if (initialised_) return true;
  initialised_ = true;
  stats_loaded_ = false;
  // A fresh Init discards achievements set but not stored, and the previous store image, before
  // loading again.
  unstored_.clear();
  store_ = SteamStoreData();
  store_path_.clear();
  // With use_store off, or without a directory, statistics live in memory only and SaveNow
  // succeeds without writing.
  if (options_.use_store) {
    std::string dir = options_.store_directory.empty() ? SteamStoreDirectory() : options_.store_directory;
    if (dir.empty()) {
      ZLOG_WARNING("SteamLocalService::Init") << "No data directory (XDG_DATA_HOME and HOME unset); statistics are kept for this run only.\n";
    } else {
      store_path_ = dir + "/" + kSteamStoreFileName;
      // An unreadable store is set aside by the loader itself (numbered
      // ".bad" copies); the run starts from an empty store.
      SteamStoreLoad(store_path_, store_);
      // Ranks follow the scores actually held.
      for (SteamStoreBoard& b : store_.boards)
        if (b.has_score) b.rank = RankOf(b);
    }
  }
  return true;
}

void SteamLocalService::Shutdown() {
  // Registrations survive Shutdown. Queued answers and download results are dropped, so no handler
  // runs for requests made before it.
  initialised_ = false;
  stats_loaded_ = false;
  queue_.clear();
  downloads_.clear();
  unstored_.clear();
}

SteamAPICall_t SteamLocalService::Post(Answer answer) {
  // Each answer waits delivery_delay_ RunCallbacks calls. Call results (1104 and above) get the
  // next handle from next_call_; answers whose call stays 0 go to broadcast callbacks.
  answer.remaining = delivery_delay_;
  if (answer.callback_id >= 1104) answer.call = next_call_++;
  queue_.push_back(answer);
  return answer.call;
}

void SteamLocalService::RunCallbacks() {
  // Counted even while not initialised.
  ++run_callbacks_calls_;
  if (!initialised_) return;
  // Only answers queued before this call take part; handlers may queue more.
  size_t n = queue_.size();
  // Only the first n answers age, so answers posted by handlers during this call wait for a later
  // one.
  for (size_t i = 0; i < n; ++i)
    if (queue_[i].remaining > 0) --queue_[i].remaining;
  // Delivery stops at the first answer still waiting, which keeps request order. With a delay of
  // 2, an answer is delivered by the second RunCallbacks after it was posted.
  while (n > 0 && !queue_.empty() && queue_.front().remaining <= 0) {
    // The answer is copied out and erased before Deliver, so a handler that posts or clears the
    // queue cannot disturb it.
    Answer answer = queue_.front();
    queue_.erase(queue_.begin());
    --n;
    Deliver(answer);
    if (!initialised_) return;  // a handler shut the service down
  }
}

void SteamLocalService::Deliver(Answer& answer) {
  void* payload = nullptr;
  switch (answer.callback_id) {
    case UserStatsReceived_t::k_iCallback:
      // stats_loaded_ changes when the answer is delivered, not when it is requested, so
      // GetAchievement, SetAchievement and StoreStats fail until the 1101 answer is handed out.
      if (answer.received.m_eResult == k_EResultOK) stats_loaded_ = true;
      payload = &answer.received;
      break;
    case UserStatsStored_t::k_iCallback: payload = &answer.stored; break;
    case UserAchievementStored_t::k_iCallback: payload = &answer.achievement; break;
    case LeaderboardFindResult_t::k_iCallback: payload = &answer.found; break;
    case LeaderboardScoresDownloaded_t::k_iCallback: payload = &answer.downloaded; break;
    case LeaderboardScoreUploaded_t::k_iCallback: payload = &answer.uploaded; break;
    // Unknown ids are discarded.
    default: return;
  }
  if (answer.call == 0) {
    // Targets are collected first because handlers may register or unregister callbacks and so
    // change callbacks_ during the loop.
    std::vector<CCallbackBase*> targets;
    for (CCallbackBase* cb : callbacks_)
      if (cb->callback_id_ == answer.callback_id) targets.push_back(cb);
    for (CCallbackBase* cb : targets) {
      // A handler may have unregistered (and destroyed) a later target.
      if (std::find(callbacks_.begin(), callbacks_.end(), cb) == callbacks_.end()) continue;
      cb->Run(payload, false, 0);
    }
    return;
  }
  for (size_t i = 0; i < call_results_.size(); ++i) {
    if (call_results_[i].first != answer.call) continue;
    CCallbackBase* cb = call_results_[i].second;
    // Erased and detached before Run, so the handler can Set a new request on the same object.
    call_results_.erase(call_results_.begin() + static_cast<std::ptrdiff_t>(i));
    cb->service_ = nullptr;
    // An object expecting another payload type would read this payload as the wrong struct, so the
    // answer is dropped.
    if (cb->callback_id_ != answer.callback_id) {
      ZLOG_ERROR("SteamLocalService::RunCallbacks") << "Call result " << answer.callback_id
                                                     << " attached to an object expecting " << cb->callback_id_
                                                     << ", dropped.\n";
      return;
    }
    cb->Run(payload, answer.io_failure, answer.call);
    return;
  }
  // Nobody waits for this answer any more (dropped or cancelled).
}

void SteamLocalService::RegisterCallback(CCallbackBase* callback, int callback_id) {
  if (!callback) return;
  // Registering again moves the object from its old service to this one, so it is never listed
  // twice.
  if (callback->service_) callback->service_->UnregisterCallback(callback);
  callback->callback_id_ = callback_id;
  callback->service_ = this;
  callbacks_.push_back(callback);
}

void SteamLocalService::UnregisterCallback(CCallbackBase* callback) {
  auto it = std::find(callbacks_.begin(), callbacks_.end(), callback);
  if (it == callbacks_.end()) return;
  callbacks_.erase(it);
  callback->service_ = nullptr;
}

void SteamLocalService::RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
  // Handle 0 means the request was refused, so nothing is registered.
  if (!callback || call == 0) return;
  callback->service_ = this;
  call_results_.emplace_back(call, callback);
}

void SteamLocalService::UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
  for (size_t i = 0; i < call_results_.size(); ++i) {
    if (call_results_[i].first == call && call_results_[i].second == callback) {
      call_results_.erase(call_results_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  // service_ is cleared even when no entry matched, for example after delivery has already removed
  // it.
  callback->service_ = nullptr;
}

void SteamLocalService::DetachCallback(CCallbackBase* callback) {
  // Goes through the service the object was registered with, which may differ from the current
  // one.
  if (callback && callback->service_) callback->service_->UnregisterCallback(callback);
}

void SteamLocalService::DetachCallResult(CCallbackBase* callback, SteamAPICall_t call) {
  if (callback && callback->service_) callback->service_->UnregisterCallResult(callback, call);
}

// --- statistics and achievements -------------------------------------------------

const SteamLocalAchievementDef* SteamLocalService::FindAchievement(const char* name) const {
  // Exact match against the configured API names; null finds nothing.
  if (!name) return nullptr;
  for (const SteamLocalAchievementDef& a : options_.achievements)
    if (a.api_name == name) return &a;
  return nullptr;
}

bool SteamLocalService::RequestCurrentStats() {
  if (!UserReady()) return false;
  Answer a;
  a.callback_id = UserStatsReceived_t::k_iCallback;
  a.received.m_nGameID = GameId();
  // The request itself always succeeds for a ready user; request_stats_fails_ only makes the later
  // answer carry k_EResultFail.
  a.received.m_eResult = request_stats_fails_ ? k_EResultFail : k_EResultOK;
  a.received.m_steamIDUser = options_.user_id;
  Post(a);
  return true;
}

bool SteamLocalService::GetAchievement(const char* name, bool* achieved) {
  const SteamLocalAchievementDef* def = FindAchievement(name);
  // Achievements set but not yet stored already read as achieved.
  if (!UserReady() || !stats_loaded_ || !def || !achieved) return false;
  *achieved = store_.IsAchieved(def->api_name) ||
              std::find(unstored_.begin(), unstored_.end(), def->api_name) != unstored_.end();
  return true;
}

const char* SteamLocalService::GetAchievementDisplayAttribute(const char* name, const char* key) {
  const SteamLocalAchievementDef* def = FindAchievement(name);
  if (!initialised_ || !def || !key) return "";
  if (std::strcmp(key, "name") == 0) return def->name.c_str();
  if (std::strcmp(key, "desc") == 0) return def->description.c_str();
  if (std::strcmp(key, "hidden") == 0) return "0";
  return "";
}

bool SteamLocalService::SetAchievement(const char* name) {
  const SteamLocalAchievementDef* def = FindAchievement(name);
  if (!UserReady() || !stats_loaded_ || !def) return false;
  // Setting twice changes nothing: an achievement already stored or already pending is not added
  // again.
  if (!store_.IsAchieved(def->api_name) &&
      std::find(unstored_.begin(), unstored_.end(), def->api_name) == unstored_.end())
    unstored_.push_back(def->api_name);
  return true;
}

bool SteamLocalService::StoreStats() {
  if (!UserReady() || !stats_loaded_) return false;
  ++store_stats_calls_;
  Answer a;
  a.callback_id = UserStatsStored_t::k_iCallback;
  a.stored.m_nGameID = GameId();
  // With store_stats_fails_, the pending achievements stay in unstored_ and only a failing 1102 is
  // posted.
  if (store_stats_fails_) {
    a.stored.m_eResult = k_EResultFail;
    Post(a);
    return true;
  }
  std::vector<std::string> committed;
  for (const std::string& name : unstored_) {
    // The store holds at most kSteamStoreMaxAchievements achieved names, and the commit stops at
    // that count.
    if (static_cast<int>(store_.achieved.size()) >= kSteamStoreMaxAchievements) break;
    store_.SetAchieved(name);
    committed.push_back(name);
  }
  unstored_.clear();
  // 1102 is posted before the 1103 notices, so listeners see the store result first; after a
  // failed save no notices follow.
  a.stored.m_eResult = SaveNow() ? k_EResultOK : k_EResultFail;
  Post(a);
  if (a.stored.m_eResult != k_EResultOK) return true;
  for (const std::string& name : committed) {
    Answer s;
    s.callback_id = UserAchievementStored_t::k_iCallback;
    s.achievement.m_nGameID = GameId();
    // snprintf cuts the name to the 128-byte field and always terminates it.
    std::snprintf(s.achievement.m_rgchAchievementName, sizeof s.achievement.m_rgchAchievementName, "%s",
                  name.c_str());
    Post(s);
  }
  return true;
}

bool SteamLocalService::SaveNow() {
  // An empty path means a memory-only store, which counts as saved.
  if (store_path_.empty()) return true;
  if (!SteamStoreSave(store_path_, store_)) return false;
  ++store_writes_;
  return true;
}

// --- leaderboards --------------------------------------------------------------------

const SteamLocalService::Board* SteamLocalService::BoardByHandle(SteamLeaderboard_t board) const {
  // Handles are index + 1, so 0 is no board: with five boards, handle 3 is boards_[2] and 6 is
  // rejected.
  if (board == 0 || board > boards_.size()) return nullptr;
  return &boards_[board - 1];
}

SteamAPICall_t SteamLocalService::FindLeaderboard(const char* name) {
  if (!UserReady() || !name) return 0;
  Answer a;
  a.callback_id = LeaderboardFindResult_t::k_iCallback;
  // find_fails_ answers with io_failure and no handle; a board marked missing answers not found.
  a.io_failure = find_fails_;
  if (!find_fails_) {
    for (size_t i = 0; i < boards_.size(); ++i) {
      if (boards_[i].name == name && !boards_[i].missing) {
        a.found.m_hSteamLeaderboard = i + 1;
        a.found.m_bLeaderboardFound = 1;
        break;
      }
    }
  }
  // The call handle is returned even when the board was not found; the answer carries the result.
  return Post(a);
}

const char* SteamLocalService::GetLeaderboardName(SteamLeaderboard_t board) {
  const Board* b = BoardByHandle(board);
  return b && initialised_ ? b->name.c_str() : "";
}

std::vector<LeaderboardEntry_t> SteamLocalService::Ranking(const SteamStoreBoard& board) const {
  // Rivals are sorted from highest to lowest on a copy, so the store is untouched.
  std::vector<int32_t> rivals = board.rivals;
  std::sort(rivals.begin(), rivals.end(), [](int32_t x, int32_t y) { return x > y; });
  std::vector<LeaderboardEntry_t> list;
  // A board where the player has no score lists rivals only.
  bool placed = !board.has_score;
  // Example: with best 50 and rivals 30, 80 and 50, the list is 80, the player's 50, the rival's
  // 50, then 30, with ranks 1 to 4.
  for (size_t i = 0; i <= rivals.size(); ++i) {
    // The player goes before rivals with an equal score.
    if (!placed && (i == rivals.size() || board.best >= rivals[i])) {
      LeaderboardEntry_t e;
      e.m_steamIDUser = options_.user_id;
      e.m_nScore = board.best;
      list.push_back(e);
      placed = true;
    }
    if (i < rivals.size()) {
      LeaderboardEntry_t e;
      // Rivals get ids 1000 + position above the player's, so none matches user_id when
      // DownloadLeaderboardEntries looks for the player.
      e.m_steamIDUser = options_.user_id + 1000 + i;
      e.m_nScore = rivals[i];
      list.push_back(e);
    }
  }
  for (size_t i = 0; i < list.size(); ++i) list[i].m_nGlobalRank = static_cast<int32_t>(i + 1);
  return list;
}

int32_t SteamLocalService::RankOf(const SteamStoreBoard& board) const {
  // The rank is 1 plus the rivals strictly above best, the same tie rule as Ranking: best 50 with
  // rivals 80, 50 and 30 gives 2.
  int32_t rank = 1;
  for (int32_t r : board.rivals)
    if (r > board.best) ++rank;
  return rank;
}

SteamAPICall_t SteamLocalService::DownloadLeaderboardEntries(SteamLeaderboard_t board, ELeaderboardDataRequest request,
                                                            int start, int end) {
  const Board* b = BoardByHandle(board);
  // Missing boards and users who are not ready are refused at once with handle 0.
  if (!UserReady() || !b || b->missing) return 0;
  Answer a;
  a.callback_id = LeaderboardScoresDownloaded_t::k_iCallback;
  a.downloaded.m_hSteamLeaderboard = board;
  if (download_fails_) {
    a.io_failure = true;
    return Post(a);
  }
  Download d;
  // Every download gets a new entries handle, even when it holds no entries.
  d.handle = next_entries_++;
  if (const SteamStoreBoard* sb = store_.Board(b->name)) {
    std::vector<LeaderboardEntry_t> list = Ranking(*sb);
    int64_t first = 0, last = -1;
    // Global ranges are 1-based ranks: start 1 and end 10 select list positions 0 to 9.
    if (request == k_ELeaderboardDataRequestGlobal) {
      first = static_cast<int64_t>(start) - 1;
      last = static_cast<int64_t>(end) - 1;
    } else if (request == k_ELeaderboardDataRequestGlobalAroundUser && sb->has_score) {
      int64_t own = 0;
      while (own < static_cast<int64_t>(list.size()) && list[own].m_steamIDUser != options_.user_id) ++own;
      first = own + start;
      last = own + end;
    }
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, static_cast<int64_t>(list.size()) - 1);
    // The range is clamped to the list and to 100 entries from first.
    last = std::min<int64_t>(last, first + kMaxDownloadEntries - 1);
    for (int64_t i = first; i <= last; ++i) d.entries.push_back(list[i]);
  }
  a.downloaded.m_hSteamLeaderboardEntries = d.handle;
  a.downloaded.m_cEntryCount = static_cast<int32_t>(d.entries.size());
  downloads_.push_back(std::move(d));
  // Dropping the oldest result keeps eight; its handle then reads as unknown.
  if (static_cast<int>(downloads_.size()) > kMaxKeptDownloads) downloads_.erase(downloads_.begin());
  return Post(a);
}

bool SteamLocalService::GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int index,
                                                      LeaderboardEntry_t* entry, int32_t* details, int details_max) {
  if (!entry) return false;
  for (const Download& d : downloads_) {
    if (d.handle != entries) continue;
    // The index counts within this download, not by global rank.
    if (index < 0 || index >= static_cast<int>(d.entries.size())) return false;
    *entry = d.entries[static_cast<size_t>(index)];
    return true;
  }
  return false;
}

SteamAPICall_t SteamLocalService::UploadLeaderboardScore(SteamLeaderboard_t board, ELeaderboardUploadScoreMethod method,
                                                        int32_t score, const int32_t* details, int detail_count) {
  const Board* b = BoardByHandle(board);
  if (!UserReady() || !b || b->missing) return 0;
  ++upload_calls_;
  // The call count and the last upload are recorded even when the upload then fails.
  last_upload_ = {b->name, score};
  Answer a;
  a.callback_id = LeaderboardScoreUploaded_t::k_iCallback;
  a.uploaded.m_hSteamLeaderboard = board;
  a.uploaded.m_nScore = score;
  // upload_fails_ posts the answer without setting m_bSuccess and leaves the store untouched.
  if (upload_fails_) return Post(a);
  SteamStoreBoard* sb = store_.AddBoard(b->name);
  // A null board from AddBoard means the store has no room for another board.
  if (!sb) {
    ZLOG_ERROR("SteamLocalService::UploadLeaderboardScore") << "Too many leaderboards in the store.\n";
    return Post(a);
  }
  bool had = sb->has_score;
  int32_t previous_rank = had ? sb->rank : 0;
  bool better = !had || score > sb->best;
  // ForceUpdate replaces any differing score, and every other method keeps the best. With a best
  // of 100, a sent 90 changes nothing and a sent 120 replaces it.
  bool changed = method == k_ELeaderboardUploadScoreMethodForceUpdate ? (!had || score != sb->best) : better;
  if (changed) {
    sb->has_score = true;
    sb->best = score;
  }
  // The rank is recomputed even when the score is unchanged, so it always reflects the rivals held
  // in the store.
  sb->rank = RankOf(*sb);
  a.uploaded.m_bScoreChanged = changed ? 1 : 0;
  a.uploaded.m_nGlobalRankNew = sb->rank;
  a.uploaded.m_nGlobalRankPrevious = previous_rank;
  // Success reports whether the store could be saved.
  a.uploaded.m_bSuccess = SaveNow() ? 1 : 0;
  return Post(a);
}

// --- overlay ---------------------------------------------------------------------------

std::string SteamLocalService::Summary(std::vector<std::pair<std::string, std::string>>* rows) const {
  // Builds the line "Achievements N / M; board: value; ..." and, when rows is given, adds one row
  // per achieved achievement and one per board.
  int achieved = 0;
  for (const SteamLocalAchievementDef& a : options_.achievements)
    if (store_.IsAchieved(a.api_name)) {
      ++achieved;
      if (rows) rows->emplace_back(a.name, "achieved");
    }
  std::string text = "Achievements " + std::to_string(achieved) + " / " + std::to_string(options_.achievements.size());
  for (const Board& b : boards_) {
    const SteamStoreBoard* sb = store_.Board(b.name);
    // Unscored boards show "-"; scored boards show the best score and rank, formatted by
    // SteamGroupDigits.
    std::string value = sb && sb->has_score
                            ? SteamGroupDigits(sb->best) + " (rank " + SteamGroupDigits(sb->rank) + ")"
                            : std::string("-");
    text += "; " + b.name + ": " + value;
    if (rows) rows->emplace_back(b.name, value);
  }
  return text;
}

void SteamLocalService::ActivateGameOverlay(const char* dialog) {
  // The page name is cut before the running check and the comparison.
  std::string page = Bounded(dialog, kMaxOverlayName);
  if (!IsSteamRunning()) return;
  // Only the "Stats" page exists; any other page is logged and ignored.
  if (page != "Stats") {
    ZLOG_WARNING("SteamLocalService::ActivateGameOverlay") << "Overlay page '" << page << "' is not available.\n";
    return;
  }
  std::vector<std::pair<std::string, std::string>> rows;
  last_overlay_text_ = Summary(&rows);
  ZLOG_PROGRESS() << "Stats: " << last_overlay_text_ << "\n";
  // Without an opener, the summary reaches only the log and last_overlay_text_.
  if (opener_) ShowStatsPage(rows);
}

void SteamLocalService::ShowStatsPage(const std::vector<std::pair<std::string, std::string>>& rows) {
  // The page is written next to the store file, so a memory-only store shows no page.
  if (store_path_.empty()) return;
  std::string html =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Brisquel statistics</title></head><body>\n"
      "<h1>Brisquel statistics</h1>\n<table>\n";
  for (const auto& row : rows)
    html += "<tr><td>" + HtmlEscape(row.first) + "</td><td>" + HtmlEscape(row.second) + "</td></tr>\n";
  html += "</table>\n<p>" + HtmlEscape(last_overlay_text_) + "</p>\n</body></html>\n";
  // Goes into the store's directory as stats.html. It is written to a .tmp file and renamed, so a
  // half-written page is never opened.
  std::string path = store_path_.substr(0, store_path_.rfind('/') + 1) + "stats.html";
  std::string temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  bool ok = f && std::fwrite(html.data(), 1, html.size(), f) == html.size();
  // fclose is checked too, because buffered writes may fail only when they are flushed.
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    ZLOG_ERROR("SteamLocalService::ActivateGameOverlay") << "Could not write '" << path << "'.\n";
    std::remove(temp.c_str());
    return;
  }
  // The opener gets the command as an argument list: xdg-open followed by the path.
  if (!opener_({"xdg-open", path}))
    ZLOG_ERROR("SteamLocalService::ActivateGameOverlay") << "Could not open '" << path << "'.\n";
}

// --- steam_api.h over the current service ---------------------------------------------------

bool SteamAPI_Init() { return SteamLocalService::Current().Init(); }
// Every free function forwards to the current service, so a test that constructs its own service
// redirects them all.
void SteamAPI_RunCallbacks() { SteamLocalService::Current().RunCallbacks(); }
void SteamAPI_Shutdown() { SteamLocalService::Current().Shutdown(); }
bool SteamAPI_IsSteamRunning() { return SteamLocalService::Current().IsSteamRunning(); }

void SteamAPI_RegisterCallback(CCallbackBase* callback, int callback_id) {
  SteamLocalService::Current().RegisterCallback(callback, callback_id);
}
// Unregistering goes through the object's own service, so it still reaches it after the current
// service has changed.
void SteamAPI_UnregisterCallback(CCallbackBase* callback) { SteamLocalService::DetachCallback(callback); }
void SteamAPI_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
  SteamLocalService::Current().RegisterCallResult(callback, call);
}
void SteamAPI_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
  SteamLocalService::DetachCallResult(callback, call);
}

namespace {
// Forwarders without state; the accessors below hand them out only while the current service is
// initialised.
ISteamUser g_user;
ISteamUtils g_utils;
ISteamFriends g_friends;
ISteamUserStats g_user_stats;
}  // namespace

ISteamUser* SteamUser() { return SteamLocalService::Current().IsInitialised() ? &g_user : nullptr; }
ISteamUtils* SteamUtils() { return SteamLocalService::Current().IsInitialised() ? &g_utils : nullptr; }
ISteamFriends* SteamFriends() { return SteamLocalService::Current().IsInitialised() ? &g_friends : nullptr; }
ISteamUserStats* SteamUserStats() { return SteamLocalService::Current().IsInitialised() ? &g_user_stats : nullptr; }

bool ISteamUser::BLoggedOn() { return SteamLocalService::Current().LoggedOn(); }
CSteamID ISteamUser::GetSteamID() { return SteamLocalService::Current().UserId(); }
AppId_t ISteamUtils::GetAppID() { return SteamLocalService::Current().AppId(); }
void ISteamFriends::ActivateGameOverlay(const char* dialog) { SteamLocalService::Current().ActivateGameOverlay(dialog); }

bool ISteamUserStats::RequestCurrentStats() { return SteamLocalService::Current().RequestCurrentStats(); }
bool ISteamUserStats::GetAchievement(const char* name, bool* achieved) {
  return SteamLocalService::Current().GetAchievement(name, achieved);
}
const char* ISteamUserStats::GetAchievementDisplayAttribute(const char* name, const char* key) {
  return SteamLocalService::Current().GetAchievementDisplayAttribute(name, key);
}
bool ISteamUserStats::SetAchievement(const char* name) { return SteamLocalService::Current().SetAchievement(name); }
bool ISteamUserStats::StoreStats() { return SteamLocalService::Current().StoreStats(); }
SteamAPICall_t ISteamUserStats::FindLeaderboard(const char* name) {
  return SteamLocalService::Current().FindLeaderboard(name);
}
const char* ISteamUserStats::GetLeaderboardName(SteamLeaderboard_t board) {
  return SteamLocalService::Current().GetLeaderboardName(board);
}
SteamAPICall_t ISteamUserStats::DownloadLeaderboardEntries(SteamLeaderboard_t board, ELeaderboardDataRequest request,
                                                           int start, int end) {
  return SteamLocalService::Current().DownloadLeaderboardEntries(board, request, start, end);
}
bool ISteamUserStats::GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int index,
                                                    LeaderboardEntry_t* entry, int32_t* details, int details_max) {
  return SteamLocalService::Current().GetDownloadedLeaderboardEntry(entries, index, entry, details, details_max);
}
SteamAPICall_t ISteamUserStats::UploadLeaderboardScore(SteamLeaderboard_t board, ELeaderboardUploadScoreMethod method,
                                                       int32_t score, const int32_t* details, int detail_count) {
  return SteamLocalService::Current().UploadLeaderboardScore(board, method, score, details, detail_count);
}
