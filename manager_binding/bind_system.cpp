// System and Steam family.
#include "framework/filesystem/zfilescript.h"
#include "framework/system/zsystemscript.h"
#include "steam/steamscript.h"
#include "manager_binding/zbindregistry.h"

namespace {

int32_t Int32(HSQUIRRELVM v, SQInteger idx) { return static_cast<int32_t>(zBindInteger(v, idx)); }

SQInteger PushString(HSQUIRRELVM v, const char* text) {
  sq_pushstring(v, text ? text : "", -1);
  return 1;
}

SQInteger SystemCacheFile(HSQUIRRELVM v) {
  const char* name = zBindString(v, 2);
  sq_pushbool(v, (name && zScriptSystemCacheFile(name)) ? SQTrue : SQFalse);
  return 1;
}

SQInteger SystemSleep(HSQUIRRELVM v) {
  zSystemSleep(Int32(v, 2));
  return 0;
}

SQInteger SystemGetClock(HSQUIRRELVM v) {
  sq_pushinteger(v, zSystemGetClock());
  return 1;
}

SQInteger SystemGetClockFrequency(HSQUIRRELVM v) {
  sq_pushinteger(v, zSystemGetClockFrequency());
  return 1;
}

SQInteger SystemGetLocale(HSQUIRRELVM v) { return PushString(v, zSystemGetLocale()); }
SQInteger SystemGetPlatform(HSQUIRRELVM v) { return PushString(v, zSystemGetPlatform()); }

SQInteger SystemRand(HSQUIRRELVM v) {
  sq_pushinteger(v, zSystemRand(Int32(v, 2)));
  return 1;
}

SQInteger SystemSeedRand(HSQUIRRELVM v) {
  zSystemSeedRand(Int32(v, 2));
  return 0;
}

SQInteger SteamSendScore(HSQUIRRELVM v) {
  SteamScript::SteamSendScore(Int32(v, 2), zBindFloat(v, 3));
  return 0;
}

SQInteger PushBool(HSQUIRRELVM v, bool b) {
  sq_pushbool(v, b ? SQTrue : SQFalse);
  return 1;
}

SQInteger SteamSendScoreFinished(HSQUIRRELVM v) { return PushBool(v, SteamScript::SteamSendScoreFinished()); }

SQInteger SteamShowStats(HSQUIRRELVM v) {
  SteamScript::SteamShowStats();
  return 0;
}

SQInteger SteamSendAchievement(HSQUIRRELVM v) {
  SteamScript::SteamSendAchievement(zBindString(v, 2));
  return 0;
}

SQInteger SteamStatsReceived(HSQUIRRELVM v) { return PushBool(v, SteamScript::SteamStatsReceived()); }
SQInteger SteamCanSendScores(HSQUIRRELVM v) { return PushBool(v, SteamScript::SteamCanSendScores()); }
SQInteger SteamStatsGetScore(HSQUIRRELVM v) { return PushString(v, SteamScript::SteamStatsGetScore(Int32(v, 2)).CStr()); }
SQInteger SteamStatsGetRank(HSQUIRRELVM v) { return PushString(v, SteamScript::SteamStatsGetRank(Int32(v, 2)).CStr()); }
SQInteger SteamStatsGetAchievementsCountString(HSQUIRRELVM v) {
  return PushString(v, SteamScript::SteamStatsGetAchievementsCountString().CStr());
}
SQInteger SteamStatsGetAchievementsScoreString(HSQUIRRELVM v) {
  return PushString(v, SteamScript::SteamStatsGetAchievementsScoreString().CStr());
}
SQInteger SteamCanAccessOnlineStats(HSQUIRRELVM v) { return PushBool(v, SteamScript::SteamCanAccessOnlineStats()); }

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

const zBindFamily kBindSystemFamily = {"SystemAndSteam", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
                                       nullptr, 0, nullptr, 0, nullptr};
