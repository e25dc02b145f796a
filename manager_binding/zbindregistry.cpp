#include "manager_binding/zbindregistry.h"

namespace {

const zBindFamilySlot kOrder[] = {
    {"Core", &kBindCoreFamily},
    {"Orientation", &kBindOrientationFamily},
    {"AIPath", nullptr},
    {"SystemAndSteam", &kBindSystemFamily},
    {"Engine", nullptr},
    {"Renderer", nullptr},
    {"Mixer", nullptr},
    {"Scene", nullptr},
    {"Group", nullptr},
    {"Camera", nullptr},
    {"Object", nullptr},
    {"Material", nullptr},
    {"Light", nullptr},
    {"Item", nullptr},
    {"Motion", nullptr},
    {"Shape", nullptr},
    {"Constraint", nullptr},
    {"Picture", nullptr},
    {"Texture", nullptr},
    {"Sound", nullptr},
    {"Geometry", nullptr},
    {"InputAndFiles", &kBindInputFamily},
    {"WindowSystem", nullptr},
    {"BackgroundLoading", nullptr},
    {"Metafile", &kBindMetafileFamily},
    {"Raytracer", nullptr},
    {"Project", nullptr},
};

}  // namespace

const zBindFamilySlot* zBindFamilyOrder(size_t& count) {
  count = sizeof(kOrder) / sizeof(kOrder[0]);
  return kOrder;
}

void zBindRegisterAll(HSQUIRRELVM vm) {
  if (!vm) return;
  for (const zBindFamilySlot& slot : kOrder)
    if (slot.family) zBindRegisterFamily(vm, *slot.family);
  zBindRegisterMathClasses(vm);
}
