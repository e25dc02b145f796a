// Geometry family: a loaded geometry's name, hidden flag and materials.
//
// The first argument is the geometry handle (code 32). A null geometry does
// nothing and answers a neutral value: "", 0, an empty array or a null
// material. Material handles are borrowed: the geometry owns its materials.
#include <cstdint>

#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "manager_binding/zbinding.h"
#include "manager_binding/zbindregistry.h"

namespace {

#define KV_GEOMETRY(var) KV_BIND_HANDLE(var, zGeometry, 2, kHandleGeometry)

SQInteger GeometryGetName(HSQUIRRELVM v) {
  KV_GEOMETRY(g);
  sq_pushstring(v, g ? g->name.CStr() : "", -1);
  return 1;
}

SQInteger GeometrySetHidden(HSQUIRRELVM v) {
  KV_GEOMETRY(g);
  if (!g) return 0;
  if (zBindBool(v, 3))
    g->flags |= kGeometryHidden;
  else
    g->flags &= ~kGeometryHidden;
  return 0;
}

SQInteger GeometryGetMaterialList(HSQUIRRELVM v) {
  KV_GEOMETRY(g);
  sq_newarray(v, 0);
  if (g)
    for (zMaterial* m : g->materials) {
      zBindPushHandle(v, kHandleMaterial, m);
      sq_arrayappend(v, -2);
    }
  return 1;
}

SQInteger GeometryGetMaterialCount(HSQUIRRELVM v) {
  KV_GEOMETRY(g);
  sq_pushinteger(v, g ? g->MaterialCount() : 0);
  return 1;
}

// By name; an unknown name logs from zGeometry::GetMaterialIndex and answers
// a null material.
SQInteger GeometryGetMaterial(HSQUIRRELVM v) {
  KV_GEOMETRY(g);
  const char* name = zBindString(v, 3);
  zMaterial* m = nullptr;
  if (g && name) {
    const uint16_t index = g->GetMaterialIndex(zString(name));
    if (index != kGeometryNoMaterial) m = g->GetMaterial(index);
  }
  zBindPushHandle(v, kHandleMaterial, m);
  return 1;
}

SQInteger GeometryGetMaterialFromIndex(HSQUIRRELVM v) {
  KV_GEOMETRY(g);
  const SQInteger index = zBindInteger(v, 3);
  zMaterial* m = g && index >= 0 && index < g->MaterialCount() ? g->GetMaterial(static_cast<int32_t>(index)) : nullptr;
  zBindPushHandle(v, kHandleMaterial, m);
  return 1;
}

#undef KV_GEOMETRY

const zBindFunction kFunctions[] = {
    {"GeometryGetName", ".u", GeometryGetName},
    {"GeometrySetHidden", ".ub", GeometrySetHidden},
    {"GeometryGetMaterialList", ".u", GeometryGetMaterialList},
    {"GeometryGetMaterialCount", ".u", GeometryGetMaterialCount},
    {"GeometryGetMaterial", ".us", GeometryGetMaterial},
    {"GeometryGetMaterialFromIndex", ".ui", GeometryGetMaterialFromIndex},
};

}  // namespace

const zBindFamily kBindGeometryFamily = {"Geometry", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    nullptr, 0, nullptr, 0, nullptr};
