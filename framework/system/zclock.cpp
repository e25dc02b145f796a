#include "framework/system/zclock.h"

#include <chrono>
#include <thread>

#include "framework/system/ztime.h"

namespace {
// Microseconds per tick: the counter frequency divided by the tick rate.
constexpr int64_t kMicrosecondsPerTick = 1'000'000 / kClockFrequency;
}  // namespace

int64_t zClockNow() { return zTimeNowMicroseconds() / kMicrosecondsPerTick; }

void zClockSleep(int32_t milliseconds) {
  if (milliseconds <= 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
