#pragma once
// Cameras: the core `zCamera` (a transform with a projection, looking along
// its +z axis) and the scene item `zMCamera` around it.
//
// Projection (row-major, column vectors), depth 0 at near and 1 at far:
//   perspective  (zoom, 0, 0, 0) (0, zoom, 0, 0)
//                (0, 0, f/(f-n), -f n/(f-n)) (0, 0, 1, 0)
//   orthographic (2/w, 0, 0, 0) (0, 2/h, 0, 0) (0, 0, 1/(f-n), -n/(f-n)) (0, 0, 0, 1)
// then, with a = aspect ratio (or the render target's height / width when
// the ratio is <= 0) and d = the display aspect ratio: reference axis on,
// (0, 0) *= d a; off, (1, 1) /= d a.
// Degenerate input (near = far, a zero-sized target or zero orthographic
// extents) never divides by zero: the terms fall back to 1.

#include <cstdint>

#include "core/zrenderer.h"
#include "framework/metafile/zmetavalues.h"
#include "manager/zitem.h"
#include "manager/zmitem.h"

// Visibility answers of culling (script VisibilityOutside ...).
enum : int32_t { kVisibilityOutside = 0, kVisibilityInside = 1, kVisibilityClipped = 2 };

// Field-of-view bounds of SetFov (radians).
inline constexpr float kCameraMinFov = 0.008726646f;
inline constexpr float kCameraMaxFov = 3.1407201f;

// Six planes (a, b, c, d) with a x + b y + c z + d >= 0 inside.
struct zFrustum {
  float planes[6][4] = {};
};

class zCamera : public zItem, public zRenderCamera {
 public:
  explicit zCamera(Korvane* engine = nullptr);

  float zoom_factor = 3.2f;   // 1 / tan(fov / 2)
  float z_near = 0.1f;
  float z_far = 50000.0f;
  bool orthographic = false;
  float orthographic_width = 1.0f;
  float orthographic_height = 1.0f;
  zVector2 viewport_size{1.0f, 1.0f};
  zVector2 viewport_origin{0.0f, 0.0f};
  float aspect_ratio = -1.0f;  // height / width; <= 0: from the render target
  bool reference_axis = true;  // on: the zoom fixes the vertical field of view
  float f_stop = 0.0f;
  float focal_distance = 0.0f;

  // 2 atan(1 / zoom).
  float Fov() const;
  // Clamps the angle to [kCameraMinFov, kCameraMaxFov]; zoom at least 0.1.
  void SetFov(float radians);
  void SetClipping(float near_distance, float far_distance) {
    z_near = near_distance;
    z_far = far_distance;
  }

  // target_aspect: render target height / width (used when the camera's own
  // ratio is <= 0); display_aspect: the display aspect ratio.
  zMatrix4 Projection(float target_aspect, float display_aspect) const;
  // World-space frustum (camera's world matrix).
  zFrustum Frustum(float target_aspect, float display_aspect);
  // Box given by its world-space corners min/max: outside, inside or clipped.
  static int32_t CullBox(const zFrustum& frustum, const zVector& min, const zVector& max);
  static bool SphereVisible(const zFrustum& frustum, const zVector& centre, float radius);

  // Screen coordinates ((0, 0) top left, (1, 1) bottom right), z 0, w 1;
  // (-1, -1, -1, -1) behind the camera. target_ratio: render target width / height.
  zVector WorldToScreen(const zVector& point, float target_ratio);
  // World point at depth d under screen point (x, y).
  zVector ScreenToWorld(float x, float y, float depth, float target_ratio);

  // zRenderCamera: view = inverse world matrix; projection for an output of
  // ratio width / height, with the engine's display aspect.
  zMatrix4 ViewMatrix() const override;
  zMatrix4 ProjectionMatrix(float aspect_ratio) const override;
  zVector ViewportFractions() const override;
  zVector ViewerPosition() const override;
  void FrustumPlanes(float aspect_ratio, float planes[6][4]) const override;
};

class zMCamera : public zMItem {
 public:
  explicit zMCamera(zScene* scene);
  zCamera* Camera() const { return static_cast<zCamera*>(Core()); }
};
