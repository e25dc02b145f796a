// sqstdsystem.cpp - getenv, system, clock, time, date, remove, rename.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sqstdinternal.h"
#include "sqstdsystem.h"

namespace sqstd {

namespace {

// Strings with an embedded NUL would name another file or variable.
bool GetCString(HSQUIRRELVM v, SQInteger idx, const SQChar** out) {
  if (SQ_FAILED(sq_getstring(v, idx, out))) return false;
  // For example, "a\0b" has size 3 but strlen 1, so it is refused instead of acting on "a".
  return std::strlen(*out) == static_cast<size_t>(sq_getsize(v, idx));
}

SQInteger SysGetenv(HSQUIRRELVM v) {
  const SQChar* name = nullptr;
  // A missing variable or a name containing a NUL returns 0, so the script gets null.
  const char* value = GetCString(v, 2, &name) ? std::getenv(name) : nullptr;
  if (!value) return 0;
  sq_pushstring(v, value, -1);
  return 1;
}

SQInteger SysSystem(HSQUIRRELVM v) {
  const SQChar* cmd = nullptr;
  if (!GetCString(v, 2, &cmd)) return sq_throwerror(v, "wrong param");
  std::fflush(nullptr);  // keep the order of our output and the command's
  // The raw return value of std::system is pushed, and its meaning depends on the platform.
  sq_pushinteger(v, std::system(cmd));
  return 1;
}

SQInteger SysClock(HSQUIRRELVM v) {
  // Processor time in seconds: clock ticks divided by CLOCKS_PER_SEC.
  sq_pushfloat(v, static_cast<SQFloat>(static_cast<double>(std::clock()) / CLOCKS_PER_SEC));
  return 1;
}

SQInteger SysTime(HSQUIRRELVM v) {
  sq_pushinteger(v, static_cast<SQInteger>(std::time(nullptr)));
  return 1;
}

SQInteger SysRemove(HSQUIRRELVM v) {
  const SQChar* path = nullptr;
  // A bad name and a failing remove throw the same message; on success nothing is returned.
  if (!GetCString(v, 2, &path) || std::remove(path) != 0) return sq_throwerror(v, "remove() failed");
  return 0;
}

SQInteger SysRename(HSQUIRRELVM v) {
  const SQChar* from = nullptr;
  const SQChar* to = nullptr;
  if (!GetCString(v, 2, &from) || !GetCString(v, 3, &to) || std::rename(from, to) != 0)
    return sq_throwerror(v, "rename() failed");
  return 0;
}

void SetIntSlot(HSQUIRRELVM v, const SQChar* name, SQInteger value) {
  sq_pushstring(v, name, -1);
  sq_pushinteger(v, value);
  sq_rawset(v, -3);
}

// date([time [, 'u' | other]]): broken-down UTC ('u') or local time.
SQInteger SysDate(HSQUIRRELVM v) {
  SQInteger t = static_cast<SQInteger>(std::time(nullptr));
  // Any value other than 'u' selects local time, so 'l' is only a default.
  SQInteger format = 'l';
  const SQInteger top = sq_gettop(v);
  if (top > 1) {
    // With no arguments the current time is used; the third argument is read only when present.
    sq_getinteger(v, 2, &t);
    if (top > 2) sq_getinteger(v, 3, &format);
  }
  time_t tt = static_cast<time_t>(t);
  struct tm tm;
  // The reentrant forms fill the local tm rather than a shared static buffer.
  struct tm* ok = format == 'u' ? gmtime_r(&tt, &tm) : localtime_r(&tt, &tm);
  if (!ok) return sq_throwerror(v, "date() failed");
  sq_newtable(v);
  SetIntSlot(v, "sec", tm.tm_sec);
  SetIntSlot(v, "min", tm.tm_min);
  SetIntSlot(v, "hour", tm.tm_hour);
  SetIntSlot(v, "day", tm.tm_mday);
  // month is 0-based like tm_mon, while year adds the 1900 offset of tm_year.
  SetIntSlot(v, "month", tm.tm_mon);
  SetIntSlot(v, "year", static_cast<SQInteger>(tm.tm_year) + 1900);
  SetIntSlot(v, "wday", tm.tm_wday);
  SetIntSlot(v, "yday", tm.tm_yday);
  return 1;
}

// clock has 0 parameters, so it has no check; date with -1 and ".nn" takes up to two optional
// numbers.
const SQRegFunction kSystemGlobals[] = {
    {"getenv", SysGetenv, 2, ".s"},
    {"system", SysSystem, 2, ".s"},
    {"clock", SysClock, 0, nullptr},
    {"time", SysTime, 1, nullptr},
    {"date", SysDate, -1, ".nn"},
    {"remove", SysRemove, 2, ".s"},
    {"rename", SysRename, 3, ".ss"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

}  // namespace sqstd

extern "C" SQRESULT sqstd_register_systemlib(HSQUIRRELVM v) {
  // The functions go into whatever table is on top of the stack.
  sqstd::RegisterFunctions(v, -1, sqstd::kSystemGlobals);
  return SQ_OK;
}
