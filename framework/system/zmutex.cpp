/*
 * Builds a re-entrant lock from a plain mutex guarding owner and depth, plus a condition variable
 * that wakes a waiter when depth reaches zero.
 */
#include "framework/system/zmutex.h"

#include "framework/data_structure/zlog.h"

void zMutex::Lock() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(state_);
  if (depth_ > 0 && owner_ == self) {
    ++depth_;
    return;
  }
  // The predicate is rechecked on every wake-up, so a spurious wake-up keeps the thread waiting.
  released_.wait(guard, [this] { return depth_ == 0; });
  owner_ = self;
  depth_ = 1;
}

bool zMutex::TryLock() {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> guard(state_);
  if (depth_ > 0 && owner_ != self) return false;
  owner_ = self;
  ++depth_;
  return true;
}

bool zMutex::Unlock() {
  {
    std::lock_guard<std::mutex> guard(state_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) {
      ZLOG_ERROR("zMutex::Unlock") << "Mutex released by a thread that does not hold it.\n";
      return false;
    }
    if (--depth_ > 0) return true;
    owner_ = std::thread::id();
  }
  // Notifies only on the last release, after state_ is unlocked.
  released_.notify_one();
  return true;
}

bool zMutex::IsOwnedByCaller() const {
  std::lock_guard<std::mutex> guard(state_);
  return depth_ > 0 && owner_ == std::this_thread::get_id();
}
