#include "framework/system/zsystemscript.h"

#include "framework/data_structure/zlog.h"
#include "framework/system/zclock.h"
#include "framework/system/zrandom.h"

int32_t zSystemGetClock() { return static_cast<int32_t>(static_cast<uint32_t>(zClockNow())); }

int32_t zSystemGetClockFrequency() { return kClockFrequency; }

int32_t zSystemRand(int32_t n) {
  // A negative bound would make the unsigned modulo answer negative numbers
  // above the bound; it gives 0 like a bound of 0.
  const uint32_t value = zSystemRandom().Integer(n > 0 ? static_cast<uint32_t>(n) : 0);
  return static_cast<int32_t>(value);
}

void zSystemSeedRand(int32_t seed) { zSystemRandom().Seed(static_cast<uint32_t>(seed)); }

void zSystemSleep(int32_t milliseconds) {
  if (milliseconds > 0) zClockSleep(milliseconds);
}

const char* zSystemGetLocale() { return "EN"; }

const char* zSystemGetPlatform() { return "Win32"; }

bool zLoadThreadIsDone() {
  ZLOG_WARNING("LoadThreadIsDone") << kLoadThreadIsDoneWarning;
  return true;
}
