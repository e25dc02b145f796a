// SteamAchievements, SteamLeaderboards and the Steam script functions over
// the local service.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/data_structure/zlog.h"
#include "steam/steam_api.h"
#include "steam/steamachievements.h"
#include "steam/steamleaderboards.h"
#include "steam/steamlocalservice.h"
#include "steam/steamobjects.h"
#include "steam/steamschema.h"
#include "steam/steamscript.h"
#include "testsupport/testsupport.h"

namespace {

using namespace SteamScript;

using kvtest::ScopedEnv;

// One "process": the service, SteamAPI_Init and the two objects made the way
// the launcher makes them.
class SteamRun {
 public:
  // service is declared before boards and achievements, so it is built first and destroyed last.
  // The destructor's Stop therefore releases the objects while the service still exists.
  explicit SteamRun(SteamLocalOptions options) : service(std::move(options)) {}
  ~SteamRun() { Stop(); }

  // Switches that must hold before start-up are set on service first.
  bool Start() {
    // Fails when the service is set not running. The objects then stay null, and the script
    // functions answer false or "-".
    if (!SteamAPI_Init()) return false;
    // The order follows SteamCreateProcessObjects: the leaderboards object and its look-ups first,
    // then the achievements object, then registration.
    boards = std::make_unique<SteamLeaderboards>();
    boards->FindLeaderboards();
    std::vector<SteamAchievement> table = SteamBrisquelAchievements();
    achievements = std::make_unique<SteamAchievements>(table.data(), static_cast<int>(table.size()));
    // Until this call the script functions cannot see the objects and answer as if Steam were
    // absent.
    SteamSetProcessObjects(achievements.get(), boards.get());
    return true;
  }
  void Stop() {
    // Unregisters first, so no script function can reach an object after reset deletes it.
    SteamSetProcessObjects(nullptr, nullptr);
    boards.reset();
    achievements.reset();
    SteamAPI_Shutdown();
  }
  // One game frame as the run loop does it.
  void Frame(int count = 1) {
    for (int i = 0; i < count; ++i) {
      // The step comes before the callbacks, so a store started in this frame can be answered in
      // the same frame.
      achievements->AchievementsStep();
      SteamAPI_RunCallbacks();
    }
  }
  // Frames until nothing is in flight (bounded).
  void Settle() {
    // The 200-frame cap keeps a stuck queue from hanging a test. The loop ends once neither the
    // service nor the achievements object holds anything.
    for (int i = 0; i < 200 && (service.QueuedAnswers() > 0 || achievements->PendingCount() > 0); ++i) Frame();
  }

  SteamLocalService service;
  std::unique_ptr<SteamLeaderboards> boards;
  std::unique_ptr<SteamAchievements> achievements;
};

class SteamBridge : public ::testing::Test {
 protected:
  SteamLocalOptions Options() {
    SteamLocalOptions o;
    // Each test gets its own store under a fresh temporary directory, so stores never leak between
    // tests.
    o.store_directory = tmp.Path() + "/brisquel";
    return o;
  }
  std::string StorePath() const { return tmp.Path() + "/brisquel/steam-store.txt"; }
  void WriteStore(const std::string& records) {
    // Only the header is prepended, so records holds the lines that follow it exactly.
    ASSERT_TRUE(tmp.Write("brisquel/steam-store.txt", std::string(kSteamStoreHeader) + "\n" + records));
  }

  kvtest::TempDir tmp;
};

TEST(SteamSchema, TableHoldsTheFortyApiNamesInOrder) {
  std::vector<SteamAchievement> table = SteamBrisquelAchievements();
  ASSERT_EQ(table.size(), 40u);
  EXPECT_EQ(table[0].api_name, "ACH_NORMAL_X2");
  EXPECT_EQ(table[16].api_name, "ACH_NORMAL_LVL_100");
  EXPECT_EQ(table[21].api_name, "ACH_BLOCK_ATTACK_PTS_3000");
  EXPECT_EQ(table[34].api_name, "ACH_COOP_LVL_40");
  EXPECT_EQ(table[39].api_name, "ACH_TEAMPLAY_4P");
  for (int i = 0; i < 40; ++i) {
    // The id of each entry equals its table position, which is what Achievement(n) indexes below.
    EXPECT_EQ(table[i].id, i);
    EXPECT_FALSE(table[i].achieved);
    // Descriptions start empty and are filled from the service's texts once the statistics arrive,
    // as checked at the end of the start-up test.
    EXPECT_TRUE(table[i].description.IsEmpty());
    EXPECT_FALSE(table[i].name.IsEmpty());
  }
  EXPECT_STREQ(SteamLeaderboards::Name(3), "4 - Cooperative Mode");
  // Index 5 is one past the last board, so it gives null.
  EXPECT_EQ(SteamLeaderboards::Name(5), nullptr);
}

TEST(SteamSchema, DigitsAreGroupedByThreeFromTheRight) {
  struct Case {
    int64_t value;
    const char* text;
  };
  // The cases cover the 999/1000 group boundary, trailing zero groups, a negative value, and
  // INT64_MIN, whose magnitude has no positive int64.
  const Case cases[] = {{0, "0"},         {7, "7"},
                        {999, "999"},     {1000, "1 000"},
                        {1234567, "1 234 567"}, {100000, "100 000"},
                        {-1234, "-1 234"}, {INT_MAX, "2 147 483 647"},
                        {INT64_MIN, "-9 223 372 036 854 775 808"}};
  for (const Case& c : cases) EXPECT_EQ(SteamGroupDigits(c.value), c.text);
}

TEST_F(SteamBridge, StartUpFindsTheBoardsOneAfterAnotherThenDownloadsOwnEntries) {
  WriteStore(
      "best 1234567 1 1 - Normal\n"
      "rival 2000000 1 - Normal\n"
      "rival 1000 1 - Normal\n"
      "best 999 1 3 - Block Attack\n");
  SteamRun run(Options());
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(run.boards->IsBusy());
  EXPECT_TRUE(run.achievements->HasPendingWork());  // statistics requested
  // Each callback pass completes exactly one more look-up, which shows the five finds run one
  // after another.
  for (int i = 1; i <= 5; ++i) {
    SteamAPI_RunCallbacks();
    EXPECT_EQ(run.boards->FindsDone(), i);
  }
  EXPECT_TRUE(run.achievements->StatsReceived());
  EXPECT_FALSE(run.boards->DownloadsComplete());
  EXPECT_FALSE(SteamStatsReceived());
  EXPECT_EQ(SteamStatsGetScore(0), "-");  // not before the downloads complete
  // Five more passes are needed, one per board download, before the own entries can be shown.
  for (int i = 0; i < 5; ++i) SteamAPI_RunCallbacks();
  EXPECT_TRUE(run.boards->DownloadsComplete());
  EXPECT_FALSE(run.boards->IsBusy());
  EXPECT_TRUE(SteamStatsReceived());
  EXPECT_TRUE(SteamCanSendScores());

  EXPECT_EQ(SteamStatsGetScore(0), "1 234 567");
  // The rival at 2000000 is above 1234567 and the rival at 1000 is below it, so the player's rank
  // is 2.
  EXPECT_EQ(SteamStatsGetRank(0), "2");  // one rival above
  EXPECT_EQ(SteamStatsGetScore(2), "999");
  EXPECT_EQ(SteamStatsGetRank(2), "1");
  // Board 1 has no best line in the store, so both answers fall back to "-".
  EXPECT_EQ(SteamStatsGetScore(1), "-");  // no entry on that board
  EXPECT_EQ(SteamStatsGetRank(1), "-");
  EXPECT_EQ(SteamStatsGetAchievementsCountString(), "0 / 40");
  EXPECT_EQ(SteamStatsGetAchievementsScoreString(), "0");
  EXPECT_TRUE(SteamCanAccessOnlineStats());
  // Steam's own display texts replace the initial ones.
  EXPECT_EQ(run.achievements->Achievement(0)->description, "Reach a x2 multiplier in Normal mode.");
}

TEST_F(SteamBridge, AchievementsAreStoredOneAfterAnotherInQueueOrder) {
  // Stores ACH_NORMAL_X4, which is table index 1.
  WriteStore("achieved ACH_NORMAL_X4\n");
  SteamRun run(Options());
  ASSERT_TRUE(run.Start());
  run.Settle();
  EXPECT_TRUE(run.achievements->Achievement(1)->achieved);

  EXPECT_FALSE(run.achievements->QueueAchievement("ACH_NOPE"));
  EXPECT_FALSE(run.achievements->QueueAchievement("ach_normal_x2"));  // exact comparison
  // An already achieved name is accepted but not queued, as the zero pending count shows.
  EXPECT_TRUE(run.achievements->QueueAchievement("ACH_NORMAL_X4"));   // already achieved
  EXPECT_EQ(run.achievements->PendingCount(), 0);

  SteamSendAchievement("ACH_COOP_X8");
  SteamSendAchievement("ACH_NORMAL_X2");
  EXPECT_EQ(run.achievements->PendingCount(), 2);
  EXPECT_TRUE(run.achievements->HasPendingWork());
  EXPECT_FALSE(SteamCanSendScores());

  run.achievements->AchievementsStep();
  EXPECT_EQ(run.service.StoreStatsCalls(), 1);
  EXPECT_TRUE(run.achievements->IsStoring());
  // Index 26 is ACH_COOP_X8, the first name queued, so stores follow queue order.
  EXPECT_EQ(run.achievements->StoringIndex(), 26);
  run.achievements->AchievementsStep();  // waits for the first store
  EXPECT_EQ(run.service.StoreStatsCalls(), 1);
  SteamAPI_RunCallbacks();
  EXPECT_TRUE(run.achievements->Achievement(26)->achieved);
  EXPECT_FALSE(run.achievements->Achievement(0)->achieved);
  EXPECT_FALSE(run.achievements->IsStoring());
  EXPECT_EQ(run.service.UploadCalls(), 0);  // the total waits for an empty queue
  run.achievements->AchievementsStep();
  EXPECT_EQ(run.service.StoreStatsCalls(), 2);
  SteamAPI_RunCallbacks();
  EXPECT_TRUE(run.achievements->Achievement(0)->achieved);
  EXPECT_FALSE(run.achievements->HasPendingWork());
  EXPECT_EQ(run.service.UploadCalls(), 1);
  // There are no mode scores and 3 achievements, so the total is 3 × 100 = 300.
  EXPECT_EQ(run.service.LastUpload(), std::make_pair(std::string("5 - TOTAL"), 300));
  EXPECT_EQ(run.service.Store().achieved,
            (std::vector<std::string>{"ACH_NORMAL_X4", "ACH_COOP_X8", "ACH_NORMAL_X2"}));
  EXPECT_EQ(SteamStatsGetAchievementsCountString(), "3 / 40");
  EXPECT_EQ(SteamStatsGetAchievementsScoreString(), "300");
}

TEST_F(SteamBridge, AchievementSentBeforeTheStatisticsIsStoredOnceTheyArrive) {
  SteamLocalOptions options = Options();
  // Delays the service's answers, so the three frames below pass before the statistics arrive.
  options.delivery_delay = 4;
  SteamRun run(options);
  ASSERT_TRUE(run.Start());
  EXPECT_TRUE(run.achievements->QueueAchievement("ACH_VERSUS_3P"));
  // Queuing the same name twice leaves one pending entry.
  EXPECT_TRUE(run.achievements->QueueAchievement("ACH_VERSUS_3P"));  // kept once
  EXPECT_EQ(run.achievements->PendingCount(), 1);
  run.Frame(3);
  EXPECT_FALSE(run.achievements->StatsReceived());
  EXPECT_EQ(run.service.StoreStatsCalls(), 0);
  run.Settle();
  EXPECT_TRUE(run.achievements->Achievement(36)->achieved);
  EXPECT_TRUE(run.service.Store().IsAchieved("ACH_VERSUS_3P"));
}

TEST_F(SteamBridge, SecondModeScoreIsRefusedWhileTheFirstUploads) {
  SteamRun run(Options());
  ASSERT_TRUE(run.Start());
  run.Settle();
  EXPECT_TRUE(SteamSendScoreFinished());

  // 1500.9 is truncated, so the Normal board receives 1500, as checked below.
  SteamSendScore(0, 1500.9);
  EXPECT_EQ(run.boards->UploadState(), SteamLeaderboards::kUploadingScore);
  EXPECT_FALSE(SteamSendScoreFinished());
  EXPECT_TRUE(run.boards->IsBusy());
  // A second score is refused while the first upload and its total are under way.
  EXPECT_FALSE(run.boards->UploadScore(1, 50));
  EXPECT_EQ(run.service.UploadCalls(), 1);
  EXPECT_EQ(run.service.LastUpload(), std::make_pair(std::string("1 - Normal"), 1500));

  // Each callback pass advances the state by one step: mode score, then total, then finished.
  SteamAPI_RunCallbacks();  // mode score in: the total follows
  EXPECT_EQ(run.boards->UploadState(), SteamLeaderboards::kUploadingTotal);
  EXPECT_EQ(run.service.LastUpload(), std::make_pair(std::string("5 - TOTAL"), 1500));
  EXPECT_FALSE(SteamSendScoreFinished());
  SteamAPI_RunCallbacks();  // total in: nothing further
  EXPECT_EQ(run.boards->UploadState(), SteamLeaderboards::kUploadFinished);
  EXPECT_TRUE(SteamSendScoreFinished());
  run.Frame(3);
  EXPECT_EQ(run.service.UploadCalls(), 2);
  EXPECT_FALSE(run.boards->IsBusy());
  EXPECT_EQ(SteamStatsGetScore(0), "1 500");
  EXPECT_EQ(SteamStatsGetRank(0), "1");
  EXPECT_EQ(SteamStatsGetScore(4), "1 500");
}

TEST_F(SteamBridge, TotalIsTheFourModeScoresPlusOneHundredPerAchievement) {
  WriteStore(
      "achieved ACH_NORMAL_X2\n"
      "achieved ACH_COOP_X2\n"
      "best 1000 1 1 - Normal\n"
      "best 2000 1 2 - Time Attack\n"
      "best 3000 1 3 - Block Attack\n"
      "best 4000 1 4 - Cooperative Mode\n"
      "best 50 1 5 - TOTAL\n");
  SteamRun run(Options());
  ASSERT_TRUE(run.Start());
  run.Settle();
  // The four mode scores sum to 10000, and 2 achievements add 200. The stored TOTAL best of 50
  // plays no part.
  EXPECT_EQ(run.boards->Total(), 1000 + 2000 + 3000 + 4000 + 200);

  // A lower score is kept out by "keep the best": the cache keeps 2000.
  SteamSendScore(1, 5);
  run.Settle();
  EXPECT_EQ(run.service.LastUpload(), std::make_pair(std::string("5 - TOTAL"), 10200));
  EXPECT_EQ(SteamStatsGetScore(1), "2 000");
  EXPECT_EQ(SteamStatsGetScore(4), "10 200");

  // A stored achievement sends a fresh total.
  SteamSendAchievement("ACH_TEAMPLAY_4P");
  run.Settle();
  // The third achievement adds 100, so the total becomes 10300.
  EXPECT_EQ(run.service.LastUpload(), std::make_pair(std::string("5 - TOTAL"), 10300));
  EXPECT_EQ(run.service.Store().Board("5 - TOTAL")->best, 10300);
}

TEST_F(SteamBridge, ScoresOfZeroOrBelowAndBadIndicesAreNeverSent) {
  SteamRun run(Options());
  ASSERT_TRUE(run.Start());
  run.Settle();
  // 0.99 is truncated to 0, so all four scores are dropped.
  const double scores[] = {0.0, -5.0, 0.99, std::nan("")};
  for (double s : scores) SteamSendScore(0, s);
  const int indices[] = {-1, 5, 1000, INT_MIN};
  for (int i : indices) {
    SteamSendScore(i, 100);
    EXPECT_EQ(SteamStatsGetScore(i), "-");
    EXPECT_EQ(SteamStatsGetRank(i), "-");
  }
  EXPECT_EQ(run.service.UploadCalls(), 0);
  EXPECT_TRUE(SteamSendScoreFinished());

  // 1e12 exceeds INT_MAX and is sent as INT_MAX.
  SteamSendScore(2, 1e12);  // clamped, not undefined
  EXPECT_EQ(run.service.LastUpload(), std::make_pair(std::string("3 - Block Attack"), INT_MAX));
  run.Settle();
  // The other boards are empty and no achievements exist, so the total is the clamped INT_MAX.
  EXPECT_EQ(run.boards->Total(), INT_MAX);  // the total saturates
}

TEST_F(SteamBridge, MissingBoardIsSkippedAndTheOthersStillWork) {
  SteamRun run(Options());
  // Set before Start because the look-ups begin there.
  run.service.SetLeaderboardMissing("3 - Block Attack", true);
  zLogCapture log;
  ASSERT_TRUE(run.Start());
  run.Settle();
  EXPECT_TRUE(log.Contains("One Leaderboard could not be found\n"));
  EXPECT_FALSE(run.boards->Found(2));
  for (int i : {0, 1, 3, 4}) EXPECT_TRUE(run.boards->Found(i)) << i;
  EXPECT_TRUE(run.boards->DownloadsComplete());
  EXPECT_FALSE(run.boards->IsBusy());
  EXPECT_TRUE(SteamCanSendScores());
  // Board 2 was never found, so uploading to it is refused.
  EXPECT_FALSE(run.boards->UploadScore(2, 10));
  EXPECT_TRUE(run.boards->UploadScore(3, 10));
  run.Settle();
  EXPECT_EQ(SteamStatsGetScore(3), "10");
  EXPECT_EQ(SteamStatsGetScore(2), "-");
}

TEST_F(SteamBridge, FailedDownloadStillCompletesThePass) {
  SteamRun run(Options());
  run.service.SetDownloadFails(true);
  zLogCapture log;
  ASSERT_TRUE(run.Start());
  run.Settle();
  EXPECT_TRUE(log.Contains("could not be downloaded"));
  EXPECT_TRUE(run.boards->DownloadsComplete());
  EXPECT_FALSE(run.boards->IsBusy());
  EXPECT_EQ(SteamStatsGetScore(0), "-");
  run.service.SetDownloadFails(false);
  // A failed download does not block later uploads.
  EXPECT_TRUE(run.boards->UploadScore(0, 77));  // scores can still be sent
}

TEST_F(SteamBridge, FailedUploadFinishesTheUploadState) {
  SteamRun run(Options());
  ASSERT_TRUE(run.Start());
  run.Settle();
  run.service.SetUploadFails(true);
  zLogCapture log;
  EXPECT_TRUE(run.boards->UploadScore(0, 300));
  SteamAPI_RunCallbacks();
  EXPECT_TRUE(log.Contains("(Score could not be uploaded to Steam)\n"));
  EXPECT_EQ(run.boards->UploadState(), SteamLeaderboards::kUploadFinished);
  EXPECT_FALSE(run.boards->IsBusy());
  EXPECT_TRUE(SteamSendScoreFinished());
  EXPECT_EQ(SteamStatsGetScore(0), "-");
  // A failed upload leaves no best score on the service.
  EXPECT_EQ(run.service.Store().Board("1 - Normal"), nullptr);  // nothing recorded
  run.service.SetUploadFails(false);
  EXPECT_TRUE(run.boards->UploadScore(0, 300));  // not wedged
  run.Settle();
  EXPECT_EQ(SteamStatsGetScore(0), "300");
}

TEST_F(SteamBridge, FailedLookUpsStillLeadToCompleteDownloads) {
  SteamRun run(Options());
  run.service.SetFindFails(true);
  ASSERT_TRUE(run.Start());
  run.Settle();
  // Failed look-ups still count as done, so the download pass can complete.
  EXPECT_EQ(run.boards->FindsDone(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(run.boards->Found(i));
  EXPECT_TRUE(run.boards->DownloadsComplete());
  EXPECT_FALSE(run.boards->IsBusy());
  EXPECT_FALSE(run.boards->UploadScore(0, 1));
}

TEST_F(SteamBridge, FailedStatisticsRequestIsLoggedAndNothingWaits) {
  SteamRun run(Options());
  run.service.SetRequestStatsFails(true);
  zLogCapture log;
  ASSERT_TRUE(run.Start());
  run.Settle();
  EXPECT_TRUE(log.Contains("RequestStats - failed, 2\n"));
  EXPECT_FALSE(run.achievements->StatsReceived());
  EXPECT_FALSE(run.achievements->HasPendingWork());
  EXPECT_FALSE(SteamStatsReceived());
}

TEST_F(SteamBridge, FailedStoreLeavesTheAchievementLockedAndUnwritten) {
  SteamRun run(Options());
  ASSERT_TRUE(run.Start());
  run.Settle();
  run.service.SetStoreStatsFails(true);
  zLogCapture log;
  SteamSendAchievement("ACH_NORMAL_X6");
  run.Settle();
  EXPECT_TRUE(log.Contains("StatsStored - failed, 2\n"));
  EXPECT_FALSE(run.achievements->Achievement(2)->achieved);
  EXPECT_FALSE(run.achievements->IsStoring());
  EXPECT_FALSE(run.achievements->HasPendingWork());
  // The store file on disk never receives the achievement whose store failed.
  EXPECT_EQ(kvtest::ReadFile(StorePath()).find("ACH_NORMAL_X6"), std::string::npos);
  EXPECT_EQ(run.service.UploadCalls(), 0);  // no total after a failed store
}

TEST_F(SteamBridge, LoggedOffUserGetsNothingRequestedAndDashes) {
  SteamRun run(Options());
  run.service.SetLoggedOn(false);
  ASSERT_TRUE(run.Start());
  // With the user logged off, no statistics request is made at start-up.
  EXPECT_FALSE(run.achievements->IsRequesting());
  run.Settle();
  EXPECT_EQ(run.boards->FindsDone(), 0);
  EXPECT_FALSE(run.boards->IsBusy());
  EXPECT_FALSE(run.achievements->HasPendingWork());
  EXPECT_FALSE(run.achievements->QueueAchievement("ACH_NORMAL_X2"));
  EXPECT_FALSE(SteamCanAccessOnlineStats());
  EXPECT_FALSE(SteamStatsReceived());
  EXPECT_FALSE(SteamCanSendScores());
  EXPECT_EQ(SteamStatsGetScore(0), "-");
  SteamSendScore(0, 10);
  EXPECT_EQ(run.service.UploadCalls(), 0);
}

TEST_F(SteamBridge, ServiceNotRunning) {
  SteamRun run(Options());
  run.service.SetRunning(false);
  // Start fails before any object is made, so every script call below meets null objects.
  EXPECT_FALSE(run.Start());
  EXPECT_EQ(SteamUserStats(), nullptr);
  EXPECT_FALSE(SteamCanAccessOnlineStats());
  // Without the objects every script function answers false or "-".
  EXPECT_FALSE(SteamStatsReceived());
  EXPECT_FALSE(SteamCanSendScores());
  EXPECT_EQ(SteamStatsGetScore(0), "-");
  EXPECT_EQ(SteamStatsGetAchievementsCountString(), "-");
  EXPECT_EQ(SteamStatsGetAchievementsScoreString(), "-");
  SteamSendScore(0, 10);
  SteamSendAchievement("ACH_NORMAL_X2");
  SteamShowStats();
  EXPECT_EQ(run.service.UploadCalls(), 0);
}

TEST_F(SteamBridge, ServiceStoppingMidRunEndsEveryWait) {
  SteamRun run(Options());
  ASSERT_TRUE(run.Start());
  run.Frame();
  // Stopping the service ends every wait at once, without further frames.
  run.service.SetRunning(false);
  EXPECT_FALSE(run.boards->IsBusy());
  EXPECT_FALSE(run.achievements->HasPendingWork());
  EXPECT_FALSE(run.achievements->QueueAchievement("ACH_NORMAL_X2"));
  EXPECT_FALSE(run.boards->UploadScore(0, 5));
}

TEST_F(SteamBridge, UnlocksAndScoresPersistIntoTheNextRun) {
  ScopedEnv xdg("XDG_DATA_HOME", tmp.Path().c_str());
  // With no store directory given, the service derives it from XDG_DATA_HOME, which points into
  // the temporary directory.
  SteamLocalOptions options;  // store directory from XDG_DATA_HOME
  {
    SteamRun first(options);
    ASSERT_TRUE(first.Start());
    first.Settle();
    SteamSendAchievement("ACH_VERSUS_2P");
    SteamSendScore(0, 4321);
    first.Settle();
    EXPECT_EQ(first.service.StorePath(), StorePath());
  }
  std::string text = kvtest::ReadFile(StorePath());
  EXPECT_NE(text.find("achieved ACH_VERSUS_2P\n"), std::string::npos) << text;
  EXPECT_NE(text.find("best 4321 1 1 - Normal\n"), std::string::npos) << text;
  // 4321 from the Normal score plus 100 for one achievement gives 4421.
  EXPECT_NE(text.find("best 4421 1 5 - TOTAL\n"), std::string::npos) << text;

  SteamRun second(options);
  ASSERT_TRUE(second.Start());
  second.Settle();
  EXPECT_TRUE(second.achievements->Achievement(35)->achieved);
  // The second run reads the first run's store, so the name counts as already achieved and is not
  // queued.
  EXPECT_TRUE(second.achievements->QueueAchievement("ACH_VERSUS_2P"));
  EXPECT_EQ(second.achievements->PendingCount(), 0);
  EXPECT_EQ(SteamStatsGetAchievementsCountString(), "1 / 40");
  EXPECT_EQ(SteamStatsGetScore(0), "4 321");
  EXPECT_EQ(SteamStatsGetRank(0), "1");
  EXPECT_EQ(SteamStatsGetScore(4), "4 421");
}

TEST_F(SteamBridge, UnreadableStoreIsSetAsideNotOverwritten) {
  // The file's first line is not the header, so the whole file is rejected and moved aside.
  ASSERT_TRUE(tmp.Write("brisquel/steam-store.txt", "garbage\n"));
  zLogCapture log;
  SteamRun run(Options());
  ASSERT_TRUE(run.Start());
  run.Settle();
  EXPECT_EQ(kvtest::ReadFile(StorePath() + ".bad"), "garbage\n");
  SteamSendAchievement("ACH_NORMAL_X2");
  run.Settle();
  EXPECT_NE(kvtest::ReadFile(StorePath()).find("ACH_NORMAL_X2"), std::string::npos);
  // The later save writes a new store and leaves the copy aside untouched.
  EXPECT_EQ(kvtest::ReadFile(StorePath() + ".bad"), "garbage\n");
}

TEST_F(SteamBridge, StatsOverlayLogsTheSummaryAndOpensAPageWhenAnOpenerIsSet) {
  WriteStore("achieved ACH_NORMAL_X2\nbest 4321 1 1 - Normal\n");
  SteamRun run(Options());
  ASSERT_TRUE(run.Start());
  run.Settle();
  zLogCapture log;
  SteamShowStats();
  // Without an opener, showing the stats only logs a one-line summary.
  EXPECT_TRUE(log.Contains("[|] Stats: Achievements 1 / 40; 1 - Normal: 4 321 (rank 1); 2 - Time Attack: -"));

  std::vector<std::vector<std::string>> opened;
  // Records the command instead of launching it, so the test can check the page path.
  run.service.SetOpener([&](const std::vector<std::string>& argv) {
    opened.push_back(argv);
    return true;
  });
  SteamShowStats();
  ASSERT_EQ(opened.size(), 1u);
  std::string page = tmp.Path() + "/brisquel/stats.html";
  EXPECT_EQ(opened[0], (std::vector<std::string>{"xdg-open", page}));
  std::string html = kvtest::ReadFile(page);
  EXPECT_NE(html.find("<td>Normal x2</td><td>achieved</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("4 321 (rank 1)"), std::string::npos);

  // Only the "Stats" page is served: other pages are logged as unavailable and nothing is opened.
  SteamFriends()->ActivateGameOverlay("Friends");
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_TRUE(log.Contains("Overlay page 'Friends' is not available."));
}

}  // namespace
