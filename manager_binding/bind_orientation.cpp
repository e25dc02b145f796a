// Orientation functions: Euler angles, orientation from a direction and the
// transformation matrix.
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"
#include "manager_binding/zorientation.h"

namespace {

SQInteger MatrixToEuler(HSQUIRRELVM v) {
  KV_BIND_MATRIX3(m, 2);
  // The rotation order defaults to kRotationOrderDefault when the script gives none.
  int32_t order = static_cast<int32_t>(zBindInteger(v, 3, kRotationOrderDefault));
  // A failed push returns null instead of leaving the stack short.
  return zBindPushVector(v, zEulerFromMatrix3(m, order)) ? 1 : zBindReturnNull(v);
}

SQInteger EulerFromDirection(HSQUIRRELVM v) {
  KV_BIND_VECTOR(d, 2);
  // The rotation order is fixed at 4 here, not read from the script and not kRotationOrderDefault.
  return zBindPushVector(v, zEulerFromMatrix3(zOrientationFromDirection(d), 4)) ? 1 : zBindReturnNull(v);
}

SQInteger RotationMatrixFromDirection(HSQUIRRELVM v) {
  KV_BIND_VECTOR(d, 2);
  return zBindPushMatrix3(v, zOrientationFromDirection(d)) ? 1 : zBindReturnNull(v);
}

SQInteger TransformationMatrix(HSQUIRRELVM v) {
  KV_BIND_VECTOR(position, 2);
  KV_BIND_VECTOR(rotation, 3);
  KV_BIND_VECTOR(scale, 4);
  KV_BIND_VECTOR(pivot, 5);
  // The four vectors are read in the order position, rotation, scale, pivot, and are passed to
  // zTransformationMatrix in that order.
  return zBindPushMatrix4(v, zTransformationMatrix(position, rotation, scale, pivot)) ? 1 : zBindReturnNull(v);
}

const zBindFunction kFunctions[] = {
    {"MatrixToEuler", ".xi", MatrixToEuler},
    {"EulerFromDirection", ".x", EulerFromDirection},
    {"RotationMatrixFromDirection", ".x", RotationMatrixFromDirection},
    {"TransformationMatrix", ".xxxx", TransformationMatrix},
};

}  // namespace

const zBindFamily kBindOrientationFamily = {
    "Orientation", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]), nullptr, 0, nullptr, 0, nullptr};
