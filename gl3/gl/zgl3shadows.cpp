// zGL3Renderer: shadow maps of parallel lights (six nested slices of the
// view, each with an orthographic light camera) and of point lights (the
// six faces of a cube around the light), drawn depth-only into the six
// shared 1024 x 1024 maps when the light is accumulated.
#include "gl3/gl/zgl3shadows.h"

#include <cmath>
#include <cstdio>

#include "core/zresources.h"
#include "framework/math/ztransform.h"
#include "gl3/gl/zgl3api.h"
#include "gl3/gl/zgl3texture.h"
#include "gl3/zgl3renderer.h"

namespace {

// Yields 0 for a null texture or one without device data, so binding the result leaves the unit
// with no texture.
uint32_t TextureId(const zTexture* t) {
  const auto* data = t ? static_cast<const zGL3TextureData*>(t->renderer_data) : nullptr;
  return data ? data->id : 0;
}

float Dot(const zVector& a, const zVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

zVector Normalized(float x, float y, float z) {
  const float l = std::sqrt(x * x + y * y + z * z);
  // Returns the zero vector for a length near zero instead of dividing by it.
  if (l < 1e-12f) return zVector{0.0f, 0.0f, 0.0f, 0.0f};
  return zVector{x / l, y / l, z / l, 0.0f};
}

// The matrix's position with its axes made unit length.
zMatrix4 Rigid(const zMatrix4& world) {
  // Column c (s[c], s[4 + c], s[8 + c]) is axis c. The translation column s[3], s[7], s[11] is
  // kept and the bottom row reset to 0, 0, 0, 1, so any scale is dropped: an x axis of (2, 0, 0)
  // becomes (1, 0, 0).
  zMatrix4 m = world;
  for (int32_t c = 0; c < 3; ++c) {
    const zVector a = Normalized(world.s[c], world.s[4 + c], world.s[8 + c]);
    m.s[c] = a.x, m.s[4 + c] = a.y, m.s[8 + c] = a.z;
  }
  m.s[12] = m.s[13] = m.s[14] = 0.0f, m.s[15] = 1.0f;
  return m;
}

zMatrix4 InverseOrIdentity(const zMatrix4& m) {
  zMatrix4 inverse;
  // Falls back to a default-constructed matrix when zTxInverse reports that no inverse exists.
  if (!zTxInverse(m, inverse)) return zMatrix4();
  return inverse;
}

void SetMatrixUniform(zRendererShader* shader, const char* name, const zMatrix4& m) {
  // A uniform the program does not use has location -1 and is skipped.
  const GLint at = zgl.GetUniformLocation(shader->program, name);
  if (at < 0) return;
  GLfloat t[16];
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c) t[c * 4 + r] = m.s[r * 4 + c];
  zgl.UniformMatrix4fv(at, 1, GL_FALSE, t);
}

void SetFloatUniform(zRendererShader* shader, const char* name, float value) {
  const GLint at = zgl.GetUniformLocation(shader->program, name);
  if (at >= 0) zgl.Uniform1f(at, value);
}

void BindShadowSampler(zRendererShader* shader, const char* name, int32_t unit, const zTexture* map) {
  zgl.ActiveTexture(GL_TEXTURE0_ARB + unit);
  glBindTexture(GL_TEXTURE_2D, TextureId(map));
  // Switches back to unit 0 after binding, so later texture binds elsewhere still act on unit 0;
  // the sampler uniform is then pointed at the chosen unit.
  zgl.ActiveTexture(GL_TEXTURE0_ARB);
  const GLint at = zgl.GetUniformLocation(shader->program, name);
  if (at >= 0) zgl.Uniform1i(at, unit);
}

}  // namespace

// --- geometry ------------------------------------------------------------------------------

float zGL3SliceDistance(int32_t i, int32_t count, float near, float range, float lambda) {
  if (near <= 0.0f || range <= 0.0f || count <= 0) return range;
  const float f = static_cast<float>(i) / static_cast<float>(count);
  const float logarithmic = near * std::pow(range / near, f);
  const float uniform = near + (range - near) * f;
  // With count 2, near 1, range 100 and lambda 0.5, slice 1 has f 0.5, logarithmic 1 x 10 = 10 and
  // uniform 1 + 99 x 0.5 = 50.5, giving 30.25; i = count always lands on range.
  return (1.0f - lambda) * uniform + lambda * logarithmic;
}

float zGL3ProjectionNear(const zMatrix4& p) {
  // For the perspective matrix of zGL3PointFace, s[10] = f / (f - n) and s[11] = -f n / (f - n);
  // for the orthographic one of zGL3FitSliceCamera, s[10] = 1 / (f - n) and s[11] = -n / (f - n).
  // Both ratios give n. A zero s[10] gives 0.
  return std::fabs(p.s[10]) > 1e-12f ? -p.s[11] / p.s[10] : 0.0f;
}

void zGL3FrustumCorners(const zMatrix4& camera_world, const zMatrix4& p, float from, float to, zVector corners[8]) {
  // A perspective matrix copies z into w through s[14].
  const bool perspective = p.s[14] != 0.0f;
  // sx and sy are the view half-extents at depth 1 for a perspective matrix, or the fixed
  // half-extents for an orthographic one. With s[0] = 1, perspective corners at depth 10 lie at x
  // = ±10.
  const float sx = p.s[0] != 0.0f ? 1.0f / p.s[0] : 1.0f, sy = p.s[5] != 0.0f ? 1.0f / p.s[5] : 1.0f;
  for (int32_t i = 0; i < 8; ++i) {
    const float d = (i & 4) ? to : from;
    const float scale = perspective ? d : 1.0f;
    const zVector local{(i & 1 ? sx : -sx) * scale, (i & 2 ? sy : -sy) * scale, d, 1.0f};
    corners[i] = zTxTransformPoint(camera_world, local);
  }
}

zGL3ShadowSlice zGL3FitSliceCamera(const zMatrix4& light_world, const zVector corners[8], float shadow_range) {
  zGL3ShadowSlice slice;
  // Axis-aligned world box of the eight corners; only its centre is used.
  zVector lo = corners[0], hi = corners[0];
  for (int32_t i = 1; i < 8; ++i) {
    lo.x = std::fmin(lo.x, corners[i].x), lo.y = std::fmin(lo.y, corners[i].y), lo.z = std::fmin(lo.z, corners[i].z);
    hi.x = std::fmax(hi.x, corners[i].x), hi.y = std::fmax(hi.y, corners[i].y), hi.z = std::fmax(hi.z, corners[i].z);
  }
  // The light camera takes the light's rotation without scale; x, y and z are its axes in world
  // space.
  zMatrix4 camera = Rigid(light_world);
  const zVector x{camera.s[0], camera.s[4], camera.s[8], 0.0f};
  const zVector y{camera.s[1], camera.s[5], camera.s[9], 0.0f};
  const zVector z{camera.s[2], camera.s[6], camera.s[10], 0.0f};
  const float back = shadow_range * 4.0f;
  // Backing off 4 x shadow_range along the light's z leaves room in front of the near plane for
  // geometry lying between the light and the slice.
  const zVector position{(lo.x + hi.x) * 0.5f - z.x * back, (lo.y + hi.y) * 0.5f - z.y * back,
                         (lo.z + hi.z) * 0.5f - z.z * back, 1.0f};
  camera.s[3] = position.x, camera.s[7] = position.y, camera.s[11] = position.z;
  float far = 0.0f, half_width = 0.0f, half_height = 0.0f;
  // Depth and half-extents come from projecting each corner, relative to the camera position, onto
  // the camera axes; the extents are symmetric about the centre line.
  for (int32_t i = 0; i < 8; ++i) {
    const zVector d{corners[i].x - position.x, corners[i].y - position.y, corners[i].z - position.z, 0.0f};
    far = std::fmax(far, Dot(d, z));
    half_width = std::fmax(half_width, std::fabs(Dot(d, x)));
    half_height = std::fmax(half_height, std::fabs(Dot(d, y)));
  }
  const float near = 0.1f;
  // The clamps keep the projection's divisions finite for a degenerate box.
  if (far < near + 0.01f) far = near + 0.01f;
  if (half_width < 1e-4f) half_width = 1e-4f;
  if (half_height < 1e-4f) half_height = 1e-4f;
  slice.view = InverseOrIdentity(camera);
  zMatrix4& o = slice.projection;
  o.s[0] = 1.0f / half_width;  // 2 / width
  o.s[5] = 1.0f / half_height;
  // Maps view z from near to far onto 0 to 1. With far 100.1, s[10] is 0.01 and s[11] is -0.001,
  // so z = 0.1 gives 0 and z = 100.1 gives 1. Other elements keep their defaults.
  o.s[10] = 1.0f / (far - near);
  o.s[11] = -near / (far - near);
  return slice;
}

void zGL3PointFace(const zMatrix4& light_world, int32_t face, float far, zMatrix4& view, zMatrix4& projection) {
  static const float kFaces[6][3] = {{0, 0, 0}, {0, 90, 0}, {0, 180, 0}, {0, 270, 0}, {90, 0, 0}, {270, 0, 0}};
  // A face outside 0 to 5 falls back to face 0.
  if (face < 0 || face > 5) face = 0;
  // Degrees to radians (pi / 180).
  const float k = 0.017453292f;
  const zMatrix4 rotation =
      zTxFromMatrix3(zTxRotationFromEuler(zVector{kFaces[face][0] * k, kFaces[face][1] * k, kFaces[face][2] * k, 0.0f}, 4));
  // The face camera is the unscaled light transform turned by the face rotation; the view matrix
  // is its inverse.
  view = InverseOrIdentity(zTxMultiply(Rigid(light_world), rotation));
  const float near = 0.1f;
  if (far < near + 0.01f) far = near + 0.01f;
  projection = zMatrix4();
  // With s[14] = 1 and s[15] = 0, w becomes z. After the divide, depth is far (z - near) / ((far -
  // near) z): 0 at z = near and 1 at z = far.
  projection.s[10] = far / (far - near);
  projection.s[11] = -far * near / (far - near);
  projection.s[14] = 1.0f;
  projection.s[15] = 0.0f;
}

void zGL3ClipPlanes(const zMatrix4& m, float planes[6][4]) {
  const float* r = m.s;
  for (int32_t axis = 0; axis < 3; ++axis)
    for (int32_t side = 0; side < 2; ++side) {
      const float sign = side ? -1.0f : 1.0f;
      // Row 3 (r[12] to r[15]) is the w row. Adding and subtracting row axis gives the planes w +
      // v >= 0 and w - v >= 0 for v = x, then y, then z, stored as planes 2 axis and 2 axis + 1.
      for (int32_t c = 0; c < 4; ++c) planes[axis * 2 + side][c] = r[12 + c] + sign * r[axis * 4 + c];
    }
}

// --- renderer ------------------------------------------------------------------------------

bool zGL3Renderer::SliceShadowed(const zRenderLightState& light) const {
  // Every condition must hold. Checking only the last shadow map is enough because SetupShadowMaps
  // creates them in order and stops at the first one it cannot create.
  return light.type == 2 && light.shadow_mode == 2 && GetControlFlag(kRenderShadowMapping) &&
         GetControlFlag(kRenderLinearShadow) && light.shadow_range > 0.0f &&
         core_shaders_[kCoreShaderLinearLightPssm] && shadow_maps_[kShadowMapCount - 1] && velocity_framebuffer_;
}

bool zGL3Renderer::PointShadowed(const zRenderLightState& light) const {
  return light.type == 1 && light.shadow_mode == 2 && GetControlFlag(kRenderShadowMapping) &&
         core_shaders_[kCoreShaderPointLightShadowMap] && shadow_maps_[kShadowMapCount - 1] && velocity_framebuffer_;
}

void zGL3Renderer::RenderSliceShadowMaps(const zRenderLightState& light) {
  // The camera's world transform, needed to place the view-volume corners in world space.
  const zMatrix4 camera_world = InverseOrIdentity(ViewMatrix());
  const float near = zGL3ProjectionNear(projection_matrix_);
  zMatrix4 views[kShadowMapCount], projections[kShadowMapCount];
  // Slice i - 1 spans from the camera's near distance out to split i, so every slice starts at
  // near and contains the ones before it. The slices are kept in shadow_slices_ for
  // SetSliceShadowUniforms, which must run after this.
  for (int32_t i = 1; i <= kShadowMapCount; ++i) {
    const float distance =
        zGL3SliceDistance(i, kShadowMapCount, near, light.shadow_range, light.shadow_distribution);
    zVector corners[8];
    zGL3FrustumCorners(camera_world, projection_matrix_, near, distance, corners);
    shadow_slices_[i - 1] = zGL3FitSliceCamera(light.world, corners, light.shadow_range);
    shadow_slices_[i - 1].distance = distance;
    views[i - 1] = shadow_slices_[i - 1].view;
    projections[i - 1] = shadow_slices_[i - 1].projection;
  }
  RenderShadowMaps(kShadowMapCount, views, projections);
}

void zGL3Renderer::RenderPointShadowMaps(const zRenderLightState& light) {
  // A range of 0.2 or less gives a far distance of 50000.
  const float far = light.range > 0.2f ? light.range : 50000.0f;
  // point_shadow_matrices_ holds the views in its first kShadowMapCount entries and the matching
  // projections in the next kShadowMapCount.
  for (int32_t i = 0; i < kShadowMapCount; ++i)
    zGL3PointFace(light.world, i, far, point_shadow_matrices_[i], point_shadow_matrices_[kShadowMapCount + i]);
  RenderShadowMaps(kShadowMapCount, point_shadow_matrices_, point_shadow_matrices_ + kShadowMapCount);
}

void zGL3Renderer::RenderShadowMaps(int32_t count, const zMatrix4* views, const zMatrix4* projections) {
  // The camera's matrices are saved here and restored at the end, since each map replaces them.
  const zMatrix4 saved_view = ViewMatrix();
  const zMatrix4 saved_projection = projection_matrix_;
  zgl.UseProgramObject(0);
  // glPushAttrib saves the state groups changed below, so glPopAttrib can restore them.
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_VIEWPORT_BIT | GL_SCISSOR_BIT | GL_POLYGON_BIT |
               GL_ENABLE_BIT | GL_FOG_BIT | GL_LIGHTING_BIT);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_FOG);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
  // Culling front faces makes the depth come from back faces.
  glCullFace(GL_FRONT);
  // velocity_framebuffer_ is reused depth-only: its colour attachment is removed and the draw and
  // read buffers are set to none.
  BindFramebuffer(velocity_framebuffer_);
  zgl.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  glViewport(0, 0, kShadowMapSize, kShadowMapSize);
  glClearDepth(1.0f);
  // Each map gets its own clear, matrices and culling against that light camera's clip planes
  // before the pass is queued.
  for (int32_t i = 0; i < count && i < kShadowMapCount; ++i) {
    zgl.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, TextureId(shadow_maps_[i]),
                             0);
    glClear(GL_DEPTH_BUFFER_BIT);
    SetProjectionMatrix(projections[i]);
    SetViewMatrix(views[i]);
    float planes[6][4];
    zGL3ClipPlanes(zTxMultiply(projections[i], views[i]), planes);
    CullItemStack(planes);
    QueuePass(6);
    ++shadow_maps_drawn_;
  }
  // Detaches the depth texture before it is sampled later and restores the colour buffers for the
  // next user of this framebuffer.
  zgl.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
  // Rendering continues in the G-buffer framebuffer afterwards.
  BindFramebuffer(gbuffer_framebuffer_);
  glPopAttrib();
  SetProjectionMatrix(saved_projection);
  SetViewMatrix(saved_view);
  // CullItemStack left the items culled for the last light camera, so culling is redone for the
  // view camera.
  RecullForView();
}

void zGL3Renderer::RecullForView() {
  if (!ViewCamera()) return;
  float width = 0.0f, height = 0.0f;
  GetOutputSize(width, height);
  float planes[6][4];
  // The aspect falls back to 1 when the output height is 0.
  ViewCamera()->FrustumPlanes(height > 0.0f ? width / height : 1.0f, planes);
  CullItemStack(planes);
}

void zGL3Renderer::SetSliceShadowUniforms(zRendererShader* shader) {
  // The shadow maps use texture units 3 to 8.
  static const char* const kMaps[kShadowMapCount] = {"pssm_0", "pssm_1", "pssm_2", "pssm_3", "pssm_4", "pssm_5"};
  const zMatrix4 camera_world = InverseOrIdentity(ViewMatrix());
  SetFloatUniform(shader, "inverse_shadowmap_size", 1.0f / kShadowMapSize);
  // 40 bytes hold the longest name, pssm_5_projection_matrix.
  char name[40];
  for (int32_t i = 0; i < kShadowMapCount; ++i) {
    BindShadowSampler(shader, kMaps[i], 3 + i, shadow_maps_[i]);
    const zGL3ShadowSlice& slice = shadow_slices_[i];
    std::snprintf(name, sizeof(name), "pssm_%d_projection_matrix", i);
    // Projection x view x camera_world takes a point in the camera's view space to slice i's clip
    // space, since camera_world maps view space to world space.
    SetMatrixUniform(shader, name, zTxMultiply(zTxMultiply(slice.projection, slice.view), camera_world));
    std::snprintf(name, sizeof(name), "pssm_%d_slice_distance", i);
    SetFloatUniform(shader, name, slice.distance);
  }
}

void zGL3Renderer::SetPointShadowUniforms(zRendererShader* shader, const zRenderLightState& light) {
  static const char* const kMaps[kShadowMapCount] = {"psm_0", "psm_1", "psm_2", "psm_3", "psm_4", "psm_5"};
  const zMatrix4 camera_world = InverseOrIdentity(ViewMatrix());
  SetFloatUniform(shader, "inverse_shadowmap_size", 1.0f / kShadowMapSize);
  char name[40];
  for (int32_t i = 0; i < kShadowMapCount; ++i) {
    BindShadowSampler(shader, kMaps[i], 3 + i, shadow_maps_[i]);
    std::snprintf(name, sizeof(name), "psm_%d_projection_matrix", i);
    // Same composition as the slice matrices, using face i's projection and view.
    SetMatrixUniform(shader, name,
                     zTxMultiply(zTxMultiply(point_shadow_matrices_[kShadowMapCount + i], point_shadow_matrices_[i]),
                                 camera_world));
  }
  // Maps camera view space into the light's local space.
  SetMatrixUniform(shader, "view_to_light_matrix", zTxMultiply(InverseOrIdentity(light.world), camera_world));
}
