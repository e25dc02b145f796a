// Light family: the lighting values scripts change on a scene light. Light
// handles point at the scene item (`zMLight`).
#include "manager/zlight.h"
#include "manager_binding/zbindregistry.h"

namespace {

#define KV_LIGHT(var) KV_BIND_HANDLE(var, zMLight, 2, kHandleLight)

SQInteger LightGetItem(HSQUIRRELVM v) {
  KV_LIGHT(light);
  zPushItemHandle(v, kHandleItem, light);
  return 1;
}

SQInteger LightSetDiffuseIntensity(HSQUIRRELVM v) {
  KV_LIGHT(light);
  if (!light) return 0;
  light->Light()->diffuse_intensity = zBindFloat(v, 3);
  light->Light()->UpdateDerived();
  return 0;
}

// The colour comes as a Vector (r, g, b); its alpha is always 1.
SQInteger LightSetDiffuseColor(HSQUIRRELVM v) {
  KV_LIGHT(light);
  KV_BIND_VECTOR(color, 3);
  if (!light) return 0;
  light->Light()->diffuse_color = zRenderColor{color.x, color.y, color.z, 1.0f};
  light->Light()->UpdateDerived();
  return 0;
}

const zBindFunction kFunctions[] = {
    {"LightGetItem", ".u", LightGetItem},
    {"LightSetDiffuseIntensity", ".uf", LightSetDiffuseIntensity},
    {"LightSetDiffuseColor", ".ux", LightSetDiffuseColor},
};

}  // namespace

const zBindFamily kBindLightFamily = {"Light", kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0]),
    nullptr, 0, nullptr, 0, nullptr};
