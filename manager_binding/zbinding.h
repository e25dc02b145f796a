#pragma once
// The binding layer: how natives, constants and handles are registered and
// how natives read their arguments.
//
// Every native follows one convention. It reads its handle argument(s)
// first, with the expected type code; when a read fails (not a handle, or a
// handle of another kind) the native does nothing else and returns
// zBindSuspend(vm): the running script stops at that call and the machine is
// suspended, which the viewer turns into the end of the run.
//
//   SQInteger ItemGetName(HSQUIRRELVM v) {
//     KV_BIND_HANDLE(item, zMItem, 2, kHandleItem);
//     ...
//   }
//
// A handle with a null pointer passes the type check: the native decides
// what a null object means (usually: do nothing, answer a neutral value).
// Math arguments (Vector, Matrix3, Matrix4) are read after the handles; an
// instance of another class raises the script error "invalid instance type".

#include <cstddef>
#include <cstdint>

#include "framework/metafile/zmetavalues.h"
#include "manager_binding/zhandletypes.h"
#include "script/zscripthandle.h"
#include "squirrel.h"

// One row of a family's function table: name, type mask, native.
struct zBindFunction {
  const char* name;
  const char* mask;
  SQFUNCTION function;
};
// One row of a family's constant table.
struct zBindConstant {
  const char* name;
  SQInteger value;
};
// A null handle constant ("NullItem" = handle of code 23 with a null pointer).
struct zBindNullHandle {
  const char* name;
  int32_t type;
};
// A family: its tables, registered functions first, then constants, then
// null handles, then the optional hook.
struct zBindFamily {
  const char* name;
  const zBindFunction* functions;
  size_t function_count;
  const zBindConstant* constants;
  size_t constant_count;
  const zBindNullHandle* null_handles;
  size_t null_handle_count;
  void (*on_register)(HSQUIRRELVM vm);  // may be null
};

// --- registration ----------------------------------------------------------------------
// Creates the root-table slot name = native closure whose parameter check is
// the mask, with as many parameters as the mask has positions.
bool zBindRegisterFunction(HSQUIRRELVM vm, const char* name, SQFUNCTION function, const char* mask);
void zBindRegisterConstant(HSQUIRRELVM vm, const char* name, SQInteger value);
void zBindRegisterNullHandle(HSQUIRRELVM vm, const char* name, int32_t type);
void zBindRegisterFamily(HSQUIRRELVM vm, const zBindFamily& family);
// Number of positions in a type mask (blanks separate; '|' joins letters).
int32_t zBindMaskPositions(const char* mask);

// --- handles ----------------------------------------------------------------------------
// Reads the handle at idx: false when the value is not a handle or, with a
// non-zero expected code, when the codes differ. pointer may be null.
bool zBindReadHandle(HSQUIRRELVM vm, SQInteger idx, int32_t expected, void*& pointer);
// The value a native returns when a handle read failed: suspends the machine.
SQInteger zBindSuspend(HSQUIRRELVM vm);
// Pushes a borrowed handle.
void zBindPushHandle(HSQUIRRELVM vm, int32_t type, void* pointer);
// Pushes an owned handle: when the machine collects it, the deleter of the
// type (zBindSetOwnedDeleter) deletes the object and "[|] Garbage collected:
// <type>." is logged. Types other than Raytracer, Scene, Raster Font,
// Picture, Metafile and Scene Record log the low-level error instead and
// delete nothing.
void zBindPushOwnedHandle(HSQUIRRELVM vm, int32_t type, void* pointer);
using zBindDeleter = void (*)(void* object);
void zBindSetOwnedDeleter(int32_t type, zBindDeleter deleter);

#define KV_BIND_HANDLE(var, Type, idx, code)                        \
  Type* var = nullptr;                                              \
  do {                                                              \
    void* kv_p_ = nullptr;                                          \
    if (!zBindReadHandle(v, idx, code, kv_p_)) return zBindSuspend(v); \
    var = static_cast<Type*>(kv_p_);                                \
  } while (0)

// --- plain arguments ----------------------------------------------------------------------
SQInteger zBindInteger(HSQUIRRELVM vm, SQInteger idx, SQInteger fallback = 0);
float zBindFloat(HSQUIRRELVM vm, SQInteger idx, float fallback = 0.0f);
bool zBindBool(HSQUIRRELVM vm, SQInteger idx, bool fallback = false);
const char* zBindString(HSQUIRRELVM vm, SQInteger idx);  // null unless a string

// --- math classes ------------------------------------------------------------------------------
// Type tags of the native classes (the class descriptors' addresses).
SQUserPointer zBindVectorTag();
SQUserPointer zBindMatrix3Tag();
SQUserPointer zBindMatrix4Tag();
// Copy the instance's storage; false (nothing thrown) when the value at idx
// is not an instance of that class or has no storage.
bool zBindGetVector(HSQUIRRELVM vm, SQInteger idx, zVector& out);
bool zBindGetMatrix3(HSQUIRRELVM vm, SQInteger idx, zMatrix3& out);
bool zBindGetMatrix4(HSQUIRRELVM vm, SQInteger idx, zMatrix4& out);
// Natives' readers: on failure they raise "invalid instance type"; the
// native then returns the SQ_ERROR they leave in error.
#define KV_BIND_VECTOR(var, idx)                                                         \
  zVector var;                                                                           \
  if (!zBindGetVector(v, idx, var)) return sq_throwerror(v, "invalid instance type")
#define KV_BIND_MATRIX3(var, idx)                                                        \
  zMatrix3 var;                                                                          \
  if (!zBindGetMatrix3(v, idx, var)) return sq_throwerror(v, "invalid instance type")
#define KV_BIND_MATRIX4(var, idx)                                                        \
  zMatrix4 var;                                                                          \
  if (!zBindGetMatrix4(v, idx, var)) return sq_throwerror(v, "invalid instance type")

// Push new instances (created without calling a constructor, storage set to
// a copy). false after a binding error (logged, running flag cleared).
bool zBindPushVector(HSQUIRRELVM vm, const zVector& value);
bool zBindPushMatrix3(HSQUIRRELVM vm, const zMatrix3& value);
bool zBindPushMatrix4(HSQUIRRELVM vm, const zMatrix4& value);
// MinMax and Rect are script-library classes: instantiated by name from the
// root table with the root table as `this`, then filled.
bool zBindPushMinMax(HSQUIRRELVM vm, const zMinMax& value);
struct zBindRect {
  int32_t sx = 0, sy = 0, ex = 0, ey = 0;
};
bool zBindPushRect(HSQUIRRELVM vm, const zBindRect& value);
// Reads a Rect instance's members (fractions truncated).
bool zBindGetRect(HSQUIRRELVM vm, SQInteger idx, zBindRect& out);

// A binding error: clears the master's running flag and logs the call
// stack with the header "Binding error: <message>".
void zBindError(HSQUIRRELVM vm, const char* message);

// --- the native classes --------------------------------------------------------------------------
struct zBindMethod {
  const char* name;
  SQFUNCTION function;
  SQInteger parameter_count;  // > 0 exact, -n at least n, 0 unchecked (this included)
  const char* mask;
};
struct zBindClass {
  const char* name;
  const char* base;  // null: no base class
  const zBindMethod* methods;
  size_t method_count;
};
// Creates the class in the root table (type tag = descriptor address).
bool zBindRegisterClass(HSQUIRRELVM vm, const zBindClass& descriptor);
