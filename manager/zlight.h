#pragma once
// Lights: the core `zLight` (a transform with the lighting parameters the
// renderer reads) and the scene item `zMLight` around it. The item's
// priority orders the scene's lights.

#include <cstdint>

#include "core/zrenderer.h"
#include "framework/data_structure/zstring.h"
#include "manager/zitem.h"
#include "manager/zmitem.h"

enum zLightType : int32_t { kLightNone = 0, kLightPoint = 1, kLightParallel = 2, kLightSpot = 3, kLightArea = 4 };
enum : int32_t { kLightShadowNone = 0, kLightShadowPMap = 1, kLightShadowMap = 2 };
enum : int32_t { kLightFalloffLinear = 0, kLightFalloffInvDist = 1, kLightFalloffInvDist2 = 2 };

class zLight : public zItem, public zRenderLight {
 public:
  explicit zLight(Korvane* engine = nullptr) : zItem(engine) {}
  zRenderLightState RenderState() override;

  int32_t type = kLightPoint;
  float range = 0.0f;  // 0: unbounded
  float volume_range = 500.0f;
  float clip_distance = 300.0f;
  zRenderColor diffuse_color;
  float diffuse_intensity = 1.0f;
  zRenderColor specular_color;
  float specular_intensity = 1.0f;
  float cone_angle = 0.5f;  // radians
  float edge_angle = 0.1f;  // radians
  zString projection_map;
  zString shader_name;
  float near_distance = 0.1f;
  int32_t shadow_mode = kLightShadowNone;
  float shadow_bias = 0.01f;
  float shadow_distribution = 0.9f;
  float shadow_range = 100.0f;
  int32_t falloff = kLightFalloffLinear;
  bool volumetric = false;
  float volumetric_sample_step = 0.5f;
  float volumetric_thickness = 8.0f;

  // Derived: diffuse colour x intensity (what the renderer lights with).
  zRenderColor diffuse_lighting;
  zRenderColor specular_lighting;
  // Recomputes the derived values (LightSetDiffuse...).
  void UpdateDerived();
};

class zMLight : public zMItem {
 public:
  zMLight(zScene* scene, int32_t light_type);
  zLight* Light() const { return static_cast<zLight*>(Core()); }
  void Setup() override { Light()->UpdateDerived(); }
};
