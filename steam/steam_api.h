#pragma once
// The Steam client interface the bridge talks to, served by our own local
// service (steamlocalservice.h). It keeps the shape of the client library:
//
//   SteamAPI_Init / SteamAPI_RunCallbacks / SteamAPI_Shutdown,
//   SteamUser(), SteamUtils(), SteamFriends(), SteamUserStats(),
//   CCallback<T, P> objects that receive broadcast callbacks (1101-1103) and
//   CCallResult<T, P> objects attached to the call handle of one request
//   (1104-1106).
//
// Every answer arrives later, inside SteamAPI_RunCallbacks, in the order the
// requests were made. The accessors answer null before SteamAPI_Init and
// after SteamAPI_Shutdown. Main thread only.

#include <cstdint>

using SteamAPICall_t = uint64_t;  // 0: the request could not be made
using SteamLeaderboard_t = uint64_t;  // 0: no leaderboard
using SteamLeaderboardEntries_t = uint64_t;
using AppId_t = uint32_t;
using CSteamID = uint64_t;

constexpr SteamAPICall_t k_uAPICallInvalid = 0;

enum EResult : int32_t {
  k_EResultOK = 1,
  k_EResultFail = 2,
  k_EResultNoConnection = 3,
  k_EResultInvalidParam = 8,
};

enum ELeaderboardDataRequest : int32_t {
  k_ELeaderboardDataRequestGlobal = 0,
  k_ELeaderboardDataRequestGlobalAroundUser = 1,
};

enum ELeaderboardUploadScoreMethod : int32_t {
  k_ELeaderboardUploadScoreMethodNone = 0,
  k_ELeaderboardUploadScoreMethodKeepBest = 1,
  k_ELeaderboardUploadScoreMethodForceUpdate = 2,
};

// --- callback and call-result payloads -------------------------------------

struct UserStatsReceived_t {
  static constexpr int k_iCallback = 1101;
  uint64_t m_nGameID = 0;
  EResult m_eResult = k_EResultFail;
  CSteamID m_steamIDUser = 0;
};

struct UserStatsStored_t {
  static constexpr int k_iCallback = 1102;
  uint64_t m_nGameID = 0;
  EResult m_eResult = k_EResultFail;
};

struct UserAchievementStored_t {
  static constexpr int k_iCallback = 1103;
  uint64_t m_nGameID = 0;
  bool m_bGroupAchievement = false;
  char m_rgchAchievementName[128] = {};
  uint32_t m_nCurProgress = 0;
  uint32_t m_nMaxProgress = 0;
};

struct LeaderboardFindResult_t {
  static constexpr int k_iCallback = 1104;
  SteamLeaderboard_t m_hSteamLeaderboard = 0;
  uint8_t m_bLeaderboardFound = 0;
};

struct LeaderboardScoresDownloaded_t {
  static constexpr int k_iCallback = 1105;
  SteamLeaderboard_t m_hSteamLeaderboard = 0;
  SteamLeaderboardEntries_t m_hSteamLeaderboardEntries = 0;
  int32_t m_cEntryCount = 0;
};

struct LeaderboardScoreUploaded_t {
  static constexpr int k_iCallback = 1106;
  uint8_t m_bSuccess = 0;
  SteamLeaderboard_t m_hSteamLeaderboard = 0;
  int32_t m_nScore = 0;
  uint8_t m_bScoreChanged = 0;
  int32_t m_nGlobalRankNew = 0;
  int32_t m_nGlobalRankPrevious = 0;
};

// One entry of a downloaded leaderboard.
struct LeaderboardEntry_t {
  CSteamID m_steamIDUser = 0;
  int32_t m_nGlobalRank = 0;
  int32_t m_nScore = 0;
  int32_t m_cDetails = 0;
};

// --- callback objects --------------------------------------------------------

class SteamLocalService;

// Base of everything the service delivers to. Registration is tracked by the
// service the object was registered with, so unregistering always reaches it.
class CCallbackBase {
 public:
  CCallbackBase() = default;
  CCallbackBase(const CCallbackBase&) = delete;
  CCallbackBase& operator=(const CCallbackBase&) = delete;
  virtual ~CCallbackBase() = default;

  // param points to the payload of type P; io_failure is the call-result
  // failure flag (always false for broadcast callbacks).
  virtual void Run(void* param, bool io_failure, SteamAPICall_t call) = 0;
  int CallbackId() const { return callback_id_; }
  bool IsRegistered() const { return service_ != nullptr; }

 protected:
  friend class SteamLocalService;
  int callback_id_ = 0;
  SteamLocalService* service_ = nullptr;
};

void SteamAPI_RegisterCallback(CCallbackBase* callback, int callback_id);
void SteamAPI_UnregisterCallback(CCallbackBase* callback);
void SteamAPI_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call);
void SteamAPI_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call);

// Receives every callback P::k_iCallback while registered (from construction
// until Unregister or destruction).
template <class T, class P>
class CCallback : public CCallbackBase {
 public:
  using Func = void (T::*)(P*);
  CCallback(T* object, Func func) : object_(object), func_(func) {
    SteamAPI_RegisterCallback(this, P::k_iCallback);
  }
  ~CCallback() override { Unregister(); }
  void Unregister() {
    if (IsRegistered()) SteamAPI_UnregisterCallback(this);
  }
  void Run(void* param, bool, SteamAPICall_t) override { (object_->*func_)(static_cast<P*>(param)); }

 private:
  T* object_;
  Func func_;
};

// Receives the answer to one request. Set() attaches a call handle; setting a
// new one drops the earlier one (its answer is then discarded). The object is
// inactive again when the answer is delivered, so the handler may Set() the
// next request.
template <class T, class P>
class CCallResult : public CCallbackBase {
 public:
  using Func = void (T::*)(P*, bool io_failure);
  CCallResult() { callback_id_ = P::k_iCallback; }
  ~CCallResult() override { Cancel(); }

  void Set(SteamAPICall_t call, T* object, Func func) {
    Cancel();
    object_ = object;
    func_ = func;
    if (call == k_uAPICallInvalid) return;
    call_ = call;
    SteamAPI_RegisterCallResult(this, call);
  }
  bool IsActive() const { return call_ != k_uAPICallInvalid; }
  void Cancel() {
    if (call_ != k_uAPICallInvalid) SteamAPI_UnregisterCallResult(this, call_);
    call_ = k_uAPICallInvalid;
  }
  void Run(void* param, bool io_failure, SteamAPICall_t) override {
    call_ = k_uAPICallInvalid;
    if (object_ && func_) (object_->*func_)(static_cast<P*>(param), io_failure);
  }

 private:
  friend class SteamLocalService;
  SteamAPICall_t call_ = k_uAPICallInvalid;
  T* object_ = nullptr;
  Func func_ = nullptr;
};

// --- interfaces ----------------------------------------------------------------

class ISteamUser {
 public:
  bool BLoggedOn();
  CSteamID GetSteamID();
};

class ISteamUtils {
 public:
  AppId_t GetAppID();
};

class ISteamFriends {
 public:
  // "Stats" shows the player's achievements and scores (see the service).
  void ActivateGameOverlay(const char* dialog);
};

class ISteamUserStats {
 public:
  // Asks for the user's statistics and achievements; 1101 answers.
  bool RequestCurrentStats();
  // Valid once 1101 arrived with k_EResultOK.
  bool GetAchievement(const char* name, bool* achieved);
  // key "name" or "desc"; "" when unknown (never null).
  const char* GetAchievementDisplayAttribute(const char* name, const char* key);
  bool SetAchievement(const char* name);
  // Commits the statistics; 1102 answers, then 1103 per newly stored achievement.
  bool StoreStats();

  SteamAPICall_t FindLeaderboard(const char* name);  // 1104 answers
  const char* GetLeaderboardName(SteamLeaderboard_t board);  // "" when unknown
  SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, ELeaderboardDataRequest request,
                                            int start, int end);  // 1105 answers
  bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int index, LeaderboardEntry_t* entry,
                                     int32_t* details, int details_max);
  SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, ELeaderboardUploadScoreMethod method,
                                        int32_t score, const int32_t* details,
                                        int detail_count);  // 1106 answers
};

// --- process functions -----------------------------------------------------------

bool SteamAPI_Init();
void SteamAPI_RunCallbacks();
void SteamAPI_Shutdown();
bool SteamAPI_IsSteamRunning();

// Null before SteamAPI_Init and after SteamAPI_Shutdown.
ISteamUser* SteamUser();
ISteamUtils* SteamUtils();
ISteamFriends* SteamFriends();
ISteamUserStats* SteamUserStats();
