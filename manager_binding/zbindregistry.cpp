/*
 * Keeps the fixed table of named script families and walks it to register each into a Squirrel
 * machine, then adds the math classes last. zBindFamilyOrder hands out the same table, so callers
 * see the exact order registration uses; that order matters because a name registered twice keeps
 * the later registration.
 */
#include "manager_binding/zbindregistry.h"

namespace {

// Row order is registration order; a later family overrides an earlier one's duplicate names.
const zBindFamilySlot kOrder[] = {
    {"Core", &kBindCoreFamily},
    {"Orientation", &kBindOrientationFamily},
    {"AIPath", &kBindAIPathFamily},
    {"SystemAndSteam", &kBindSystemFamily},
    {"Engine", &kBindEngineFamily},
    {"Renderer", &kBindRendererFamily},
    {"Mixer", &kBindMixerFamily},
    {"Scene", &kBindSceneFamily},
    {"Group", &kBindGroupFamily},
    {"Camera", &kBindCameraFamily},
    {"Object", &kBindObjectFamily},
    {"Material", &kBindMaterialFamily},
    {"Light", &kBindLightFamily},
    {"Item", &kBindItemFamily},
    {"Motion", &kBindMotionFamily},
    {"Shape", &kBindShapeFamily},
    {"Constraint", &kBindConstraintFamily},
    {"Picture", &kBindPictureFamily},
    {"Texture", &kBindTextureFamily},
    {"Sound", &kBindSoundFamily},
    {"Geometry", &kBindGeometryFamily},
    {"InputAndFiles", &kBindInputFamily},
    {"WindowSystem", &kBindWindowFamily},
    {"BackgroundLoading", &kBindLoadingFamily},
    {"Metafile", &kBindMetafileFamily},
    {"Raytracer", &kBindRaytracerFamily},
    {"Project", &kBindProjectFamily},
};

}  // namespace

const zBindFamilySlot* zBindFamilyOrder(size_t& count) {
  // Derived from the array size, so adding a row updates it: 27 rows give 27.
  count = sizeof(kOrder) / sizeof(kOrder[0]);
  return kOrder;
}

void zBindRegisterAll(HSQUIRRELVM vm) {
  // A null machine registers nothing, math classes included.
  if (!vm) return;
  for (const zBindFamilySlot& slot : kOrder)
    if (slot.family) zBindRegisterFamily(vm, *slot.family);
  zBindRegisterMathClasses(vm);
}
