/*
 * Connects natives and values to a Squirrel machine's root table. zBindRegisterFamily turns each
 * row of a family's function, constant and null-handle tables into a root slot, in that order,
 * then runs the family's hook. Owned handles get a release hook that, when the machine collects
 * them, calls the deleter stored per type code by zBindSetOwnedDeleter. The argument readers
 * convert stack values or fall back to a default, and the MinMax and Rect helpers build
 * script-library instances by class name, reporting failures through zBindError.
 */
#include "manager_binding/zbinding.h"

#include <cstring>

#include "framework/data_structure/zlog.h"
#include "framework/data_structure/zstring.h"
#include "script/zscriptmaster.h"

// Each KV_HANDLE_TYPES entry expands to a case returning its name; an unlisted code logs an error
// and answers "Unknown".
const char* zHandleTypeName(int32_t code) {
  switch (code) {
#define KV_HANDLE_CASE(value, id, name) \
  case value: return name;
    KV_HANDLE_TYPES(KV_HANDLE_CASE)
#undef KV_HANDLE_CASE
    default: break;
  }
  ZLOG_ERROR("SqSafePtrTypeToString::c_str") << "No matching description string for type\n";
  return "Unknown";
}

// --- registration ----------------------------------------------------------------------

int32_t zBindMaskPositions(const char* mask) {
  // Counts positions as the machine reads a mask: blanks are skipped, and a letter after '|' is an
  // alternative, not a new position. Example: "x x|n x|n" gives 3, ".n|xnnn" gives 5, null gives
  // 0.
  if (!mask) return 0;
  int32_t count = 0;
  bool joined = false;
  for (const char* c = mask; *c; ++c) {
    if (*c == ' ') continue;
    if (*c == '|') {
      joined = true;
      continue;
    }
    if (!joined) ++count;
    joined = false;
  }
  return count;
}

bool zBindRegisterFunction(HSQUIRRELVM vm, const char* name, SQFUNCTION function, const char* mask) {
  if (!vm || !name || !function) return false;
  // Stack: root, name, closure. A rejected mask pops all three; on success sq_newslot consumes
  // name and closure before the root is popped, so the stack ends as it began.
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  sq_newclosure(vm, function, 0);
  sq_setnativeclosurename(vm, -1, name);
  if (mask && SQ_FAILED(sq_setparamscheck(vm, SQ_MATCHTYPEMASKSTRING, mask))) {
    ZLOG_ERROR("zBindRegisterFunction") << "Invalid type mask '" << mask << "' for '" << name << "'.\n";
    sq_pop(vm, 3);
    return false;
  }
  bool ok = SQ_SUCCEEDED(sq_newslot(vm, -3, SQFalse));
  sq_pop(vm, 1);
  return ok;
}

void zBindRegisterConstant(HSQUIRRELVM vm, const char* name, SQInteger value) {
  if (!vm || !name) return;
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  sq_pushinteger(vm, value);
  sq_newslot(vm, -3, SQFalse);
  sq_pop(vm, 1);
}

void zBindRegisterNullHandle(HSQUIRRELVM vm, const char* name, int32_t type) {
  if (!vm || !name) return;
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  zPushScriptHandle(vm, type, nullptr);
  sq_newslot(vm, -3, SQFalse);
  sq_pop(vm, 1);
}

// A later row overwrites an earlier slot of the same name, so table order decides which wins; the
// hook runs after every slot exists.
void zBindRegisterFamily(HSQUIRRELVM vm, const zBindFamily& family) {
  for (size_t i = 0; i < family.function_count; ++i)
    zBindRegisterFunction(vm, family.functions[i].name, family.functions[i].function, family.functions[i].mask);
  for (size_t i = 0; i < family.constant_count; ++i)
    zBindRegisterConstant(vm, family.constants[i].name, family.constants[i].value);
  for (size_t i = 0; i < family.null_handle_count; ++i)
    zBindRegisterNullHandle(vm, family.null_handles[i].name, family.null_handles[i].type);
  if (family.on_register) family.on_register(vm);
}

// --- handles ----------------------------------------------------------------------------

namespace {

// Indexed by type code; entries start null, so an owned handle without a deleter only has its
// pointer cleared when collected.
zBindDeleter g_deleters[kHandleTypeCount] = {};

bool IsOwnableType(int32_t type) {
  switch (type) {
    case kHandleRaytracer:
    case kHandleScene:
    case kHandleRasterFont:
    case kHandlePicture:
    case kHandleMetafile:
    case kHandleSceneRecord:
      return true;
    default:
      return false;
  }
}

SQInteger ReleaseUserPointer(SQUserPointer p, SQInteger size) {
  // Userdata too small to be a zScriptHandle is left alone; every path returns 1.
  if (!p || size < static_cast<SQInteger>(sizeof(zScriptHandle))) return 1;
  zScriptHandle* h = static_cast<zScriptHandle*>(p);
  if (!IsOwnableType(h->type)) {
    ZLOG_ERROR("ReleaseUserPointer") << "Low-level error, type '" << zHandleTypeName(h->type)
                                     << "' should not be managed.\n";
    return 1;
  }
  if (h->pointer && g_deleters[h->type]) g_deleters[h->type](h->pointer);
  h->pointer = nullptr;
  ZLOG_PROGRESS() << "Garbage collected: " << zHandleTypeName(h->type) << ".\n";
  return 1;
}

}  // namespace

void zBindSetOwnedDeleter(int32_t type, zBindDeleter deleter) {
  // Out-of-range codes are ignored silently; a null deleter turns deletion off for that type.
  if (type >= 0 && type < kHandleTypeCount) g_deleters[type] = deleter;
}

bool zBindReadHandle(HSQUIRRELVM vm, SQInteger idx, int32_t expected, void*& pointer) {
  // Cleared first so a failed read never leaves a stale pointer. Expected code 0 accepts any type,
  // and a handle with a null pointer passes.
  pointer = nullptr;
  zScriptHandle* h = zGetScriptHandle(vm, idx);
  if (!h) return false;
  if (expected != 0 && h->type != expected) return false;
  pointer = h->Get();
  return true;
}

SQInteger zBindSuspend(HSQUIRRELVM vm) { return sq_suspendvm(vm); }

void zBindPushHandle(HSQUIRRELVM vm, int32_t type, void* pointer) { zPushScriptHandle(vm, type, pointer); }

void zBindPushOwnedHandle(HSQUIRRELVM vm, int32_t type, void* pointer) {
  zPushScriptHandle(vm, type, pointer);
  if (zGetScriptHandle(vm, -1)) sq_setreleasehook(vm, -1, ReleaseUserPointer);
}

// --- plain arguments ------------------------------------------------------------------------

SQInteger zBindInteger(HSQUIRRELVM vm, SQInteger idx, SQInteger fallback) {
  SQInteger i = fallback;
  SQObjectType t = sq_gettype(vm, idx);
  // Floats go through sq_getinteger (2.9 gives 2), booleans give 1 or 0, and anything else keeps
  // the fallback.
  if (t == OT_INTEGER || t == OT_FLOAT) {
    sq_getinteger(vm, idx, &i);
  } else if (t == OT_BOOL) {
    SQBool b = 0;
    sq_getbool(vm, idx, &b);
    i = b ? 1 : 0;
  }
  return i;
}

float zBindFloat(HSQUIRRELVM vm, SQInteger idx, float fallback) {
  // Booleans are not read here, unlike zBindInteger; they get the fallback.
  SQFloat f = fallback;
  SQObjectType t = sq_gettype(vm, idx);
  if (t == OT_INTEGER || t == OT_FLOAT) sq_getfloat(vm, idx, &f);
  return f;
}

bool zBindBool(HSQUIRRELVM vm, SQInteger idx, bool fallback) {
  SQObjectType t = sq_gettype(vm, idx);
  if (t == OT_BOOL) {
    SQBool b = 0;
    sq_getbool(vm, idx, &b);
    return b != 0;
  }
  if (t == OT_INTEGER) return zBindInteger(vm, idx) != 0;
  return fallback;
}

const char* zBindString(HSQUIRRELVM vm, SQInteger idx) {
  const SQChar* s = nullptr;
  if (sq_gettype(vm, idx) != OT_STRING || SQ_FAILED(sq_getstring(vm, idx, &s))) return nullptr;
  return s;
}

// --- errors and script-library classes ----------------------------------------------------

void zBindError(HSQUIRRELVM vm, const char* message) {
  // Without a zScriptMaster for this machine only the call stack is logged.
  if (zScriptMaster* master = zScriptMaster::FromVM(vm)) master->ClearRunning();
  zString header = zString("Binding error: ") + (message ? message : "");
  zScriptMaster::LogCallStack(vm, header.CStr(), 1);
}

namespace {

// Pushes a new instance of the root-table class `name` made by calling the
// class with the root table; false after a binding error.
bool PushLibraryInstance(HSQUIRRELVM vm, const char* name, const char* failure) {
  // The top is saved so each failure path can drop whatever the lookup left; failures log the
  // cause first, then the caller's text.
  SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, name, -1);
  if (SQ_FAILED(sq_get(vm, -2)) || sq_gettype(vm, -1) != OT_CLASS) {
    sq_reseterror(vm);
    sq_settop(vm, top);
    zBindError(vm, zString::Format("Class '%s' is not declared.", name).CStr());
    zBindError(vm, failure);
    return false;
  }
  sq_pushroottable(vm);
  // Stack: root, class, root. The class is called with the root table as its only argument (this);
  // SQTrue pushes the new instance.
  if (SQ_FAILED(sq_call(vm, 1, SQTrue, SQFalse))) {
    sq_reseterror(vm);
    sq_settop(vm, top);
    zBindError(vm, zString::Format("Failed to instantiate class '%s'.", name).CStr());
    zBindError(vm, failure);
    return false;
  }
  // stack: root, class, instance -> keep the instance only
  sq_remove(vm, -2);
  sq_remove(vm, -2);
  return true;
}

// Expects object, key, value on top; a failure pops key and value here, so the object is back on
// top either way.
bool SetMember(HSQUIRRELVM vm, const char* key) {
  // value on top, object below it at -3 after the key is inserted
  bool ok = SQ_SUCCEEDED(sq_set(vm, -3));
  if (!ok) {
    sq_reseterror(vm);
    sq_pop(vm, 2);
  }
  return ok;
}

bool FillVector(HSQUIRRELVM vm, const char* member, const zVector& value) {
  // instance on top
  sq_pushstring(vm, member, -1);
  // On success the key becomes the member's value, the nested instance that x, y and z are written
  // into and the final pop removes.
  if (SQ_FAILED(sq_get(vm, -2))) {
    sq_reseterror(vm);
    return false;
  }
  const char* keys[3] = {"x", "y", "z"};
  const float values[3] = {value.x, value.y, value.z};
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    sq_pushstring(vm, keys[i], -1);
    sq_pushfloat(vm, values[i]);
    // SetMember comes before && so every component is attempted even after one fails.
    ok = SetMember(vm, keys[i]) && ok;
  }
  sq_pop(vm, 1);
  return ok;
}

}  // namespace

bool zBindPushMinMax(HSQUIRRELVM vm, const zMinMax& value) {
  if (!PushLibraryInstance(vm, "MinMax", "Failed to create MinMax instance.")) return false;
  // The second fill runs only if the first succeeded; the partly filled instance is popped before
  // the error is logged.
  if (!FillVector(vm, "min", value.min) || !FillVector(vm, "max", value.max)) {
    sq_pop(vm, 1);
    zBindError(vm, "Incorrect argument type.");
    return false;
  }
  return true;
}

bool zBindPushRect(HSQUIRRELVM vm, const zBindRect& value) {
  if (!PushLibraryInstance(vm, "Rect", "Failed to create Rect instance.")) return false;
  const char* keys[4] = {"sx", "sy", "ex", "ey"};
  const int32_t values[4] = {value.sx, value.sy, value.ex, value.ey};
  for (int i = 0; i < 4; ++i) {
    sq_pushstring(vm, keys[i], -1);
    sq_pushfloat(vm, static_cast<float>(values[i]));
    if (!SetMember(vm, keys[i])) {
      sq_pop(vm, 1);
      zBindError(vm, "Incorrect argument type.");
      return false;
    }
  }
  return true;
}

bool zBindGetRect(HSQUIRRELVM vm, SQInteger idx, zBindRect& out) {
  if (sq_gettype(vm, idx) != OT_INSTANCE) return false;
  HSQOBJECT o;
  sq_getstackobj(vm, idx, &o);
  const char* keys[4] = {"sx", "sy", "ex", "ey"};
  int32_t* values[4] = {&out.sx, &out.sy, &out.ex, &out.ey};
  for (int i = 0; i < 4; ++i) {
    // The object is pushed again per key because each pass pops both value and object; a failed
    // sq_get has already dropped the key, so one pop clears the object.
    sq_pushobject(vm, o);
    sq_pushstring(vm, keys[i], -1);
    if (SQ_FAILED(sq_get(vm, -2))) {
      sq_reseterror(vm);
      sq_pop(vm, 1);
      return false;
    }
    *values[i] = static_cast<int32_t>(zBindFloat(vm, -1));
    sq_pop(vm, 2);
  }
  return true;
}
