#include "manager_binding/zorientation.h"

zVector zEulerFromMatrix3(const zMatrix3& m, int32_t order) {
  // The script functions read back only the orders they can invert; the
  // others answer zero angles.
  if (order == 4 || order == 2 || order == 6) return zTxEulerFromRotation(m, order);
  zVector e;
  e.w = 1.0f;
  return e;
}
