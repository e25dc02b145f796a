#pragma once
// zMutex: a lock that its owner may take again (re-entrant), waiting without
// time-out. Each Lock() by the owner needs its own Unlock(). An Unlock() by a
// thread that does not own the lock is refused with a log line.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class zMutex {
 public:
  zMutex() = default;
  zMutex(const zMutex&) = delete;
  zMutex& operator=(const zMutex&) = delete;

  // Waits until the lock is free or already owned by the calling thread.
  void Lock();
  // Takes the lock only when that needs no waiting.
  bool TryLock();
  // Releases one level; false (and a log line) when the caller is not the owner.
  bool Unlock();
  // True when the calling thread holds the lock.
  bool IsOwnedByCaller() const;

 private:
  mutable std::mutex state_;
  std::condition_variable released_;
  std::thread::id owner_;
  int32_t depth_ = 0;
};

// Holds a zMutex for a scope.
class zMutexLock {
 public:
  explicit zMutexLock(zMutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~zMutexLock() { mutex_.Unlock(); }
  zMutexLock(const zMutexLock&) = delete;
  zMutexLock& operator=(const zMutexLock&) = delete;

 private:
  zMutex& mutex_;
};
