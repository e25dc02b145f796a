#pragma once
// Natives' answers and the small argument readers every family shares.
//
// A native that answers one value ends with `return zBindReturnX(v, value);`:
// the helper pushes the value and gives the count of answers (1).
//
//   SQInteger ItemIsHidden(HSQUIRRELVM v) {
//     KV_ITEM(item);
//     return zBindReturnBool(v, item && item->IsHidden());
//   }
//
// The math answers (Vector, Matrix3, Matrix4) push a new instance; after a
// binding error (logged, running flag cleared) nothing is pushed and the
// count is 0, so the call answers null.

#include <cstdint>

#include "manager_binding/zbinding.h"
#include "squirrel.h"

inline SQInteger zBindReturnBool(HSQUIRRELVM v, bool value) {
  sq_pushbool(v, value ? SQTrue : SQFalse);
  return 1;
}

inline SQInteger zBindReturnInteger(HSQUIRRELVM v, SQInteger value) {
  sq_pushinteger(v, value);
  return 1;
}

inline SQInteger zBindReturnFloat(HSQUIRRELVM v, float value) {
  sq_pushfloat(v, value);
  return 1;
}

// A null text answers "".
inline SQInteger zBindReturnString(HSQUIRRELVM v, const char* text) {
  sq_pushstring(v, text ? text : "", -1);
  return 1;
}

inline SQInteger zBindReturnNull(HSQUIRRELVM v) {
  sq_pushnull(v);
  return 1;
}

// A borrowed handle (zBindPushHandle).
inline SQInteger zBindReturnHandle(HSQUIRRELVM v, int32_t type, void* pointer) {
  zBindPushHandle(v, type, pointer);
  return 1;
}

inline SQInteger zBindReturnVector(HSQUIRRELVM v, const zVector& value) { return zBindPushVector(v, value) ? 1 : 0; }
inline SQInteger zBindReturnMatrix3(HSQUIRRELVM v, const zMatrix3& value) { return zBindPushMatrix3(v, value) ? 1 : 0; }
inline SQInteger zBindReturnMatrix4(HSQUIRRELVM v, const zMatrix4& value) { return zBindPushMatrix4(v, value) ? 1 : 0; }

// Script integers are 64-bit. zBindInt32 keeps the low 32 bits, as a C cast
// does; zBindInt32Clamped clamps to the 32-bit range (sizes and rates, which
// the engine then rejects when it cannot use them).
inline int32_t zBindInt32(HSQUIRRELVM v, SQInteger idx) { return static_cast<int32_t>(zBindInteger(v, idx)); }

inline int32_t zBindInt32Clamped(HSQUIRRELVM v, SQInteger idx) {
  const SQInteger i = zBindInteger(v, idx);
  if (i > INT32_MAX) return INT32_MAX;
  if (i < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(i);
}
