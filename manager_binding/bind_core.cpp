// Core family: assertion, number functions, validity tests, shell and
// rename, the clock frequency and the EngineType constants.
#include <cmath>
#include <cstdint>

#include "framework/data_structure/zstring.h"
#include "framework/filesystem/zfilescript.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"
#include "script/zscriptmaster.h"

namespace {

SQInteger Assert(HSQUIRRELVM v) {
  // A true condition returns at once without logging.
  if (zBindBool(v, 2)) return 0;
  // Clears the running flag of the master that owns this VM before the failure is logged.
  if (zScriptMaster* master = zScriptMaster::FromVM(v)) master->ClearRunning();
  const char* text = zBindString(v, 3);
  // A null message prints as empty quotes.
  zString header = zString::Format("Assertion failed: \"%s\"", text ? text : "");
  zScriptMaster::LogCallStack(v, header.CStr(), 1);
  return 0;
}

SQInteger Pow(HSQUIRRELVM v) {
  // Example: Pow(2, 10) gives 1024.0 as a float.
  return zBindReturnFloat(v, std::pow(zBindFloat(v, 2), zBindFloat(v, 3)));
}

// The remainder with the sign of a; a zero divisor (and the most negative
// integer by -1, which overflows) is a script error, never a crash.
bool Remainder(HSQUIRRELVM v, SQInteger& r) {
  SQInteger a = zBindInteger(v, 2), b = zBindInteger(v, 3);
  if (b == 0) return false;
  // Any a % -1 is 0, but INT64_MIN % -1 overflows in C++. That case fails here and every other a
  // gets 0, for example 7 with -1 gives 0.
  if (b == -1) {
    if (a == INT64_MIN) return false;
    r = 0;
    return true;
  }
  // C++ truncates toward zero: -7 % 3 is -1 and 7 % -3 is 1.
  r = a % b;
  return true;
}

SQInteger Mod(HSQUIRRELVM v) {
  SQInteger r = 0;
  if (!Remainder(v, r)) return sq_throwerror(v, "Mod(): invalid divisor");
  return zBindReturnInteger(v, r);
}

SQInteger AbsMod(HSQUIRRELVM v) {
  SQInteger r = 0;
  if (!Remainder(v, r)) return sq_throwerror(v, "AbsMod(): invalid divisor");
  // Adds the divisor to a negative remainder: AbsMod(-7, 3) first gets -1, then returns 2.
  if (r < 0) r += zBindInteger(v, 3);
  return zBindReturnInteger(v, r);
}

SQInteger ObjectIsValid(HSQUIRRELVM v) {
  KV_BIND_HANDLE(object, void, 2, kHandleUndefined);
  // True when the handle resolves to a non-null pointer.
  return zBindReturnBool(v, object);
}

SQInteger ObjectIsSame(HSQUIRRELVM v) {
  KV_BIND_HANDLE(a, void, 2, kHandleUndefined);
  KV_BIND_HANDLE(b, void, 3, kHandleUndefined);
  // Compares the resolved pointers, so two null handles count as the same.
  return zBindReturnBool(v, a == b);
}

SQInteger ShellExecute(HSQUIRRELVM v) {
  // Both strings are passed as given, including null.
  return zBindReturnInteger(v, zScriptShellExecute(zBindString(v, 2), zBindString(v, 3)));
}

SQInteger FileRename(HSQUIRRELVM v) {
  const char* from = zBindString(v, 2);
  const char* to = zBindString(v, 3);
  return zBindReturnBool(v, from && to && zScriptFileRename(from, to));
}

// The *IsValid names below all share ObjectIsValid.
const zBindFunction kFunctions[] = {
    {"__Assert", ".bs", Assert},
    {"Pow", ".ff", Pow},
    {"Mod", ".ii", Mod},
    {"AbsMod", ".ii", AbsMod},
    {"ObjectIsValid", ".u", ObjectIsValid},
    {"ObjectIsSame", ".uu", ObjectIsSame},
    {"ShellExecute", ".ss", ShellExecute},
    {"FileRename", ".ss", FileRename},
    {"AIPathIsValid", ".u", ObjectIsValid},
    {"GeometryIsValid", ".u", ObjectIsValid},
    {"ItemIsValid", ".u", ObjectIsValid},
    {"MetatagIsValid", ".u", ObjectIsValid},
    {"TextureIsValid", ".u", ObjectIsValid},
    {"WidgetIsValid", ".u", ObjectIsValid},
    {"WindowIsValid", ".u", ObjectIsValid},
};

// The X-macro KV_HANDLE_TYPES adds one "EngineType" constant per handle type, named by its id and
// valued by its code.
const zBindConstant kConstants[] = {
    {"SystemClockFrequency", 10000},
#define KV_HANDLE_CONSTANT(code, id, name) {"EngineType" #id, code},
    KV_HANDLE_TYPES(KV_HANDLE_CONSTANT)
#undef KV_HANDLE_CONSTANT
};

}  // namespace

// The fields are the name, the functions and constants with their counts, and null for null
// handles and the last slot.
const zBindFamily kBindCoreFamily = {"Core", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
                                     kConstants, sizeof(kConstants) / sizeof(kConstants[0]), nullptr, 0, nullptr};
