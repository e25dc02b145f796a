/*
 * Turns zCamera's zoom, clipping and aspect fields into a projection matrix, derives world-space
 * frustum planes from it for box and sphere culling, and maps points between world and screen
 * space. Frustum multiplies Projection by the inverse world matrix and pulls its planes from the
 * rows, and CullBox and SphereVisible consume those planes. The zRenderCamera overrides take the
 * renderer's width / height ratio, invert it to the height / width Projection expects, and add the
 * engine's display aspect ratio.
 */
#include "manager/zcamera.h"

#include <cmath>

#include "core/korvane.h"
#include "framework/math/ztransform.h"
#include "manager/zscene.h"

namespace {

// A usable ratio: finite and above zero, else 1.
float SafeRatio(float r) { return (std::isfinite(r) && r > 0.0f) ? r : 1.0f; }

}  // namespace

zCamera::zCamera(Korvane* engine) : zItem(engine) {}

// With the default zoom 3.2 this gives 2 atan(0.3125), about 0.606 rad.
float zCamera::Fov() const { return 2.0f * std::atan(1.0f / zoom_factor); }

void zCamera::SetFov(float radians) {
  if (!(radians >= kCameraMinFov)) radians = kCameraMinFov;  // NaN too
  if (radians > kCameraMaxFov) radians = kCameraMaxFov;
  // The zoom floor of 0.1 caps Fov() at 2 atan(10), about 2.94 rad, so wider angles up to
  // kCameraMaxFov do not read back unchanged.
  float zoom = 1.0f / std::tan(radians * 0.5f);
  zoom_factor = zoom < 0.1f ? 0.1f : zoom;
}

zMatrix4 zCamera::Projection(float target_aspect, float display_aspect) const {
  zMatrix4 p;
  float depth = z_far - z_near;
  // Covers near equal to far and infinite or NaN clipping values.
  if (!(std::fabs(depth) > 1e-12f) || !std::isfinite(depth)) depth = 1.0f;
  if (orthographic) {
    float w = orthographic_width != 0.0f ? orthographic_width : 1.0f;
    float h = orthographic_height != 0.0f ? orthographic_height : 1.0f;
    p.s[0] = 2.0f / w;
    p.s[5] = 2.0f / h;
    p.s[10] = 1.0f / depth;
    p.s[11] = -z_near / depth;
  } else {
    p.s[0] = zoom_factor;
    p.s[5] = zoom_factor;
    p.s[10] = z_far / depth;
    p.s[11] = -z_far * z_near / depth;
    p.s[14] = 1.0f;
    p.s[15] = 0.0f;
  }
  // Example: aspect_ratio -1, target 0.5625, display 1 gives k 0.5625, and with reference_axis on
  // s[0] becomes 3.2 * 0.5625 = 1.8.
  float a = aspect_ratio > 0.0f ? aspect_ratio : SafeRatio(target_aspect);
  float k = SafeRatio(display_aspect) * a;
  if (reference_axis)
    p.s[0] *= k;
  else
    p.s[5] /= k;
  return p;
}

zFrustum zCamera::Frustum(float target_aspect, float display_aspect) {
  zMatrix4 clip = zTxMultiply(Projection(target_aspect, display_aspect), InverseWorldMatrix());
  const float* m = clip.s;
  zFrustum f;
  // Normalising makes d a signed distance, so SphereVisible can compare it with the radius; a
  // zero-length normal is stored as it is.
  auto set = [&f](int i, float a, float b, float c, float d) {
    float len = std::sqrt(a * a + b * b + c * c);
    if (len > 0.0f) a /= len, b /= len, c /= len, d /= len;
    f.planes[i][0] = a, f.planes[i][1] = b, f.planes[i][2] = c, f.planes[i][3] = d;
  };
  // Rows r0..r3 of the clip matrix: -w <= x <= w, -w <= y <= w, 0 <= z <= w.
  set(0, m[12] + m[0], m[13] + m[1], m[14] + m[2], m[15] + m[3]);
  set(1, m[12] - m[0], m[13] - m[1], m[14] - m[2], m[15] - m[3]);
  set(2, m[12] + m[4], m[13] + m[5], m[14] + m[6], m[15] + m[7]);
  set(3, m[12] - m[4], m[13] - m[5], m[14] - m[6], m[15] - m[7]);
  set(4, m[8], m[9], m[10], m[11]);
  set(5, m[12] - m[8], m[13] - m[9], m[14] - m[10], m[15] - m[11]);
  return f;
}

int32_t zCamera::CullBox(const zFrustum& f, const zVector& min, const zVector& max) {
  return zRenderCullBox(f.planes, min, max);
}

// A sphere is rejected only when it lies wholly behind one plane.
bool zCamera::SphereVisible(const zFrustum& f, const zVector& c, float radius) {
  for (const auto& pl : f.planes)
    if (pl[0] * c.x + pl[1] * c.y + pl[2] * c.z + pl[3] < -radius) return false;
  return true;
}

zVector zCamera::WorldToScreen(const zVector& point, float target_ratio) {
  zVector v = zTxTransformPoint(InverseWorldMatrix(), point);
  // Points on or behind the camera plane, or with a NaN depth, get the sentinel rather than a
  // divided result.
  if (!(v.z > 0.0f)) return zVector{-1.0f, -1.0f, -1.0f, -1.0f};
  float x = v.x * zoom_factor / v.z, y = v.y * zoom_factor / v.z;
  float r = SafeRatio(target_ratio);
  if (reference_axis)
    x /= r;
  else
    y /= r;
  // Maps [-1, 1] to [0, 1] with y flipped, so a point at camera-space (0, 0, 5) lands at (0.5,
  // 0.5).
  return zVector{(x + 1.0f) * 0.5f, (1.0f - y) * 0.5f, 0.0f, 1.0f};
}

zVector zCamera::ScreenToWorld(float x, float y, float depth, float target_ratio) {
  float zoom = zoom_factor != 0.0f ? zoom_factor : 1.0f;
  // Inverts WorldToScreen's perspective mapping: screen (0.5, 0.5) yields the camera-space point
  // (0, 0, depth).
  zVector v{(x - 0.5f) * 2.0f * depth / zoom, (y - 0.5f) * -2.0f * depth / zoom, depth, 1.0f};
  float r = SafeRatio(target_ratio);
  if (reference_axis)
    v.x *= r;
  else
    v.y *= r;
  return zTxTransformPoint(WorldMatrix(), v);
}

zMatrix4 zCamera::ViewMatrix() const { return const_cast<zCamera*>(this)->InverseWorldMatrix(); }

zMatrix4 zCamera::ProjectionMatrix(float aspect_ratio_wh) const {
  // The renderer gives width / height; the projection takes height / width.
  float target = aspect_ratio_wh > 0.0f ? 1.0f / aspect_ratio_wh : 1.0f;
  return Projection(target, Korvane::State().display_aspect_ratio);
}

zVector zCamera::ViewportFractions() const {
  return zVector{viewport_origin.x, viewport_origin.y, viewport_size.x, viewport_size.y};
}

zVector zCamera::ViewerPosition() const { return const_cast<zCamera*>(this)->WorldPosition(); }

void zCamera::FrustumPlanes(float aspect_ratio, float planes[6][4]) const {
  float target = aspect_ratio > 0.0f ? 1.0f / aspect_ratio : 1.0f;
  zFrustum f = const_cast<zCamera*>(this)->Frustum(target, Korvane::State().display_aspect_ratio);
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 4; ++k) planes[i][k] = f.planes[i][k];
}

// With a null scene the core camera is built without an engine.
zMCamera::zMCamera(zScene* scene)
    : zMItem(scene, kItemTypeCamera, new zCamera(scene ? scene->Engine() : nullptr)) {}
