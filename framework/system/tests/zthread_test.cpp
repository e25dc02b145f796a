/*
 * Tests zThread's suspended start, resume, cancel, join and restart, and zMutex's re-entrance and
 * exclusion. GatedThread spins in its body until the test sets release, so state can be checked
 * while the body is known to be running. CountingThread adds 1000 to a shared counter, so the
 * total shows whether each body ran.
 */
#include "framework/system/zthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/data_structure/zlog.h"
#include "framework/system/zmutex.h"

namespace {

// A body that returns a chosen result once released by the test.
class GatedThread : public zThread {
 public:
  explicit GatedThread(bool result) : result_(result) {}
  // Joins here because, once this destructor finishes, a still-running Run() would read release
  // and result_ from a destroyed object.
  ~GatedThread() override { Wait(); }  // the body uses our members
  bool Run() override {
    ran.store(true);
    while (!release.load()) std::this_thread::yield();
    return result_;
  }
  std::atomic<bool> ran{false};
  std::atomic<bool> release{false};

 private:
  bool result_;
};

TEST(zThread, ExitCodeRunningFlagAndJoin) {
  for (bool result : {true, false}) {
    GatedThread thread(result);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.ExitCode(), -1);
    EXPECT_FALSE(thread.Resume());  // not started

    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.Start());  // already started
    EXPECT_FALSE(thread.ran.load());  // created suspended

    ASSERT_TRUE(thread.Resume());
    EXPECT_FALSE(thread.Resume());
    while (!thread.ran.load()) std::this_thread::yield();
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_EQ(thread.ExitCode(), -1);

    thread.release.store(true);
    thread.Wait();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.ExitCode(), result ? 1 : 0);

    // Joined threads can be started again.
    thread.release.store(false);
    ASSERT_TRUE(thread.Start());
    thread.release.store(true);
    ASSERT_TRUE(thread.Resume());
    thread.Close();
    EXPECT_EQ(thread.ExitCode(), result ? 1 : 0);
  }
}

TEST(zThread, NeverResumedThreadIsCancelledNotRun) {
  GatedThread thread(true);
  ASSERT_TRUE(thread.Start());
  // Wait cancels the never-resumed thread, so Run is skipped and the exit code keeps the -1 that
  // Start stored.
  thread.Wait();
  EXPECT_FALSE(thread.ran.load());
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.ExitCode(), -1);
}

class CountingThread : public zThread {
 public:
  explicit CountingThread(std::atomic<int>& counter, bool join_in_destructor)
      : counter_(counter), join_(join_in_destructor) {}
  ~CountingThread() override {
    if (join_) Wait();
  }
  bool Run() override {
    for (int i = 0; i < 1000; ++i) counter_.fetch_add(1);
    return true;
  }

 private:
  std::atomic<int>& counter_;
  bool join_;
};

TEST(zThread, DestructionJoins) {
  std::atomic<int> counter{0};
  {
    CountingThread thread(counter, true);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.Resume());
  }
  EXPECT_EQ(counter.load(), 1000);
  // The base destructor joins a thread that finished its body...
  {
    CountingThread finished(counter, false);
    ASSERT_TRUE(finished.Start());
    ASSERT_TRUE(finished.Resume());
    while (finished.IsRunning()) std::this_thread::yield();
  }
  EXPECT_EQ(counter.load(), 2000);
  // ...and cancels one that was never resumed.
  {
    CountingThread never(counter, false);
    ASSERT_TRUE(never.Start());
  }
  EXPECT_EQ(counter.load(), 2000);
}

TEST(zMutex, ReentrantForItsOwnerOnly) {
  zMutex mutex;
  mutex.Lock();
  mutex.Lock();  // the owner takes it again without waiting
  // The owner's TryLock also succeeds and adds a third level, which is why three Unlocks follow.
  EXPECT_TRUE(mutex.TryLock());
  EXPECT_TRUE(mutex.IsOwnedByCaller());

  // Tries the lock from a new thread, which is never the owner, and releases it again if taken.
  auto other_can_take = [&] {
    bool taken = false;
    std::thread other([&] {
      taken = mutex.TryLock();
      if (taken) mutex.Unlock();
    });
    other.join();
    return taken;
  };
  EXPECT_FALSE(other_can_take());
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_FALSE(other_can_take());  // still held once
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_FALSE(mutex.IsOwnedByCaller());
  EXPECT_TRUE(other_can_take());

  zLogCapture log;
  EXPECT_FALSE(mutex.Unlock());  // not held
  EXPECT_TRUE(log.Contains("[!] zMutex::Unlock ("));
}

TEST(zMutex, WaitersGetTheLockWhenTheOwnerReleasesAllLevels) {
  zMutex mutex;
  int shared = 0;
  constexpr int kThreads = 4, kRounds = 2000;
  std::thread threads[kThreads];
  for (auto& t : threads) {
    // Each round takes the lock twice, so a waiter enters only after both zMutexLock destructors
    // release. Any lost increment would leave the total below 8000.
    t = std::thread([&] {
      for (int i = 0; i < kRounds; ++i) {
        zMutexLock outer(mutex);
        zMutexLock inner(mutex);
        ++shared;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared, kThreads * kRounds);
}

}  // namespace
