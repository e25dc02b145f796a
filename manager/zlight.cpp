#include "manager/zlight.h"

#include "manager/zscene.h"

void zLight::UpdateDerived() {
  diffuse_lighting = zRenderColor{diffuse_color.r * diffuse_intensity, diffuse_color.g * diffuse_intensity,
                                  diffuse_color.b * diffuse_intensity, 1.0f};
  specular_lighting = zRenderColor{specular_color.r * specular_intensity, specular_color.g * specular_intensity,
                                   specular_color.b * specular_intensity, 1.0f};
}

zMLight::zMLight(zScene* scene, int32_t light_type)
    : zMItem(scene, kItemTypeLight, new zLight(scene ? scene->Engine() : nullptr)) {
  Light()->type = light_type;
  Light()->UpdateDerived();
}
