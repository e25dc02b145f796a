/*
 * Derives the light's rendered colours and gives the renderer a snapshot of its parameters. The
 * scene light item builds its core light and derives the colours when it is constructed. A later
 * colour or intensity change reaches the renderer only after UpdateDerived runs again.
 */
#include "manager/zlight.h"

#include "manager/zscene.h"

// Scales each colour channel by its intensity and sets alpha to 1. For example, diffuse (0.5, 0.2,
// 1.0) at intensity 2 gives (1.0, 0.4, 2.0, 1), so results can exceed 1.
void zLight::UpdateDerived() {
  diffuse_lighting = zRenderColor{diffuse_color.r * diffuse_intensity, diffuse_color.g * diffuse_intensity,
                                  diffuse_color.b * diffuse_intensity, 1.0f};
  specular_lighting = zRenderColor{specular_color.r * specular_intensity, specular_color.g * specular_intensity,
                                   specular_color.b * specular_intensity, 1.0f};
}

zRenderLightState zLight::RenderState() {
  zRenderLightState state;
  state.type = type;
  state.range = range;
  state.cone_angle = cone_angle;
  state.edge_angle = edge_angle;
  state.diffuse = diffuse_lighting;
  state.specular = specular_lighting;
  // The world matrix is read at call time, so each snapshot follows the light's current transform.
  state.world = WorldMatrix();
  state.shadow_mode = shadow_mode;
  state.shadow_bias = shadow_bias;
  state.shadow_range = shadow_range;
  state.shadow_distribution = shadow_distribution;
  state.volume_range = volume_range;
  state.clip_distance = clip_distance;
  state.near_distance = near_distance;
  return state;
}

zMLight::zMLight(zScene* scene, int32_t light_type)
    : zMItem(scene, kItemTypeLight, new zLight(scene ? scene->Engine() : nullptr)) {
  Light()->type = light_type;
  Light()->UpdateDerived();
}
