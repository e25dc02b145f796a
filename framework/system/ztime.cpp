/*
 * Answers monotonic microseconds from steady_clock, or from an installed source function while one
 * is set. zManualTime installs itself as that source for its lifetime.
 */
#include "framework/system/ztime.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<zTimeSourceFn> g_fn{nullptr};
std::atomic<void*> g_user{nullptr};
}  // namespace

int64_t zTimeNowMicroseconds() {
  zTimeSourceFn fn = g_fn.load(std::memory_order_acquire);
  if (fn) return fn(g_user.load(std::memory_order_acquire));
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void zTimeSetSource(zTimeSourceFn fn, void* user) {
  // The user pointer is stored before the function, so a reader that loads the new function with
  // acquire also sees its pointer.
  g_user.store(user, std::memory_order_release);
  g_fn.store(fn, std::memory_order_release);
}

zManualTime::zManualTime(int64_t start_us) : now_(start_us) {
  zTimeSetSource([](void* self) { return static_cast<zManualTime*>(self)->Now(); }, this);
}

zManualTime::~zManualTime() { zTimeSetSource(nullptr, nullptr); }
