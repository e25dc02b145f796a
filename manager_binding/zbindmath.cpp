// The native math classes Vector, Matrix3 and Matrix4.
//
// Section index:
//   storage and argument helpers
//   pushing new instances (used by every family)
//   Vector methods
//   matrix methods of both sizes
//   Matrix4 methods
//   Matrix3 methods
//   class descriptors and registration
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/data_structure/zlog.h"
#include "framework/data_structure/zstring.h"
#include "framework/system/zrandom.h"
#include "manager_binding/zbinding.h"
#include "manager_binding/zbindregistry.h"
#include "manager_binding/zorientation.h"

// Declared extern so the tag functions below can take these addresses before the definitions at
// the end, and so these namespace-scope const objects get external linkage.
extern const zBindClass kVectorClass;
extern const zBindClass kMatrix3Class;
extern const zBindClass kMatrix4Class;

// A class's tag is its descriptor's address, the same value zBindRegisterClass stores with
// sq_settypetag; const_cast only adapts it to SQUserPointer.
SQUserPointer zBindVectorTag() { return const_cast<zBindClass*>(&kVectorClass); }
SQUserPointer zBindMatrix3Tag() { return const_cast<zBindClass*>(&kMatrix3Class); }
SQUserPointer zBindMatrix4Tag() { return const_cast<zBindClass*>(&kMatrix4Class); }

namespace {

// --- storage and argument helpers --------------------------------------------------------

SQInteger ReleaseStorage(SQUserPointer p, SQInteger) {
  // Release hook for the calloc blocks made by NewStorage; returns 1.
  std::free(p);
  return 1;
}

// Gives the instance at idx fresh storage of n floats (released with it).
float* NewStorage(HSQUIRRELVM v, SQInteger idx, int n) {
  // calloc zeroes the block; if attaching it fails it is freed here, and on success the release
  // hook frees it with the instance.
  float* block = static_cast<float*>(std::calloc(static_cast<size_t>(n), sizeof(float)));
  if (!block) return nullptr;
  if (SQ_FAILED(sq_setinstanceup(v, idx, block))) {
    std::free(block);
    return nullptr;
  }
  sq_setreleasehook(v, idx, ReleaseStorage);
  return block;
}

// Storage of the instance at idx of the tagged class; null when it is not one.
float* Storage(HSQUIRRELVM v, SQInteger idx, SQUserPointer tag, bool* is_instance = nullptr) {
  SQUserPointer p = nullptr;
  // A wrong tag makes sq_getinstanceup fail and set the machine's last error, which is reset so a
  // rejected candidate, such as a Matrix3 tried before a Matrix4, leaves no error behind. ok with
  // null storage means an instance of the class whose storage was never set.
  bool ok = sq_gettype(v, idx) == OT_INSTANCE && SQ_SUCCEEDED(sq_getinstanceup(v, idx, &p, tag));
  if (!ok) sq_reseterror(v);
  if (is_instance) *is_instance = ok;
  return ok ? static_cast<float*>(p) : nullptr;
}

// The method's own storage: "invalid instance type" / "internal failure".
#define KV_SELF(var, tag)                                            \
  float* var = nullptr;                                              \
  do {                                                               \
    bool kv_inst_ = false;                                           \
    var = Storage(v, 1, tag, &kv_inst_);                             \
    if (!kv_inst_) return sq_throwerror(v, "invalid instance type"); \
    if (!var) return sq_throwerror(v, "internal failure");           \
  } while (0)

bool IsNumber(HSQUIRRELVM v, SQInteger idx) {
  SQObjectType t = sq_gettype(v, idx);
  return t == OT_INTEGER || t == OT_FLOAT;
}

// Integers convert to float; any other type reads as 0.
float Number(HSQUIRRELVM v, SQInteger idx) { return zBindFloat(v, idx); }

zVector ToVector(const float* s) {
  zVector r;
  // Copies all four components, w included; Vec3 below always sets w to 1.
  r.x = s[0], r.y = s[1], r.z = s[2], r.w = s[3];
  return r;
}

zVector Vec3(float x, float y, float z) {
  zVector r;
  r.x = x, r.y = y, r.z = z, r.w = 1.0f;
  return r;
}

// What tells the two matrix classes apart: the size, the C++ type, the
// script name and its texts. Everything else is one implementation.
template <int N>
struct MatrixClass;
template <>
struct MatrixClass<3> {
  using Type = zMatrix3;
  // kName is both the root-table class name PushInstance looks up and the _typeof answer.
  static constexpr const char* kName = "Matrix3";
  static constexpr const char* kCountError = "Matrix3() wrong parameter count";
  static constexpr const char* kNullError = "Matrix3() invalid parameters";
  static constexpr const char* kCreateError = "Failed to instantiate class 'Matrix3'.";
  static SQUserPointer Tag() { return zBindMatrix3Tag(); }
};
template <>
struct MatrixClass<4> {
  using Type = zMatrix4;
  static constexpr const char* kName = "Matrix4";
  static constexpr const char* kCountError = "Matrix4() wrong parameter count";
  static constexpr const char* kNullError = "Matrix4() invalid parameters";
  static constexpr const char* kCreateError = "Failed to instantiate class 'Matrix4'.";
  static SQUserPointer Tag() { return zBindMatrix4Tag(); }
};

template <int N>
typename MatrixClass<N>::Type ToMatrix(const float* s) {
  typename MatrixClass<N>::Type m;
  // The static_assert ties the memcpy size to exactly N*N floats, the size NewStorage gives matrix
  // instances.
  static_assert(sizeof(m.s) == sizeof(float) * N * N, "matrix storage");
  std::memcpy(m.s, s, sizeof(m.s));
  return m;
}
zMatrix3 ToMatrix3(const float* s) { return ToMatrix<3>(s); }
zMatrix4 ToMatrix4(const float* s) { return ToMatrix<4>(s); }

// After a binding error (logged, running flag cleared) the native answers null.
SQInteger Return(HSQUIRRELVM v, bool pushed) {
  // Every push failure has already logged a binding error, so the native still returns one value,
  // null, instead of raising.
  if (!pushed) sq_pushnull(v);
  return 1;
}

// Pushes a new instance of the root-table class `name` carrying `tag`,
// without calling its constructor, with a copy of n floats.
bool PushInstance(HSQUIRRELVM v, const char* name, SQUserPointer tag, const float* values, int n,
                  const char* failure) {
  SQInteger top = sq_gettop(v);
  sq_pushroottable(v);
  sq_pushstring(v, name, -1);
  SQUserPointer class_tag = nullptr;
  // The class found by name must carry the expected tag, so a root slot holding another class
  // under that name is refused rather than given storage of the wrong size.
  if (SQ_FAILED(sq_get(v, -2)) || sq_gettype(v, -1) != OT_CLASS || SQ_FAILED(sq_gettypetag(v, -1, &class_tag)) ||
      class_tag != tag) {
    sq_reseterror(v);
    sq_settop(v, top);
    zBindError(v, zString::Format("Class '%s' is not declared.", name).CStr());
    return false;
  }
  float* block = nullptr;
  // sq_createinstance skips the constructor, so storage is attached here; the stack is then root,
  // class, instance, and the two removes leave only the instance.
  if (SQ_FAILED(sq_createinstance(v, -1)) || !(block = NewStorage(v, -1, n))) {
    sq_reseterror(v);
    sq_settop(v, top);
    zBindError(v, failure);
    return false;
  }
  std::memcpy(block, values, sizeof(float) * static_cast<size_t>(n));
  sq_remove(v, -2);  // class
  sq_remove(v, -2);  // root table
  return true;
}

}  // namespace

// --- argument readers and pushers for the families -------------------------------------------

bool zBindGetVector(HSQUIRRELVM vm, SQInteger idx, zVector& out) {
  // Accepts only Vector-tagged instances; the copy includes w.
  float* s = Storage(vm, idx, zBindVectorTag());
  if (!s) return false;
  out = ToVector(s);
  return true;
}

namespace {

template <int N>
bool GetMatrix(HSQUIRRELVM vm, SQInteger idx, typename MatrixClass<N>::Type& out) {
  float* s = Storage(vm, idx, MatrixClass<N>::Tag());
  if (!s) return false;
  out = ToMatrix<N>(s);
  return true;
}

template <int N>
bool PushMatrix(HSQUIRRELVM vm, const typename MatrixClass<N>::Type& value) {
  return PushInstance(vm, MatrixClass<N>::kName, MatrixClass<N>::Tag(), value.s, N * N, MatrixClass<N>::kCreateError);
}

}  // namespace

bool zBindGetMatrix3(HSQUIRRELVM vm, SQInteger idx, zMatrix3& out) { return GetMatrix<3>(vm, idx, out); }
bool zBindGetMatrix4(HSQUIRRELVM vm, SQInteger idx, zMatrix4& out) { return GetMatrix<4>(vm, idx, out); }

bool zBindPushVector(HSQUIRRELVM vm, const zVector& value) {
  // w is copied too, so a pushed Vector keeps the value's fourth component.
  const float s[4] = {value.x, value.y, value.z, value.w};
  return PushInstance(vm, "Vector", zBindVectorTag(), s, 4, "Failed to create Vector instance.");
}

bool zBindPushMatrix3(HSQUIRRELVM vm, const zMatrix3& value) { return PushMatrix<3>(vm, value); }
bool zBindPushMatrix4(HSQUIRRELVM vm, const zMatrix4& value) { return PushMatrix<4>(vm, value); }

namespace {

// The component operations push their results through here, so their w is always 1.
bool PushVec(HSQUIRRELVM v, float x, float y, float z) { return zBindPushVector(v, Vec3(x, y, z)); }

// --- Vector ------------------------------------------------------------------------------------

SQInteger VectorConstructor(HSQUIRRELVM v) {
  // top counts this, so top > 5 means more than four values. A single Vector argument copies all
  // four components; otherwise numbers fill x, y, z, w in order over the defaults, e.g. Vector(1,
  // 2) gives {1, 2, 0, 1}.
  SQInteger top = sq_gettop(v);
  float values[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (top > 5) return sq_throwerror(v, "Vector wrong parameters");
  if (top >= 2 && sq_gettype(v, 2) == OT_INSTANCE) {
    if (top != 2) return sq_throwerror(v, "Vector wrong parameters");
    float* other = Storage(v, 2, zBindVectorTag());
    if (!other) return sq_throwerror(v, "Vector() invalid instance type");
    std::memcpy(values, other, sizeof(values));
  } else {
    for (SQInteger i = 2; i <= top; ++i) {
      if (!IsNumber(v, i)) return sq_throwerror(v, "Vector wrong parameters");
      values[i - 2] = Number(v, i);
    }
  }
  float* block = NewStorage(v, 1, 4);
  if (!block) return sq_throwerror(v, "internal failure");
  std::memcpy(block, values, sizeof(values));
  return 0;
}

SQInteger VectorCloned(HSQUIRRELVM v) {
  // For _cloned the new instance is this (1) and the original is argument 2; the clone gets its
  // own block, so later writes to either do not show in the other.
  float* source = Storage(v, 2, zBindVectorTag());
  if (!source) return sq_throwerror(v, "invalid instance type");
  float copy[4];
  std::memcpy(copy, source, sizeof(copy));
  float* block = NewStorage(v, 1, 4);
  if (!block) return sq_throwerror(v, "internal failure");
  std::memcpy(block, copy, sizeof(copy));
  return 0;
}

// Component index of a key, -1 when the key names none.
int VectorKey(HSQUIRRELVM v, SQInteger idx) {
  // Integer keys 0 to 3 and the one-letter strings x/r, y/g, z/b, w/a select a component; floats,
  // longer strings such as "xy", and other values give -1.
  if (sq_gettype(v, idx) == OT_INTEGER) {
    SQInteger i = zBindInteger(v, idx);
    return (i >= 0 && i <= 3) ? static_cast<int>(i) : -1;
  }
  if (sq_gettype(v, idx) == OT_FLOAT) return -1;
  const char* key = zBindString(v, idx);
  if (!key || !key[0] || key[1]) return -1;
  switch (key[0]) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
  }
}

SQInteger NotFound(HSQUIRRELVM v) {
  // The machine treats a null thrown from _get or _set as "index not found", so the script sees
  // the ordinary missing-member error.
  sq_pushnull(v);
  return sq_throwobject(v);
}

SQInteger VectorGet(HSQUIRRELVM v) {
  KV_SELF(s, zBindVectorTag());
  int k = VectorKey(v, 2);
  if (k < 0) return NotFound(v);
  sq_pushfloat(v, s[k]);
  return 1;
}

SQInteger VectorSet(HSQUIRRELVM v) {
  KV_SELF(s, zBindVectorTag());
  int k = VectorKey(v, 2);
  if (k < 0 || !IsNumber(v, 3)) return NotFound(v);
  // The stored value, converted to float, is also the result of the assignment.
  s[k] = Number(v, 3);
  sq_pushfloat(v, s[k]);
  return 1;
}

SQInteger VectorTypeOf(HSQUIRRELVM v) {
  sq_pushstring(v, "Vector", -1);
  return 1;
}

enum class Op { kAdd, kSub, kMul, kDiv };

SQInteger VectorArith(HSQUIRRELVM v, Op op, const char* error) {
  KV_SELF(s, zBindVectorTag());
  // Only x, y and z take part; the pushed result has w = 1.
  float r[3] = {s[0], s[1], s[2]};
  if (IsNumber(v, 2)) {
    float n = Number(v, 2);
    // A zero number divisor gives the zero vector instead of dividing.
    if (op == Op::kDiv && n == 0.0f) return Return(v, PushVec(v, 0, 0, 0));
    for (float& c : r) {
      switch (op) {
        case Op::kAdd: c += n; break;
        case Op::kSub: c -= n; break;
        case Op::kMul: c *= n; break;
        case Op::kDiv: c /= n; break;
      }
    }
    return Return(v, PushVec(v, r[0], r[1], r[2]));
  }
  // A Vector operand works component by component, e.g. (1, 2, 3) * (2, 2, 2) gives (2, 4, 6).
  if (float* o = Storage(v, 2, zBindVectorTag())) {
    for (int i = 0; i < 3; ++i) {
      switch (op) {
        case Op::kAdd: r[i] += o[i]; break;
        case Op::kSub: r[i] -= o[i]; break;
        case Op::kMul: r[i] *= o[i]; break;
        case Op::kDiv: r[i] /= o[i]; break;
      }
    }
    return Return(v, PushVec(v, r[0], r[1], r[2]));
  }
  // Only * also accepts a matrix: the vector is transformed by a Matrix3 or Matrix4, with its own
  // w passed along.
  if (op == Op::kMul) {
    if (float* m = Storage(v, 2, zBindMatrix3Tag())) return Return(v, zBindPushVector(v, zMtx3Transform(ToMatrix3(m), ToVector(s))));
    if (float* m = Storage(v, 2, zBindMatrix4Tag())) return Return(v, zBindPushVector(v, zMtx4Transform(ToMatrix4(m), ToVector(s))));
  }
  return sq_throwerror(v, error);
}

SQInteger VectorAdd(HSQUIRRELVM v) { return VectorArith(v, Op::kAdd, "Vector + operator: Invalid argument type.\n"); }
SQInteger VectorSub(HSQUIRRELVM v) { return VectorArith(v, Op::kSub, "Vector - operator: Invalid argument type.\n"); }
SQInteger VectorMul(HSQUIRRELVM v) { return VectorArith(v, Op::kMul, "Vector * operator: Invalid argument type.\n"); }
SQInteger VectorDiv(HSQUIRRELVM v) { return VectorArith(v, Op::kDiv, "Vector / operator: Invalid argument type.\n"); }

SQInteger VectorCmp(HSQUIRRELVM v) {
  KV_SELF(s, zBindVectorTag());
  float* o = Storage(v, 2, zBindVectorTag());
  if (!o) return sq_throwerror(v, "invalid instance type");
  // Equal when x, y and z each differ by less than 0.000001; w is ignored.
  bool same = std::fabs(s[0] - o[0]) < 0.000001f && std::fabs(s[1] - o[1]) < 0.000001f &&
              std::fabs(s[2] - o[2]) < 0.000001f;
  sq_pushbool(v, same ? SQTrue : SQFalse);
  return 1;
}

SQInteger VectorSetValues(HSQUIRRELVM v) {
  KV_SELF(s, zBindVectorTag());
  // n counts arguments after this; missing ones take the defaults, so Set(5) gives {5, 0, 0, 1}
  // and Set() resets to {0, 0, 0, 1}.
  SQInteger n = sq_gettop(v) - 1;
  if (n > 4) return sq_throwerror(v, "Vector Set() wrong parameters");
  float values[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  for (SQInteger i = 0; i < n; ++i) values[i] = Number(v, 2 + i);
  std::memcpy(s, values, sizeof(values));
  return 0;
}

SQInteger VectorApplyMatrix(HSQUIRRELVM v) {
  KV_SELF(s, zBindVectorTag());
  // Matrix3 is tried first; with a Matrix4 the whole matrix is applied, unlike
  // ApplyRotationMatrix.
  if (float* m = Storage(v, 2, zBindMatrix3Tag())) return Return(v, zBindPushVector(v, zMtx3Transform(ToMatrix3(m), ToVector(s))));
  if (float* m = Storage(v, 2, zBindMatrix4Tag())) return Return(v, zBindPushVector(v, zMtx4Transform(ToMatrix4(m), ToVector(s))));
  return sq_throwerror(v, "Vector::ApplyMatrix(): Invalid parameter");
}

SQInteger VectorApplyRotationMatrix(HSQUIRRELVM v) {
  KV_SELF(s, zBindVectorTag());
  if (float* m = Storage(v, 2, zBindMatrix3Tag())) return Return(v, zBindPushVector(v, zMtx3Transform(ToMatrix3(m), ToVector(s))));
  // With a Matrix4 only its rotation transform is used; a Matrix3 is applied as in ApplyMatrix.
  if (float* m = Storage(v, 2, zBindMatrix4Tag()))
    return Return(v, zBindPushVector(v, zMtx4TransformRotation(ToMatrix4(m), ToVector(s))));
  return sq_throwerror(v, "Vector::ApplyRotationMatrix(): Invalid parameter");
}

SQInteger VectorReal(HSQUIRRELVM v, Op op) {
  KV_SELF(s, zBindVectorTag());
  // One number applies to x, y and z; the registered "xn" masks make the argument a number.
  float n = Number(v, 2);
  float r[3] = {s[0], s[1], s[2]};
  for (float& c : r) {
    switch (op) {
      case Op::kAdd: c += n; break;
      case Op::kSub: c -= n; break;
      case Op::kMul: c *= n; break;
      case Op::kDiv: c /= n; break;
    }
  }
  return Return(v, PushVec(v, r[0], r[1], r[2]));
}
SQInteger VectorAddReal(HSQUIRRELVM v) { return VectorReal(v, Op::kAdd); }
SQInteger VectorSubReal(HSQUIRRELVM v) { return VectorReal(v, Op::kSub); }
SQInteger VectorMulReal(HSQUIRRELVM v) { return VectorReal(v, Op::kMul); }
SQInteger VectorDivReal(HSQUIRRELVM v) { return VectorReal(v, Op::kDiv); }

// A bound argument: a Vector, or one number for all three components.
bool Bound(HSQUIRRELVM v, SQInteger idx, float out[3]) {
  if (IsNumber(v, idx)) {
    out[0] = out[1] = out[2] = Number(v, idx);
    return true;
  }
  if (float* o = Storage(v, idx, zBindVectorTag())) {
    out[0] = o[0], out[1] = o[1], out[2] = o[2];
    return true;
  }
  return false;
}

SQInteger VectorClamp(HSQUIRRELVM v) {
  KV_SELF(s, zBindVectorTag());
  float lo[3], hi[3];
  if (!Bound(v, 2, lo) || !Bound(v, 3, hi)) return sq_throwerror(v, "invalid instance type");
  float r[3];
  // The lower bound is tested first: x = 5 with bounds 0 and 3 gives 3, and x = -1 gives 0.
  for (int i = 0; i < 3; ++i) r[i] = s[i] < lo[i] ? lo[i] : (s[i] > hi[i] ? hi[i] : s[i]);
  return Return(v, PushVec(v, r[0], r[1], r[2]));
}

SQInteger VectorClampMagnitude(HSQUIRRELVM v) {
  KV_SELF(s, zBindVectorTag());
  float limit = Number(v, 2);
  float len2 = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
  // Vectors already within the limit, or of near-zero length, come back unchanged. Example: (3, 4,
  // 0) with limit 2 has len2 25 > 4, so k = 0.4 and the result is (1.2, 1.6, 0).
  if (len2 <= limit * limit || len2 < 0.000001f) return Return(v, PushVec(v, s[0], s[1], s[2]));
  float k = limit / std::sqrt(len2);
  return Return(v, PushVec(v, s[0] * k, s[1] * k, s[2] * k));
}

SQInteger VectorReverse(HSQUIRRELVM v) {
  KV_SELF(s, zBindVectorTag());
  return Return(v, PushVec(v, -s[0], -s[1], -s[2]));
}

SQInteger VectorMinMax(HSQUIRRELVM v, bool is_min, const char* error) {
  KV_SELF(s, zBindVectorTag());
  SQInteger n = sq_gettop(v) - 1;
  float o[3];
  // One number compares against (n, 0, 0), one Vector against its x, y, z, three numbers against
  // those; e.g. Min(2) on (5, -1, 3) gives (2, -1, 0). Any other argument list raises the given
  // error.
  if (n == 1 && IsNumber(v, 2)) {
    o[0] = Number(v, 2), o[1] = 0.0f, o[2] = 0.0f;
  } else if (n == 1 && Storage(v, 2, zBindVectorTag())) {
    float* p = Storage(v, 2, zBindVectorTag());
    o[0] = p[0], o[1] = p[1], o[2] = p[2];
  } else if (n == 3 && IsNumber(v, 2) && IsNumber(v, 3) && IsNumber(v, 4)) {
    o[0] = Number(v, 2), o[1] = Number(v, 3), o[2] = Number(v, 4);
  } else {
    return sq_throwerror(v, error);
  }
  float r[3];
  // std::fmin and std::fmax return the other operand when one is NaN.
  for (int i = 0; i < 3; ++i) r[i] = is_min ? std::fmin(s[i], o[i]) : std::fmax(s[i], o[i]);
  return Return(v, PushVec(v, r[0], r[1], r[2]));
}
SQInteger VectorMin(HSQUIRRELVM v) { return VectorMinMax(v, true, "Vector Min(): Invalid parameter list.\n"); }
SQInteger VectorMax(HSQUIRRELVM v) { return VectorMinMax(v, false, "Vector Max(): Invalid parameter list.\n"); }

// Unlike KV_SELF this does not tell an instance without storage apart from a value of another
// type; both raise "invalid instance type".
#define KV_OTHER_VECTOR(var, idx)                         \
  float* var = Storage(v, idx, zBindVectorTag());         \
  if (!var) return sq_throwerror(v, "invalid instance type")

SQInteger VectorDot(HSQUIRRELVM v) {
  KV_SELF(s, zBindVectorTag());
  KV_OTHER_VECTOR(o, 2);
  sq_pushfloat(v, s[0] * o[0] + s[1] * o[1] + s[2] * o[2]);
  return 1;
}

SQInteger VectorCross(HSQUIRRELVM v) {
  KV_SELF(s, zBindVectorTag());
  KV_OTHER_VECTOR(o, 2);
  return Return(v, PushVec(v, s[1] * o[2] - s[2] * o[1], s[2] * o[0] - s[0] * o[2], s[0] * o[1] - s[1] * o[0]));
}

SQInteger VectorLen(HSQUIRRELVM v) {
  KV_SELF(s, zBindVectorTag());
  sq_pushfloat(v, std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]));
  return 1;
}

SQInteger VectorLen2(HSQUIRRELVM v) {
  KV_SELF(s, zBindVectorTag());
  sq_pushfloat(v, s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  return 1;
}

SQInteger VectorAngleWithVector(HSQUIRRELVM v) {
  KV_SELF(s, zBindVectorTag());
  KV_OTHER_VECTOR(o, 2);
  float d = s[0] * o[0] + s[1] * o[1] + s[2] * o[2];
  // The dot is used directly as the cosine, so the result is the angle in radians only for
  // unit-length vectors; clamping to [-1, 1] keeps acos from returning NaN after rounding.
  d = d < -1.0f ? -1.0f : (d > 1.0f ? 1.0f : d);
  sq_pushfloat(v, std::acos(d));
  return 1;
}

SQInteger VectorNormalize(HSQUIRRELVM v) {
  KV_SELF(s, zBindVectorTag());
  // The optional argument is the wanted length. Example: (0, 3, 4) with 2 gives (0, 1.2, 1.6); a
  // near-zero vector gives (0, 0, 0).
  float k = sq_gettop(v) >= 2 ? Number(v, 2) : 1.0f;
  float len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  if (len < 0.000001f) return Return(v, PushVec(v, 0, 0, 0));
  return Return(v, PushVec(v, s[0] / len * k, s[1] / len * k, s[2] / len * k));
}

SQInteger VectorDist2Value(HSQUIRRELVM v, bool root) {
  KV_SELF(s, zBindVectorTag());
  KV_OTHER_VECTOR(o, 2);
  float dx = s[0] - o[0], dy = s[1] - o[1], dz = s[2] - o[2];
  float d2 = dx * dx + dy * dy + dz * dz;
  sq_pushfloat(v, root ? std::sqrt(d2) : d2);
  return 1;
}
SQInteger VectorDist(HSQUIRRELVM v) { return VectorDist2Value(v, true); }
SQInteger VectorDist2(HSQUIRRELVM v) { return VectorDist2Value(v, false); }

SQInteger VectorLerp(HSQUIRRELVM v) {
  KV_SELF(s, zBindVectorTag());
  float t = Number(v, 2);
  KV_OTHER_VECTOR(o, 3);
  // t weights this vector and 1 - t the argument: t = 1 gives this, t = 0 the argument, and t =
  // 0.25 from (4, 0, 0) to (0, 0, 0) gives (1, 0, 0).
  return Return(v, PushVec(v, s[0] * t + o[0] * (1 - t), s[1] * t + o[1] * (1 - t), s[2] * t + o[2] * (1 - t)));
}

SQInteger VectorRandomize(HSQUIRRELVM v) {
  // No KV_SELF: the mask's '.' accepts any this, and the result depends only on the arguments. Two
  // or more numbers draw each component with Range(a, b), fewer with Real(x).
  SQInteger n = sq_gettop(v) - 1;
  float r[3];
  zRandomGenerator& g = zSystemRandom();
  if (n >= 2) {
    float a = Number(v, 2), b = Number(v, 3);
    for (float& c : r) c = g.Range(a, b);
  } else {
    float x = Number(v, 2);
    for (float& c : r) c = g.Real(x);
  }
  return Return(v, PushVec(v, r[0], r[1], r[2]));
}

SQInteger VectorIsEqual(HSQUIRRELVM v) {
  SQInteger top = sq_gettop(v);
  // Registered with count 0, so the count is checked here: one Vector and an optional tolerance.
  if (top < 2 || top > 3) return sq_throwerror(v, "Vector::IsEqual() wrong parameter count");
  KV_SELF(s, zBindVectorTag());
  KV_OTHER_VECTOR(o, 2);
  float tolerance = top == 3 ? Number(v, 3) : 0.0001f;
  float dx = s[0] - o[0], dy = s[1] - o[1], dz = s[2] - o[2];
  // Squared distance is compared with the squared tolerance (default 0.0001): a difference of
  // (0.00005, 0, 0) gives 2.5e-9 < 1e-8, so true.
  sq_pushbool(v, (dx * dx + dy * dy + dz * dz) < tolerance * tolerance ? SQTrue : SQFalse);
  return 1;
}

void PrintVector(const char* name, const float* s) {
  // All four components are logged, w included.
  ZLOG_SCRIPT() << "Vector '" << name << "' = {" << zString::Format("%f, %f, %f, %f", s[0], s[1], s[2], s[3])
                << "}\n";
}

SQInteger VectorPrint(HSQUIRRELVM v) {
  KV_SELF(s, zBindVectorTag());
  // A missing or non-string name prints as "Vector".
  const char* name = sq_gettop(v) >= 2 ? zBindString(v, 2) : nullptr;
  PrintVector(name ? name : "Vector", s);
  return 0;
}

// --- matrices (both sizes) -------------------------------------------------------------------------

// Element index of "mRC" for a size x size matrix, -1 otherwise.
int MatrixKey(HSQUIRRELVM v, SQInteger idx, int size) {
  const char* key = zBindString(v, idx);
  // Keys are exactly three characters: 'm', row digit, column digit. In a Matrix3 "m12" gives 1 *
  // 3 + 2 = 5, while "m33" or "m1" give -1.
  if (!key || key[0] != 'm' || !key[1] || !key[2] || key[3]) return -1;
  int r = key[1] - '0', c = key[2] - '0';
  if (r < 0 || r >= size || c < 0 || c >= size) return -1;
  return r * size + c;
}

// The natives of both classes, for an N x N matrix. Rows and columns are
// read and written as Vectors of their first three elements; writing one
// into a Matrix4 sets its fourth element to 1.

template <int N>
SQInteger MatrixGet(HSQUIRRELVM v) {
  KV_SELF(s, MatrixClass<N>::Tag());
  int k = MatrixKey(v, 2, N);
  if (k < 0) return NotFound(v);
  sq_pushfloat(v, s[k]);
  return 1;
}

template <int N>
SQInteger MatrixSet(HSQUIRRELVM v) {
  KV_SELF(s, MatrixClass<N>::Tag());
  int k = MatrixKey(v, 2, N);
  if (k < 0 || !IsNumber(v, 3)) return NotFound(v);
  s[k] = Number(v, 3);
  sq_pushfloat(v, s[k]);
  return 1;
}

// Index argument of GetRow/SetRow/GetColumn/SetColumn, checked.
bool RowIndex(HSQUIRRELVM v, SQInteger idx, int size, int& out) {
  // The fallback -1 makes a non-number fail the range check along with indexes outside 0..size-1.
  SQInteger i = zBindInteger(v, idx, -1);
  if (i < 0 || i >= size) return false;
  out = static_cast<int>(i);
  return true;
}

// Matrix constructor: identity, N Vectors, or N*N numbers in column order
// (the i-th number of each group of N goes to row i).
template <int N>
SQInteger MatrixConstructor(HSQUIRRELVM v) {
  SQInteger n = sq_gettop(v) - 1;
  float s[N * N];
  // Starts as identity, which is also the result with no arguments.
  for (int r = 0; r < N; ++r)
    for (int c = 0; c < N; ++c) s[r * N + c] = r == c ? 1.0f : 0.0f;
  // N arguments are read as Vectors: Vector i supplies elements m0i through m(N-1)i, so a Matrix4
  // takes w as well.
  if (n == N) {
    for (int i = 0; i < N; ++i) {
      bool is_instance = false;
      float* vec = Storage(v, 2 + i, zBindVectorTag(), &is_instance);
      // A value of another type and an instance without storage raise different errors.
      if (!is_instance) return sq_throwerror(v, "invalid instance type");
      if (!vec) return sq_throwerror(v, MatrixClass<N>::kNullError);
      for (int r = 0; r < N; ++r) s[r * N + i] = vec[r];
    }
  } else if (n == N * N) {
    for (int k = 0; k < n; ++k) {
      if (!IsNumber(v, 2 + k)) return sq_throwerror(v, MatrixClass<N>::kCountError);
      // Number k goes to element (k % N) * N + k / N: for a Matrix3 the numbers 1, 2, 3 fill m00,
      // m10, m20. Each value is tested here as well as by the mask.
      int column = k / N, row = k % N;
      s[row * N + column] = Number(v, 2 + k);
    }
  } else if (n != 0) {
    return sq_throwerror(v, MatrixClass<N>::kCountError);
  }
  float* block = NewStorage(v, 1, N * N);
  if (!block) return sq_throwerror(v, "internal failure");
  std::memcpy(block, s, sizeof(s));
  return 0;
}

template <int N>
SQInteger MatrixCloned(HSQUIRRELVM v) {
  // As with Vector, this is the clone and argument 2 the original.
  float* source = Storage(v, 2, MatrixClass<N>::Tag());
  if (!source) return sq_throwerror(v, "invalid instance type");
  float copy[N * N];
  std::memcpy(copy, source, sizeof(copy));
  float* block = NewStorage(v, 1, N * N);
  if (!block) return sq_throwerror(v, "internal failure");
  std::memcpy(block, copy, sizeof(copy));
  return 0;
}

template <int N>
SQInteger MatrixTypeOf(HSQUIRRELVM v) {
  sq_pushstring(v, MatrixClass<N>::kName, -1);
  return 1;
}

template <int N>
SQInteger MatrixMul(HSQUIRRELVM v) {
  KV_SELF(s, MatrixClass<N>::Tag());
  float* o = Storage(v, 2, MatrixClass<N>::Tag());
  if (!o) return sq_throwerror(v, "invalid instance type");
  // Both operands must be the same size; the product goes to a new instance and neither operand
  // changes.
  return Return(v, PushMatrix<N>(v, zTxMultiply(ToMatrix<N>(s), ToMatrix<N>(o))));
}

template <int N>
SQInteger MatrixGetRow(HSQUIRRELVM v) {
  KV_SELF(s, MatrixClass<N>::Tag());
  int i;
  if (!RowIndex(v, 2, N, i)) return sq_throwerror(v, "index out of range");
  // GetRow(i) reads elements i, N + i and 2N + i, i.e. m0i, m1i, m2i; for a Matrix4 the fourth
  // element m3i is not returned.
  return Return(v, PushVec(v, s[i], s[N + i], s[2 * N + i]));
}

template <int N>
SQInteger MatrixSetRow(HSQUIRRELVM v) {
  KV_SELF(s, MatrixClass<N>::Tag());
  int i;
  if (!RowIndex(v, 2, N, i)) return sq_throwerror(v, "index out of range");
  KV_OTHER_VECTOR(o, 3);
  s[i] = o[0], s[N + i] = o[1], s[2 * N + i] = o[2];
  // Writes the same three elements as GetRow; in a Matrix4 m3i is set to 1, not taken from the
  // Vector.
  if (N == 4) s[3 * N + i] = 1.0f;
  return 0;
}

template <int N>
SQInteger MatrixGetColumn(HSQUIRRELVM v) {
  KV_SELF(s, MatrixClass<N>::Tag());
  int i;
  if (!RowIndex(v, 2, N, i)) return sq_throwerror(v, "index out of range");
  // GetColumn(i) reads the consecutive elements Ni, Ni + 1, Ni + 2, i.e. mi0, mi1, mi2.
  return Return(v, PushVec(v, s[N * i], s[N * i + 1], s[N * i + 2]));
}

template <int N>
SQInteger MatrixSetColumn(HSQUIRRELVM v) {
  KV_SELF(s, MatrixClass<N>::Tag());
  int i;
  if (!RowIndex(v, 2, N, i)) return sq_throwerror(v, "index out of range");
  KV_OTHER_VECTOR(o, 3);
  s[N * i] = o[0], s[N * i + 1] = o[1], s[N * i + 2] = o[2];
  // In a Matrix4 mi3 is set to 1.
  if (N == 4) s[N * i + 3] = 1.0f;
  return 0;
}

// --- Matrix4 ---------------------------------------------------------------------------------------

SQInteger Matrix4AsMatrix3(HSQUIRRELVM v) {
  KV_SELF(s, zBindMatrix4Tag());
  return Return(v, zBindPushMatrix3(v, zMtx4ToMtx3(ToMatrix4(s))));
}

SQInteger Matrix4RotationFromMatrix3(HSQUIRRELVM v) {
  KV_SELF(s, zBindMatrix4Tag());
  float* o = Storage(v, 2, zBindMatrix3Tag());
  if (!o) return sq_throwerror(v, "invalid instance type");
  // Copies the 3x3 block into m00..m22 in place; the fourth row and column keep their values.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) s[r * 4 + c] = o[r * 3 + c];
  return 0;
}

SQInteger Matrix4Print(HSQUIRRELVM v) {
  KV_SELF(s, zBindMatrix4Tag());
  const char* name = sq_gettop(v) >= 2 ? zBindString(v, 2) : nullptr;
  ZLOG_SCRIPT() << "Dumping matrix '" << (name ? name : "Matrix") << "':\n";
  for (int i = 0; i < 4; ++i) {
    // Printed row i holds m0i, m1i, m2i and a constant 1 in the fourth place.
    const float row[4] = {s[i], s[4 + i], s[8 + i], 1.0f};
    PrintVector("Row", row);
  }
  return 0;
}

// --- Matrix3 ---------------------------------------------------------------------------------------

SQInteger Matrix3AsMatrix4(HSQUIRRELVM v) {
  KV_SELF(s, zBindMatrix3Tag());
  return Return(v, zBindPushMatrix4(v, zMtx3ToMtx4(ToMatrix3(s))));
}

SQInteger Matrix3FromOrthonormalBasis(HSQUIRRELVM v) {
  SQInteger n = sq_gettop(v) - 1;
  // Count 0 at registration leaves the count to this check: a direction Vector and an optional up
  // Vector, which is passed by pointer only when given.
  if (n < 1 || n > 2) return sq_throwerror(v, "Matrix3::FromOrthonormalBasis() wrong parameter count");
  KV_OTHER_VECTOR(d, 2);
  zVector direction = ToVector(d);
  if (n == 2) {
    KV_OTHER_VECTOR(u, 3);
    zVector up = ToVector(u);
    return Return(v, zBindPushMatrix3(v, zOrientationFromDirection(direction, &up)));
  }
  return Return(v, zBindPushMatrix3(v, zOrientationFromDirection(direction)));
}

SQInteger Matrix3SlerpTo(HSQUIRRELVM v) {
  KV_SELF(s, zBindMatrix3Tag());
  float t = Number(v, 2);
  float* o = Storage(v, 3, zBindMatrix3Tag());
  if (!o) return sq_throwerror(v, "invalid instance type");
  // Both matrices go through quaternions, are slerped by t and converted back; this instance is
  // not changed.
  zQuaternion a = zQuaternionFromMatrix3(ToMatrix3(s));
  zQuaternion b = zQuaternionFromMatrix3(ToMatrix3(o));
  return Return(v, zBindPushMatrix3(v, zMatrix3FromQuaternion(zQuaternionSlerp(a, b, t))));
}

SQInteger Matrix3AsEuler(HSQUIRRELVM v) {
  KV_SELF(s, zBindMatrix3Tag());
  // Without an argument the order is kRotationOrderDefault.
  int32_t order = sq_gettop(v) >= 2 ? static_cast<int32_t>(zBindInteger(v, 2, kRotationOrderDefault))
                                    : kRotationOrderDefault;
  return Return(v, zBindPushVector(v, zEulerFromMatrix3(ToMatrix3(s), order)));
}

// --- descriptors -----------------------------------------------------------------------------------

const zBindMethod kVectorMethods[] = {
    {"constructor", VectorConstructor, -1, ".n|xnnn"},
    {"_cloned", VectorCloned, 2, "xx"},
    {"_get", VectorGet, 2, "xs|n"},
    {"_set", VectorSet, 3, "xs|n."},
    {"_typeof", VectorTypeOf, 1, "x"},
    {"_add", VectorAdd, 2, "xx|n"},
    {"_sub", VectorSub, 2, "xx|n"},
    {"_mul", VectorMul, 2, "xx|n"},
    {"_div", VectorDiv, 2, "xx|n"},
    {"_cmp", VectorCmp, 2, "xx"},
    {"Set", VectorSetValues, -1, "xnnnn"},
    {"ApplyMatrix", VectorApplyMatrix, 2, "xx"},
    {"ApplyRotationMatrix", VectorApplyRotationMatrix, 2, "xx"},
    {"AddReal", VectorAddReal, 2, "xn"},
    {"SubReal", VectorSubReal, 2, "xn"},
    {"MulReal", VectorMulReal, 2, "xn"},
    {"DivReal", VectorDivReal, 2, "xn"},
    {"Scale", VectorMulReal, 2, "xn"},
    {"Clamp", VectorClamp, 3, "x x|n x|n"},
    {"ClampMagnitude", VectorClampMagnitude, 2, "xn"},
    {"Reverse", VectorReverse, 1, "x"},
    {"Min", VectorMin, -2, "xn|xnn"},
    {"Max", VectorMax, -2, "xn|xnn"},
    {"Dot", VectorDot, 2, "xx"},
    {"Cross", VectorCross, 2, "xx"},
    {"Len", VectorLen, 1, "x"},
    {"Len2", VectorLen2, 1, "x"},
    {"AngleWithVector", VectorAngleWithVector, 2, "xx"},
    {"Normalize", VectorNormalize, -1, "xn"},
    {"Dist", VectorDist, 2, "xx"},
    {"Dist2", VectorDist2, 2, "xx"},
    {"Lerp", VectorLerp, 3, "xnx"},
    {"Randomize", VectorRandomize, -2, ".nn"},
    {"IsEqual", VectorIsEqual, 0, "xxn"},
    {"Print", VectorPrint, -1, "xs"},
};

// The design's constructor mask ". n|x n|x n|x nnn nnn" checks a fourth
// Vector against 'n'; the fourth position accepts an instance as well.
const zBindMethod kMatrix4Methods[] = {
    {"constructor", MatrixConstructor<4>, -1, ". n|x n|x n|x n|x nnn nnn"},
    {"_cloned", MatrixCloned<4>, 2, "xx"},
    {"_get", MatrixGet<4>, 2, "xs"},
    {"_set", MatrixSet<4>, 3, "xsn"},
    {"_typeof", MatrixTypeOf<4>, 1, "x"},
    {"_mul", MatrixMul<4>, 2, "xx"},
    {"GetRow", MatrixGetRow<4>, 2, "xi"},
    {"SetRow", MatrixSetRow<4>, 3, "xix"},
    {"GetColumn", MatrixGetColumn<4>, 2, "xi"},
    {"SetColumn", MatrixSetColumn<4>, 3, "xix"},
    {"AsMatrix3", Matrix4AsMatrix3, 1, "x"},
    {"RotationFromMatrix3", Matrix4RotationFromMatrix3, 2, "xx"},
    {"Print", Matrix4Print, -1, "xs"},
};

// FromOrthonormalBasis has count 0 and a '.' this, so any this is accepted and the native checks
// its own count; AsEuler's -1 makes the order optional.
const zBindMethod kMatrix3Methods[] = {
    {"constructor", MatrixConstructor<3>, -1, ". n|x n|x n|x nnn nnn"},
    {"_cloned", MatrixCloned<3>, 2, "xx"},
    {"_get", MatrixGet<3>, 2, "xs"},
    {"_set", MatrixSet<3>, 3, "xsn"},
    {"_typeof", MatrixTypeOf<3>, 1, "x"},
    {"_mul", MatrixMul<3>, 2, "xx"},
    {"GetRow", MatrixGetRow<3>, 2, "xi"},
    {"SetRow", MatrixSetRow<3>, 3, "xix"},
    {"GetColumn", MatrixGetColumn<3>, 2, "xi"},
    {"SetColumn", MatrixSetColumn<3>, 3, "xix"},
    {"AsMatrix4", Matrix3AsMatrix4, 1, "x"},
    {"FromOrthonormalBasis", Matrix3FromOrthonormalBasis, 0, ".xx"},
    {"SlerpTo", Matrix3SlerpTo, 3, "xnx"},
    {"AsEuler", Matrix3AsEuler, -1, "xi"},
};

}  // namespace

// Each descriptor's address is its class's type tag, and method_count comes from the table size,
// so adding a row needs no other change.
const zBindClass kVectorClass = {"Vector", nullptr, kVectorMethods, sizeof(kVectorMethods) / sizeof(kVectorMethods[0])};
const zBindClass kMatrix4Class = {"Matrix4", nullptr, kMatrix4Methods,
                                  sizeof(kMatrix4Methods) / sizeof(kMatrix4Methods[0])};
const zBindClass kMatrix3Class = {"Matrix3", nullptr, kMatrix3Methods,
                                  sizeof(kMatrix3Methods) / sizeof(kMatrix3Methods[0])};

// Fails without a name; a missing base logs and returns false with the stack restored.
bool zBindRegisterClass(HSQUIRRELVM vm, const zBindClass& d) {
  if (!vm || !d.name) return false;
  SQInteger top = sq_gettop(vm);
  sq_pushroottable(vm);
  sq_pushstring(vm, d.name, -1);
  if (d.base) {
    sq_pushstring(vm, d.base, -1);
    // Stack: root, name, base name; sq_get on the root (at -3) replaces the base name with the
    // base class, which sq_newclass(SQTrue) takes as base.
    if (SQ_FAILED(sq_get(vm, -3)) || SQ_FAILED(sq_newclass(vm, SQTrue))) {
      sq_reseterror(vm);
      sq_settop(vm, top);
      ZLOG_ERROR("zBindRegisterClass") << "Base class '" << d.base << "' of '" << d.name << "' is not declared.\n";
      return false;
    }
  } else {
    sq_newclass(vm, SQFalse);
  }
  // This is the tag that Storage and PushInstance compare against.
  sq_settypetag(vm, -1, const_cast<zBindClass*>(&d));
  for (size_t i = 0; i < d.method_count; ++i) {
    const zBindMethod& m = d.methods[i];
    sq_pushstring(vm, m.name, -1);
    sq_newclosure(vm, m.function, 0);
    sq_setnativeclosurename(vm, -1, m.name);
    // Count 0 with no mask sets no check; count 0 with a mask checks only the types of the
    // arguments given.
    if (m.parameter_count != 0 || m.mask) sq_setparamscheck(vm, m.parameter_count, m.mask);
    // Each method slot goes into the class at -3 (root, name, class, method name, closure).
    sq_newslot(vm, -3, SQFalse);
  }
  // The class then goes into the root under its name, replacing any existing slot; settop drops
  // the root on every path.
  bool ok = SQ_SUCCEEDED(sq_newslot(vm, -3, SQFalse));
  sq_settop(vm, top);
  return ok;
}

void zBindRegisterMathClasses(HSQUIRRELVM vm) {
  // No descriptor here has a base, so the order does not matter; results are ignored.
  zBindRegisterClass(vm, kVectorClass);
  zBindRegisterClass(vm, kMatrix3Class);
  zBindRegisterClass(vm, kMatrix4Class);
}
