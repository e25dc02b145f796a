// System and Steam family.
#include "framework/filesystem/zfilescript.h"
#include "framework/system/zsystemscript.h"
#include "steam/steamscript.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"

namespace {

// A null name answers false without touching the cache.
SQInteger SystemCacheFile(HSQUIRRELVM v) {
  const char* name = zBindString(v, 2);
  return zBindReturnBool(v, name && zScriptSystemCacheFile(name));
}

// The argument is read as a 32-bit integer and passed as is.
SQInteger SystemSleep(HSQUIRRELVM v) {
  zSystemSleep(zBindInt32(v, 2));
  return 0;
}

// The clock is in raw ticks. Dividing by SystemGetClockFrequency gives seconds; for example,
// 3000000 ticks at 1000000 per second is 3 seconds.
SQInteger SystemGetClock(HSQUIRRELVM v) {
  return zBindReturnInteger(v, zSystemGetClock());
}

SQInteger SystemGetClockFrequency(HSQUIRRELVM v) {
  return zBindReturnInteger(v, zSystemGetClockFrequency());
}

SQInteger SystemGetLocale(HSQUIRRELVM v) { return zBindReturnString(v, zSystemGetLocale()); }
SQInteger SystemGetPlatform(HSQUIRRELVM v) { return zBindReturnString(v, zSystemGetPlatform()); }

// The single argument is narrowed to 32 bits before it reaches zSystemRand.
SQInteger SystemRand(HSQUIRRELVM v) {
  return zBindReturnInteger(v, zSystemRand(zBindInt32(v, 2)));
}

SQInteger SystemSeedRand(HSQUIRRELVM v) {
  // Seeding with the same value is meant to let SystemRand repeat its sequence.
  zSystemSeedRand(zBindInt32(v, 2));
  return 0;
}

SQInteger SteamSendScore(HSQUIRRELVM v) {
  // Argument 2 is read as an integer and argument 3 as a float.
  SteamScript::SteamSendScore(zBindInt32(v, 2), zBindFloat(v, 3));
  return 0;
}

SQInteger SteamSendScoreFinished(HSQUIRRELVM v) { return zBindReturnBool(v, SteamScript::SteamSendScoreFinished()); }

SQInteger SteamShowStats(HSQUIRRELVM v) {
  SteamScript::SteamShowStats();
  return 0;
}

SQInteger SteamSendAchievement(HSQUIRRELVM v) {
  // The string is forwarded as read, with no null check here.
  SteamScript::SteamSendAchievement(zBindString(v, 2));
  return 0;
}

SQInteger SteamStatsReceived(HSQUIRRELVM v) { return zBindReturnBool(v, SteamScript::SteamStatsReceived()); }
SQInteger SteamCanSendScores(HSQUIRRELVM v) { return zBindReturnBool(v, SteamScript::SteamCanSendScores()); }
// The string object returned for the given index is pushed through its CStr().
SQInteger SteamStatsGetScore(HSQUIRRELVM v) { return zBindReturnString(v, SteamScript::SteamStatsGetScore(zBindInt32(v, 2)).CStr()); }
SQInteger SteamStatsGetRank(HSQUIRRELVM v) { return zBindReturnString(v, SteamScript::SteamStatsGetRank(zBindInt32(v, 2)).CStr()); }
SQInteger SteamStatsGetAchievementsCountString(HSQUIRRELVM v) {
  return zBindReturnString(v, SteamScript::SteamStatsGetAchievementsCountString().CStr());
}
SQInteger SteamStatsGetAchievementsScoreString(HSQUIRRELVM v) {
  return zBindReturnString(v, SteamScript::SteamStatsGetAchievementsScoreString().CStr());
}
SQInteger SteamCanAccessOnlineStats(HSQUIRRELVM v) { return zBindReturnBool(v, SteamScript::SteamCanAccessOnlineStats()); }

// The typemasks are '.' for the receiver, 's' a string, 'i' an integer, 'n' any number and 'f' a
// float.
const zBindFunction kFunctions[] = {
    {"SystemCacheFile", ".s", SystemCacheFile},
    {"SystemSleep", ".i", SystemSleep},
    {"SystemGetClock", ".", SystemGetClock},
    {"SystemGetClockFrequency", ".", SystemGetClockFrequency},
    {"SystemGetLocale", ".", SystemGetLocale},
    {"SystemGetPlatform", ".", SystemGetPlatform},
    {"SystemRand", ".n", SystemRand},
    {"SystemSeedRand", ".n", SystemSeedRand},
    {"SteamSendScore", ".if", SteamSendScore},
    {"SteamSendScoreFinished", ".", SteamSendScoreFinished},
    {"SteamShowStats", ".", SteamShowStats},
    {"SteamSendAchievement", ".s", SteamSendAchievement},
    {"SteamStatsReceived", ".", SteamStatsReceived},
    {"SteamCanSendScores", ".", SteamCanSendScores},
    {"SteamStatsGetScore", ".i", SteamStatsGetScore},
    {"SteamStatsGetRank", ".i", SteamStatsGetRank},
    {"SteamStatsGetAchievementsCountString", ".", SteamStatsGetAchievementsCountString},
    {"SteamStatsGetAchievementsScoreString", ".", SteamStatsGetAchievementsScoreString},
    {"SteamCanAccessOnlineStats", ".", SteamCanAccessOnlineStats},
};

}  // namespace

// The family has functions only: no constants, no null handles and no registration hook.
const zBindFamily kBindSystemFamily = {"SystemAndSteam", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
                                       nullptr, 0, nullptr, 0, nullptr};
