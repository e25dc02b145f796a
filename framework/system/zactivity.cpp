/*
 * Holds the current activity in a process-wide atomic and maps activity numbers to names.
 */
#include "framework/system/zactivity.h"

#include <atomic>

namespace {
std::atomic<int32_t> g_activity{kActivityRoot};

constexpr const char* kNames[] = {
#define ZACTIVITY_NAME(id, name) name,
    ZACTIVITY_LIST(ZACTIVITY_NAME)
#undef ZACTIVITY_NAME
};
// Keeps the name table as long as the enum, so every valid id indexes a name.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == kActivityCount);
}  // namespace

int32_t zGetActivity() { return g_activity.load(std::memory_order_relaxed); }

int32_t zSetActivity(int32_t activity) {
  return g_activity.exchange(activity, std::memory_order_relaxed);
}

const char* zActivityName(int32_t activity) {
  if (activity < 0 || activity >= kActivityCount) return "Invalid";
  return kNames[activity];
}
