// The local service's delivery rules, seen through steam_api.h.

#include <gtest/gtest.h>

#include <vector>

#include "steam/steam_api.h"
#include "steam/steamlocalservice.h"

namespace {

// Stats arrivals are stored as 1101 (or -1101 when the result is not OK), a store as 1102 and a
// find call result as 11104, so one vector checks both presence and order.
struct Probe {
  std::vector<int> seen;  // callback ids (and call results as 10000 + id) in arrival order
  std::vector<SteamLeaderboard_t> found;
  void OnReceived(UserStatsReceived_t* r) { seen.push_back(r->m_eResult == k_EResultOK ? 1101 : -1101); }
  void OnStored(UserStatsStored_t*) { seen.push_back(1102); }
  // On an I/O failure the handle recorded in found is 0 instead of the answer's board.
  void OnFound(LeaderboardFindResult_t* r, bool io_failure) {
    seen.push_back(10000 + 1104);
    found.push_back(io_failure ? 0 : r->m_hSteamLeaderboard);
  }
};

// Options that keep the service in memory, so no test reads or writes a store file.
SteamLocalOptions MemoryOnly() {
  SteamLocalOptions o;
  o.use_store = false;
  return o;
}

TEST(SteamLocalService, AnswersArriveOnlyInsideRunCallbacksInOrderAfterTheDelay) {
  SteamLocalService service(MemoryOnly());
  ASSERT_TRUE(SteamAPI_Init());
  // With a delay of 3, requests made now surface only on the third RunCallbacks pass.
  service.SetDeliveryDelay(3);
  Probe probe;
  CCallback<Probe, UserStatsReceived_t> received(&probe, &Probe::OnReceived);
  CCallResult<Probe, LeaderboardFindResult_t> find;

  // Both requests go out before any pass, so they become due on the same pass.
  ASSERT_TRUE(SteamUserStats()->RequestCurrentStats());
  find.Set(SteamUserStats()->FindLeaderboard("2 - Time Attack"), &probe, &Probe::OnFound);
  EXPECT_TRUE(probe.seen.empty());
  SteamAPI_RunCallbacks();
  SteamAPI_RunCallbacks();
  EXPECT_TRUE(probe.seen.empty());
  EXPECT_TRUE(find.IsActive());
  SteamAPI_RunCallbacks();
  // The stats callback comes before the find result because it was requested first.
  EXPECT_EQ(probe.seen, (std::vector<int>{1101, 11104}));
  ASSERT_EQ(probe.found.size(), 1u);
  // The handle from the find maps back to the name it was found by.
  EXPECT_STREQ(SteamUserStats()->GetLeaderboardName(probe.found[0]), "2 - Time Attack");
  // Once its answer has been delivered, the call result is no longer active.
  EXPECT_FALSE(find.IsActive());
  SteamAPI_Shutdown();
}

TEST(SteamLocalService, AttachingANewCallDropsTheEarlierOne) {
  SteamLocalService service(MemoryOnly());
  ASSERT_TRUE(SteamAPI_Init());
  Probe probe;
  CCallResult<Probe, LeaderboardFindResult_t> find;
  find.Set(SteamUserStats()->FindLeaderboard("1 - Normal"), &probe, &Probe::OnFound);
  // Setting the call result again detaches it from the "1 - Normal" lookup: only the second answer
  // reaches the probe, and the dropped one leaves nothing queued.
  find.Set(SteamUserStats()->FindLeaderboard("5 - TOTAL"), &probe, &Probe::OnFound);
  SteamAPI_RunCallbacks();
  ASSERT_EQ(probe.found.size(), 1u);
  EXPECT_STREQ(SteamUserStats()->GetLeaderboardName(probe.found[0]), "5 - TOTAL");
  EXPECT_EQ(service.QueuedAnswers(), 0);
  SteamAPI_Shutdown();
}

TEST(SteamLocalService, UnregisteredAndDestroyedReceiversGetNothing) {
  SteamLocalService service(MemoryOnly());
  ASSERT_TRUE(SteamAPI_Init());
  Probe probe;
  {
    CCallResult<Probe, LeaderboardFindResult_t> find;
    find.Set(SteamUserStats()->FindLeaderboard("1 - Normal"), &probe, &Probe::OnFound);
    CCallback<Probe, UserStatsReceived_t> received(&probe, &Probe::OnReceived);
    SteamUserStats()->RequestCurrentStats();
  }
  SteamAPI_RunCallbacks();
  EXPECT_TRUE(probe.seen.empty());
  SteamAPI_Shutdown();
}

TEST(SteamLocalService, AccessorsFollowInitAndShutdown) {
  SteamLocalService service(MemoryOnly());
  // While the service exists but the API is not yet initialised, every accessor returns null.
  EXPECT_EQ(SteamUserStats(), nullptr);
  EXPECT_EQ(SteamUser(), nullptr);
  // A service marked as not running makes SteamAPI_Init fail.
  service.SetRunning(false);
  EXPECT_FALSE(SteamAPI_Init());
  EXPECT_EQ(SteamUserStats(), nullptr);
  service.SetRunning(true);
  ASSERT_TRUE(SteamAPI_Init());
  ASSERT_NE(SteamUtils(), nullptr);
  // The app id reported is the one in the default options.
  EXPECT_EQ(SteamUtils()->GetAppID(), SteamLocalOptions().app_id);
  EXPECT_TRUE(SteamUser()->BLoggedOn());
  // This request never gets a pass to run in, so its answer is still queued when Shutdown is
  // called.
  SteamUserStats()->RequestCurrentStats();
  SteamAPI_Shutdown();
  // After Shutdown the accessors return null again.
  EXPECT_EQ(SteamFriends(), nullptr);
  EXPECT_EQ(service.QueuedAnswers(), 0);  // shutting down drops what was in flight
}

TEST(SteamLocalService, StatisticsNeedTheirAnswerFirst) {
  SteamLocalService service(MemoryOnly());
  ASSERT_TRUE(SteamAPI_Init());
  bool achieved = true;
  // Until RequestCurrentStats has been answered, reading, setting and storing all fail.
  EXPECT_FALSE(SteamUserStats()->GetAchievement("ACH_NORMAL_X2", &achieved));
  EXPECT_FALSE(SteamUserStats()->SetAchievement("ACH_NORMAL_X2"));
  EXPECT_FALSE(SteamUserStats()->StoreStats());
  SteamUserStats()->RequestCurrentStats();
  // A single pass is enough for the answer under these options.
  SteamAPI_RunCallbacks();
  ASSERT_TRUE(SteamUserStats()->GetAchievement("ACH_NORMAL_X2", &achieved));
  EXPECT_FALSE(achieved);
  // Names the service does not know are refused even once stats are loaded.
  EXPECT_FALSE(SteamUserStats()->SetAchievement("ACH_UNKNOWN"));
  EXPECT_TRUE(SteamUserStats()->SetAchievement("ACH_NORMAL_X2"));
  ASSERT_TRUE(SteamUserStats()->GetAchievement("ACH_NORMAL_X2", &achieved));
  EXPECT_TRUE(achieved);
  EXPECT_FALSE(service.Store().IsAchieved("ACH_NORMAL_X2"));  // set, not yet stored
  // StoreStats is what writes the set achievement into the service's store.
  EXPECT_TRUE(SteamUserStats()->StoreStats());
  EXPECT_TRUE(service.Store().IsAchieved("ACH_NORMAL_X2"));
  EXPECT_STREQ(SteamUserStats()->GetAchievementDisplayAttribute("ACH_NORMAL_X2", "desc"),
               "Reach a x2 multiplier in Normal mode.");
  // An unknown attribute key gives an empty string, which EXPECT_STREQ can compare, not null.
  EXPECT_STREQ(SteamUserStats()->GetAchievementDisplayAttribute("ACH_NORMAL_X2", "other"), "");
  SteamAPI_Shutdown();
}

TEST(SteamLocalService, UploadsKeepTheBestScore) {
  SteamLocalService service(MemoryOnly());
  ASSERT_TRUE(SteamAPI_Init());
  struct Uploads {
    std::vector<LeaderboardScoreUploaded_t> got;
    void On(LeaderboardScoreUploaded_t* r, bool) { got.push_back(*r); }
  } uploads;
  CCallResult<Uploads, LeaderboardScoreUploaded_t> result;
  SteamLeaderboard_t board = 1;  // "1 - Normal"
  // Each upload attaches the result and runs one pass, so every answer arrives before the next
  // upload is made.
  auto upload = [&](int32_t score) {
    result.Set(SteamUserStats()->UploadLeaderboardScore(board, k_ELeaderboardUploadScoreMethodKeepBest, score,
                                                        nullptr, 0),
               &uploads, &Uploads::On);
    SteamAPI_RunCallbacks();
  };
  // With KeepBest, 500 becomes the first score at rank 1, 300 is lower and changes nothing, and
  // 800 replaces it as the best.
  upload(500);
  upload(300);
  upload(800);
  ASSERT_EQ(uploads.got.size(), 3u);
  EXPECT_TRUE(uploads.got[0].m_bSuccess);
  EXPECT_TRUE(uploads.got[0].m_bScoreChanged);
  EXPECT_EQ(uploads.got[0].m_nGlobalRankNew, 1);
  EXPECT_FALSE(uploads.got[1].m_bScoreChanged);
  // The answer to the refused upload still reports the score that was sent, 300.
  EXPECT_EQ(uploads.got[1].m_nScore, 300);
  EXPECT_TRUE(uploads.got[2].m_bScoreChanged);
  EXPECT_EQ(service.Store().Board("1 - Normal")->best, 800);
  // An unknown board handle returns call handle 0 instead of a pending call.
  EXPECT_EQ(SteamUserStats()->UploadLeaderboardScore(99, k_ELeaderboardUploadScoreMethodKeepBest, 1, nullptr, 0), 0u);
  SteamAPI_Shutdown();
}

}  // namespace
