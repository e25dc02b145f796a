// zGL3Renderer: the deferred frame. The materials' programs write normals
// and depth (pass 2) and the surface attributes (pass 3) into the G-buffer;
// the ambient term and every light of the view are accumulated into
// "compose_map" by drawing each light's volume with its light shader; the
// fixed-function materials follow, and the lit frame is written to the
// output texture or the window (halved with linear filtering when
// supersampled).
#include <cmath>
#include <cstdint>

#include "core/zmaterial.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"
#include "gl3/gl/zgl3api.h"
#include "gl3/gl/zgl3texture.h"
#include "gl3/zgl3renderer.h"

namespace {

// Answers the OpenGL texture name held in the texture's renderer data, or 0 when the texture or
// its data is null; 0 binds no texture, and DeferredReady reads 0 as a target that was never
// created.
uint32_t TextureId(const zTexture* t) {
  const auto* data = t ? static_cast<const zGL3TextureData*>(t->renderer_data) : nullptr;
  return data ? data->id : 0;
}

// Leaves the matrix mode at GL_MODELVIEW; DrawScreenQuad relies on this after pushing both stacks.
void LoadIdentityMatrices() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// Triangles of a closed volume, each wound so that the engine's culled side
// faces inwards (the engine keeps faces clockwise as seen).
void OutwardTriangle(const zVector& centre, const zVector& a, const zVector& b, const zVector& c) {
  // The face normal is (b - a) x (c - a) and the offset is the triangle's centroid minus the
  // centre; a positive dot product keeps a, b, c, otherwise b and c are swapped. For example, with
  // centre at the origin and a = (1,0,0), b = (0,1,0), c = (0,0,1), the normal is (1,1,1) and the
  // centroid offset is (1/3,1/3,1/3), so the order stays. This only works for convex volumes that
  // contain the centre; a degenerate triangle gives 0 and is swapped, which draws nothing either
  // way.
  const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const float mx = (a.x + b.x + c.x) / 3.0f - centre.x, my = (a.y + b.y + c.y) / 3.0f - centre.y,
              mz = (a.z + b.z + c.z) / 3.0f - centre.z;
  const bool outward = nx * mx + ny * my + nz * mz > 0.0f;
  glVertex3f(a.x, a.y, a.z);
  if (outward) {
    glVertex3f(b.x, b.y, b.z);
    glVertex3f(c.x, c.y, c.z);
  } else {
    glVertex3f(c.x, c.y, c.z);
    glVertex3f(b.x, b.y, b.z);
  }
}

// A light fades out over the last 50 units before clip distance + range
// from the view camera (none for an unbounded light).
float LightFadeAt(const zRenderLightState& light, float distance) {
  // A range of 0 marks an unbounded light, which never fades.
  if (light.range == 0.0f) return 1.0f;
  // For example, with clip_distance 100 and range 200 the fade starts at 250: distance 250 gives
  // 1, 275 gives 0.5 and 300 gives 0. Nearer distances give more than 1 and are clamped to 1.
  const float fade = 1.0f - (distance - (light.clip_distance + light.range - 50.0f)) * 0.02f;
  return fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);
}

// The drawn volume's extent: the range, bounded by the volume range when
// that is smaller (a larger volume would shade pixels the range leaves dark).
float VolumeRange(const zRenderLightState& light) {
  // For example, with range 100, a volume_range of 60 gives 60, while a volume_range of 0 or 150
  // gives 100.
  return light.volume_range > 0.0f && light.volume_range < light.range ? light.volume_range : light.range;
}

}  // namespace

float zGL3Renderer::LightFade(const zRenderLightState& light) const {
  const zRenderCamera* camera = ViewCamera();
  if (!camera) return 1.0f;
  const zVector eye = camera->ViewerPosition();
  // Entries 3, 7 and 11 of the row-major world matrix are its translation, which is the light's
  // position; DrawLight reads the same entries.
  const float* w = light.world.s;
  const float dx = eye.x - w[3], dy = eye.y - w[7], dz = eye.z - w[11];
  return LightFadeAt(light, std::sqrt(dx * dx + dy * dy + dz * dz));
}

bool zGL3Renderer::DeferredReady() {
  // Every frame falls back to the fixed-function path when shaders are off, even if the targets
  // exist.
  if (!shader_path_ || GetSystemFlag(kSystemDisableShader)) return false;
  // The fog shader is not required here, because FogStep skips itself when that shader is missing.
  bool ready = gbuffer_framebuffer_ && zgl.DrawBuffers && zgl.UseProgramObject &&
               core_shaders_[kCoreShaderAmbient] && core_shaders_[kCoreShaderPointLight] &&
               core_shaders_[kCoreShaderSpotLight];
  // Checks every target whose index lies from kTargetDepth through kTargetCompose, so those
  // indices must stay contiguous; the loop stops at the first target without a texture.
  for (int32_t t = kTargetDepth; t <= kTargetCompose && ready; ++t) ready = TextureId(targets_[t]) != 0;
  ready = ready && PostEffectsReady();
  // The flag keeps later frames from repeating the message.
  if (!ready && !deferred_fallback_logged_) {
    ZLOG_ERROR("zGL3Renderer::RenderQueue") << "the deferred path is not usable; drawing the fixed-function frame.\n";
    deferred_fallback_logged_ = true;
  }
  return ready;
}

void zGL3Renderer::ApplyTargetViewport() {
  const zRenderViewport& v = Viewport();
  // Targets are drawn at supersampled size, so a 640-pixel-wide viewport with supersampling 2
  // gives 1280; a non-positive size gives 0. The rectangle starts at the target's corner, and the
  // scissor keeps clears and draws inside it.
  const int32_t w = v.width > 0 ? v.width * supersampling_ : 0, h = v.height > 0 ? v.height * supersampling_ : 0;
  glViewport(0, 0, w, h);
  glScissor(0, 0, w, h);
  glEnable(GL_SCISSOR_TEST);
}

void zGL3Renderer::SetShaderUniform(zRendererShader* shader, const char* name, int32_t count, float x, float y,
                                    float z) {
  // The location is looked up on every call. A name the program lacks answers -1 and is skipped,
  // so callers can set one uniform set on every light shader. The program must already be current,
  // and any count other than 1 or 2 sets three floats.
  const GLint at = zgl.GetUniformLocation(shader->program, name);
  if (at < 0) return;
  if (count == 1) zgl.Uniform1f(at, x);
  else if (count == 2) zgl.Uniform2f(at, x, y);
  else zgl.Uniform3f(at, x, y, z);
}

void zGL3Renderer::BindSampler(zRendererShader* shader, const char* name, int32_t unit, const zTexture* texture) {
  // Unit 0 is made active again afterwards, so later texture calls and the fixed-function steps
  // see unit 0; a null texture unbinds the unit.
  zgl.ActiveTexture(GL_TEXTURE0_ARB + unit);
  glBindTexture(GL_TEXTURE_2D, TextureId(texture));
  zgl.ActiveTexture(GL_TEXTURE0_ARB);
  const GLint at = zgl.GetUniformLocation(shader->program, name);
  if (at >= 0) zgl.Uniform1i(at, unit);
}

void zGL3Renderer::UnbindSamplers(int32_t count) {
  // Walks from the highest unit down so that unit 0 is left active; a count of 0 changes nothing.
  for (int32_t u = count - 1; u >= 0; --u) {
    zgl.ActiveTexture(GL_TEXTURE0_ARB + u);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
}

void zGL3Renderer::DrawScreenQuad(float u0, float v0, float u1, float v1) {
  // Both matrices are pushed and reset to identity, so the vertices are clip coordinates covering
  // the whole viewport. The pops restore the caller's matrices and leave the modelview stack
  // current.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  LoadIdentityMatrices();
  glBegin(GL_QUADS);
  glTexCoord2f(u0, v0), glVertex3f(-1.0f, -1.0f, 1.0f);
  glTexCoord2f(u1, v0), glVertex3f(1.0f, -1.0f, 1.0f);
  glTexCoord2f(u1, v1), glVertex3f(1.0f, 1.0f, 1.0f);
  glTexCoord2f(u0, v1), glVertex3f(-1.0f, 1.0f, 1.0f);
  glEnd();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void zGL3Renderer::FillAttributeBuffers() {
  // Attr1, attr2 and attr3 go on attachments 0 to 2 of the bound framebuffer, so kTargetAttr1 + i
  // relies on those three target indices being consecutive.
  const GLenum attachments[3] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT, GL_COLOR_ATTACHMENT2_EXT};
  for (int32_t i = 0; i < 3; ++i)
    zgl.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, attachments[i], GL_TEXTURE_2D, TextureId(targets_[kTargetAttr1 + i]),
                             0);
  // An incomplete framebuffer is only logged; the pass is still drawn.
  if (zgl.CheckFramebufferStatus(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT)
    ZLOG_ERROR("zGL3Renderer::FillAttributeBuffers") << "FBO incomplete.\n";
  zgl.DrawBuffers(3, attachments);
  // Pass 3 tests against the depth that pass 2 wrote, with writes off, so only the nearest surface
  // of each pixel stores its attributes. The pop restores the mask and the function.
  glPushAttrib(GL_DEPTH_BUFFER_BIT);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  QueuePass(3);
  glPopAttrib();
  // Detaching attachments 1 and 2 and returning to a single draw buffer leaves attachment 0
  // holding attr1 until the next render target is bound.
  zgl.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, attachments[1], GL_TEXTURE_2D, 0, 0);
  zgl.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, attachments[2], GL_TEXTURE_2D, 0, 0);
  zgl.DrawBuffers(1, attachments);
}

void zGL3Renderer::RenderDeferred(const float planes[6][4], bool to_texture) {
  // The viewport is copied because the final copy and the restore at the end both need the values
  // that were in effect at the start of the frame.
  const zRenderViewport viewport = Viewport();
  const int32_t output_height = static_cast<int32_t>(OutputHeight());
  // Stays true while the G-buffer, light and fixed-function passes draw, and is cleared before the
  // post effects.
  deferred_frame_ = true;
  VelocityPass();
  ++deferred_frames_drawn_;
  // Normals and depth.
  BindFramebuffer(gbuffer_framebuffer_);
  BindRenderTarget(targets_[kTargetAttr0]);
  ApplyTargetViewport();
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  ClearBoundTarget(0.0f, 0.0f, 0.0f, 256000.0f, true, true, 1.0f);
  // Pass 2 writes attr0 and fills the depth buffer that passes 3, 0 and 1 and the light volumes
  // test against.
  QueuePass(2);
  FillAttributeBuffers();
  zgl.UseProgramObject(0);
  ResetTextureUnits(0);

  // Every light and the fog blend into compose_map.
  BindRenderTarget(targets_[kTargetCompose]);
  AccumulateLights(planes);

  if (FogEnabled()) FogStep();

  // Fixed-function materials over the lit frame, depth-tested against the G-buffer.
  zgl.UseProgramObject(0);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  BeginFixedFunctionQueuePass(planes);
  QueuePass(0);
  QueuePass(1);
  EndFixedFunctionQueuePass();
  deferred_frame_ = false;
  // The copy below draws whichever texture ApplyPostEffects returns.
  zTexture* frame = ApplyPostEffects();

  // Output: the frame at compose_map's corner into the output viewport.
  if (to_texture) {
    BindFramebuffer(post_framebuffer_);
    BindRenderTarget(OutputTexture());
    const auto* data = static_cast<const zGL3TextureData*>(OutputTexture()->renderer_data);
    // A texture output is placed against the output texture's own height, while the window uses
    // the output height.
    ApplyGLViewport(viewport, 1, data->height);
  } else {
    BindFramebuffer(0);
    ApplyGLViewport(viewport, 1, output_height);
  }
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  zgl.ActiveTexture(GL_TEXTURE0_ARB);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, TextureId(frame));
  // GL_REPLACE copies the texels unchanged, ignoring the current colour.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // Supersampled targets are halved by linear filtering: each output pixel
  // samples the middle of its 2 x 2 group.
  const GLint filter = supersampling_ > 1 ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  // The used corner of the target is the viewport times the supersampling factor. For example, a
  // 640 x 480 viewport at factor 2 in a 2048 x 1024 target gives texture coordinates up to 0.625
  // and 0.9375.
  const float tw = static_cast<float>(target_width_), th = static_cast<float>(target_height_);
  const float s = static_cast<float>(supersampling_);
  DrawScreenQuad(0.0f, 0.0f, viewport.width * s / tw, viewport.height * s / th);
  // The frame texture is returned to nearest filtering and the texture environment to GL_MODULATE,
  // so later users see the usual state.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  // The viewport is always restored for the window, even after drawing to a texture.
  ApplyGLViewport(viewport, 1, output_height);
}

void zGL3Renderer::AccumulateLights(const float planes[6][4]) {
  zRendererShader* ambient = core_shaders_[kCoreShaderAmbient];
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  // The ambient quad is drawn with blending off, so it overwrites every pixel of the target; this
  // is the base that the lights are added onto.
  zgl.UseProgramObject(ambient->program);
  BindSampler(ambient, "gbuffer1", 0, targets_[kTargetAttr1]);
  BindSampler(ambient, "gbuffer3", 1, targets_[kTargetAttr3]);
  SetShaderUniform(ambient, "inverse_buffer_size", 2, inverse_target_size_[0], inverse_target_size_[1]);
  DrawScreenQuad(0.0f, 0.0f, 1.0f, 1.0f);
  UnbindSamplers(2);
  // Without a property source or a view camera, only the ambient term is drawn.
  if (!PropertyRequest() || !ViewCamera()) {
    zgl.UseProgramObject(0);
    return;
  }
  glEnable(GL_BLEND);
  // Additive blending sums the contribution of each light. The depth mask stays off, so the
  // volumes never write depth.
  glBlendFunc(GL_ONE, GL_ONE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  zRenderPropertyRequest request;
  request.context = PropertyContext();
  const zVector eye = ViewCamera()->ViewerPosition();
  request.viewer[0] = eye.x, request.viewer[1] = eye.y, request.viewer[2] = eye.z, request.viewer[3] = 1.0f;
  request.frustum = planes;
  // Pages of at most eight lights; a source that never clears its cursor
  // is stopped after a bounded walk.
  for (int32_t page = 0; page < 4096; ++page) {
    // Only answered and result_count are reset for each page; the cursor carries over to the next
    // request.
    request.answered = 0;
    request.result_count = 0;
    if (!PropertyRequest()(kRenderRequestViewLights, &request) || !request.answered) break;
    uint32_t count = request.result_count;
    // A source that reports more results than the array holds is clamped, and null results are
    // skipped.
    if (count > static_cast<uint32_t>(kRenderRequestMaxLights)) count = kRenderRequestMaxLights;
    for (uint32_t i = 0; i < count; ++i) {
      if (!request.results[i]) continue;
      ++MutableStatistics().lights_processed;
      DrawLight(request.results[i]->RenderState());
    }
    if (!request.cursor) break;
  }
  // Restores the cull side, depth function and blending that DrawLight changes for each light;
  // depth testing and culling stay enabled.
  glCullFace(GL_FRONT);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  zgl.UseProgramObject(0);
}

void zGL3Renderer::FogStep() {
  zRendererShader* fog = core_shaders_[kCoreShaderFog];
  // Without a fog shader, the frame is left unfogged.
  if (!fog) return;
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  // Alpha is masked so that compose_map's alpha survives the fog step.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  glEnable(GL_BLEND);
  // The result is fog times (1 - a) plus the lit colour times a, so the shader's alpha is the
  // share of the lit colour that is kept. For example, a = 0.25 gives 0.75 fog and 0.25 lit
  // colour.
  glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
  zgl.UseProgramObject(fog->program);
  BindSampler(fog, "gbuffer0", 0, targets_[kTargetAttr0]);
  const float range = FogFar() - FogNear();
  SetShaderUniform(fog, "near", 1, FogNear());
  // A zero range sends 0 rather than dividing by zero.
  SetShaderUniform(fog, "inverse_range", 1, range != 0.0f ? 1.0f / range : 0.0f);
  SetShaderUniform(fog, "color", 3, FogColor().r, FogColor().g, FogColor().b);
  SetShaderUniform(fog, "inverse_buffer_size", 2, inverse_target_size_[0], inverse_target_size_[1]);
  SetDepthUniforms(fog);
  DrawScreenQuad(0.0f, 0.0f, 1.0f, 1.0f);
  UnbindSamplers(1);
  zgl.UseProgramObject(0);
  glPopAttrib();
}

void zGL3Renderer::SetDepthUniforms(zRendererShader* shader) {
  // Depth in attr0 is clip z (z_clip = a z + b with w = z): the view depth
  // is z_clip * view_depth_scale + view_depth_offset.
  const float* p = projection_matrix_.s;
  // A near-zero p[10] is replaced by 1 to avoid dividing by it. For example, with the spot
  // projection for n = 1 and f = 100, a = 100/99 and b = -100/99, giving an offset of 1 and a
  // scale of 0.99; clip z 0 then maps back to view depth 1.
  const float a = std::fabs(p[10]) > 1e-12f ? p[10] : 1.0f;
  SetShaderUniform(shader, "view_depth_offset", 1, -p[11] / a);
  SetShaderUniform(shader, "view_depth_scale", 1, 1.0f / a);
}

zRendererShader* zGL3Renderer::LightShader(const zRenderLightState& light) const {
  // The light counts as specular when any specular channel is positive. For types 1 and 3, the
  // shadowed shader takes precedence over the specular one.
  const bool specular = light.specular.r + light.specular.g + light.specular.b > 0.0f;
  switch (light.type) {
    case 1:
      if (PointShadowed(light)) return core_shaders_[kCoreShaderPointLightShadowMap];
      return core_shaders_[specular ? kCoreShaderPointLightSpecular : kCoreShaderPointLight];
    case 2: return core_shaders_[SliceShadowed(light) ? kCoreShaderLinearLightPssm : kCoreShaderLinearLight];
    case 3:
      if (SpotShadowed(light)) return core_shaders_[kCoreShaderSpotLightShadowMap];
      return core_shaders_[specular ? kCoreShaderSpotLightSpecular : kCoreShaderSpotLight];
    // Other types, or a core shader that was not built, answer null, and DrawLight then skips the
    // light.
    default: return nullptr;
  }
}

bool zGL3Renderer::SpotShadowed(const zRenderLightState& light) const {
  const float spread = light.cone_angle + light.edge_angle;
  // The spread must stay below 1.48, which is under pi/2, so tan(spread) stays finite; DrawLight
  // uses the same bounds for the cone's volume.
  return light.type == 3 && light.shadow_mode == 2 && GetControlFlag(kRenderShadowMapping) && light.range > 0.0f &&
         spread > 0.0f && spread < 1.48f && core_shaders_[kCoreShaderSpotLightShadowMap] && shadow_maps_[0] &&
         velocity_framebuffer_;
}

zMatrix4 zGL3Renderer::RenderSpotShadowMap(const zRenderLightState& light) {
  // The light as a camera: its inverse world matrix and a square
  // perspective over its cone, from its near distance to its range; the
  // casters are culled for that camera (shadow map 0).
  zMatrix4 light_view;
  // A world matrix that cannot be inverted falls back to a default-constructed matrix.
  if (!zTxInverse(light.world, light_view)) light_view = zMatrix4();
  const float spread = light.cone_angle + light.edge_angle;
  // n is at least 0.01 and f is at least n + 0.01, so f - n is never zero.
  const float n = light.near_distance > 0.01f ? light.near_distance : 0.01f;
  const float f = light.range > n + 0.01f ? light.range : n + 0.01f;
  zMatrix4 light_projection;
  // Setting only these entries leaves the rest as default-constructed. Row 3 makes w equal z. For
  // n = 1 and f = 10, s[10] = s[11] negated = 10/9, so z = 1 gives depth 0 and z = 10 gives 10/10
  // = 1.
  light_projection.s[0] = light_projection.s[5] = 1.0f / std::tan(spread);
  light_projection.s[10] = f / (f - n);
  light_projection.s[11] = -f * n / (f - n);
  light_projection.s[14] = 1.0f;
  light_projection.s[15] = 0.0f;
  RenderShadowMaps(1, &light_view, &light_projection);
  return zTxMultiply(light_projection, light_view);
}

void zGL3Renderer::DrawLight(const zRenderLightState& light) {
  zRendererShader* shader = LightShader(light);
  if (!shader || !ViewCamera()) return;
  // Whether the light is shadowed is decided from the chosen shader, so that the shadow maps and
  // the samplers match the program that draws the light.
  const bool shadowed = light.type == 3 && shader == core_shaders_[kCoreShaderSpotLightShadowMap];
  zMatrix4 light_clip;
  if (shadowed) light_clip = RenderSpotShadowMap(light);
  const bool sliced = light.type == 2 && shader == core_shaders_[kCoreShaderLinearLightPssm];
  const bool cube = light.type == 1 && shader == core_shaders_[kCoreShaderPointLightShadowMap];
  // All shadow maps are rendered before this light's program and samplers are bound, so that the
  // state set below is what the volume draws with.
  if (sliced) RenderSliceShadowMaps(light);
  if (cube) RenderPointShadowMaps(light);
  zgl.UseProgramObject(shader->program);
  BindSampler(shader, "gbuffer0", 0, targets_[kTargetAttr0]);
  BindSampler(shader, "gbuffer1", 1, targets_[kTargetAttr1]);
  BindSampler(shader, "gbuffer2", 2, targets_[kTargetAttr2]);
  const zMatrix4& view = ViewMatrix();
  const float* p = projection_matrix_.s;
  SetShaderUniform(shader, "inverse_buffer_size", 2, inverse_target_size_[0], inverse_target_size_[1]);
  SetDepthUniforms(shader);
  SetShaderUniform(shader, "inverse_projection_2d", 2, p[0] != 0.0f ? 1.0f / p[0] : 1.0f,
                   p[5] != 0.0f ? 1.0f / p[5] : 1.0f);
  const zRenderViewport& vp = Viewport();
  // display_buffer_ratio is the target size over the used region. For example, a target 2048 wide
  // and a viewport of 640 at factor 2 give 1.6; a region of zero gives 1.
  const float vw = static_cast<float>(vp.width * supersampling_), vh = static_cast<float>(vp.height * supersampling_);
  SetShaderUniform(shader, "display_buffer_ratio", 2, vw > 0.0f ? target_width_ / vw : 1.0f,
                   vh > 0.0f ? target_height_ / vh : 1.0f);
  const float* w = light.world.s;
  const zVector position{w[3], w[7], w[11], 1.0f};
  const zVector pv = zTxTransformPoint(view, position);
  const float* v = view.s;
  // The light's z axis rotated into view space.
  float dx = v[0] * w[2] + v[1] * w[6] + v[2] * w[10];
  float dy = v[4] * w[2] + v[5] * w[6] + v[6] * w[10];
  float dz = v[8] * w[2] + v[9] * w[6] + v[10] * w[10];
  SetShaderUniform(shader, "range", 1, light.range);
  SetShaderUniform(shader, "position_view_space", 3, pv.x, pv.y, pv.z);
  SetShaderUniform(shader, "direction_view_space", 3, dx, dy, dz);
  // Cosines are sent, so the edge value, taken over the wider angle, is the smaller of the two.
  SetShaderUniform(shader, "spot_cone_angle", 1, std::cos(light.cone_angle));
  SetShaderUniform(shader, "spot_edge_angle", 1, std::cos(light.cone_angle + light.edge_angle));
  const float fade = LightFade(light);
  SetShaderUniform(shader, "diffuse_color", 3, light.diffuse.r * fade, light.diffuse.g * fade, light.diffuse.b * fade);
  SetShaderUniform(shader, "specular_color", 3, light.specular.r * fade, light.specular.g * fade,
                   light.specular.b * fade);
  SetShaderUniform(shader, "shadow_bias", 1, light.shadow_bias);
  if (shadowed) {
    // A view-space position to the light's clip space.
    zMatrix4 camera_world;
    if (!zTxInverse(view, camera_world)) camera_world = zMatrix4();
    // Maps a view-space position back to world space and then into the light's clip space.
    const zMatrix4 m = zTxMultiply(light_clip, camera_world);
    GLfloat t[16];
    for (int32_t r = 0; r < 4; ++r)
      for (int32_t c = 0; c < 4; ++c) t[c * 4 + r] = m.s[r * 4 + c];
    const GLint at = zgl.GetUniformLocation(shader->program, "light_projection_matrix");
    if (at >= 0) zgl.UniformMatrix4fv(at, 1, GL_FALSE, t);
    SetShaderUniform(shader, "inverse_shadowmap_size", 1, 1.0f / kShadowMapSize);
    BindSampler(shader, "light_view_depth_texture", 3, shadow_maps_[0]);
  }
  if (sliced) SetSliceShadowUniforms(shader);
  if (cube) SetPointShadowUniforms(shader, light);

  // Volumes are depth-clamped where the driver can: the far side of a
  // volume beyond the far distance would otherwise be clipped away, and a
  // light around the camera larger than the view would shade nothing.
  if (zgl.depth_clamp) glEnable(GL_DEPTH_CLAMP);
  const zVector eye = ViewCamera()->ViewerPosition();
  const float ex = eye.x - position.x, ey = eye.y - position.y, ez = eye.z - position.z;
  const float spread = light.cone_angle + light.edge_angle;
  if (light.type == 1 && light.range > 0.0f) {
    // The sphere's vertices lie on radius g, about 1.108 times the volume range; a range of 100
    // gives about 110.8.
    const float g = VolumeRange(light) * (1.0f + (1.0f - std::cos(0.3926991f)) / std::cos(0.7853982f));
    // A camera inside the volume flips both the depth comparison and the culled side, so the
    // volume is still drawn over the pixels it encloses.
    const bool inside = ex * ex + ey * ey + ez * ez <= g * g + 0.001f;
    glDepthFunc(inside ? GL_GREATER : GL_LESS);
    glCullFace(inside ? GL_BACK : GL_FRONT);
    // The sphere is built around the origin, so the light's world matrix places it.
    SetModelMatrix(light.world);
    DrawSphereVolume(g);
  } else if (light.type == 3 && light.range > 0.0f && spread > 0.0f && spread < 1.48f) {
    // The cone's frustum: a small square at the apex and one at the range.
    const float n = 0.01f, f = VolumeRange(light), t = std::tan(spread);
    zVector corners[8];
    // Bit 0 of i sets the x sign, bit 1 the y sign, and i of 4 or more picks the far end. For
    // example, i = 5 gives (f t, -f t, f) in light space before the transform.
    for (int32_t i = 0; i < 8; ++i) {
      const float d = i < 4 ? n : f;
      const float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f;
      corners[i] = zTxTransformPoint(light.world, zVector{sx * d * t, sy * d * t, d, 1.0f});
    }
    // Inside when the camera lies within the frustum with a margin of 0.5.
    zMatrix4 inverse;
    bool inside = true;
    // A light matrix that cannot be inverted leaves the camera counted as inside.
    if (zTxInverse(light.world, inverse)) {
      const zVector c = zTxTransformPoint(inverse, eye);
      const float half = c.z * t + 0.5f;
      inside = c.z >= n - 0.5f && c.z <= f + 0.5f && std::fabs(c.x) <= half && std::fabs(c.y) <= half;
    }
    glDepthFunc(inside ? GL_GREATER : GL_LESS);
    glCullFace(inside ? GL_BACK : GL_FRONT);
    // The corners are already in world space, so the model matrix is reset.
    SetModelMatrix(zMatrix4());
    DrawFrustumVolume(corners);
  } else {
    // Unbounded lights cover the screen.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    DrawScreenQuad(0.0f, 0.0f, 1.0f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
  }
  if (zgl.depth_clamp) glDisable(GL_DEPTH_CLAMP);
  // Unbinds the three G-buffer units, plus the spot shadow map on unit 3, or plus kShadowMapCount
  // units after the G-buffer ones for slice and cube shadows.
  UnbindSamplers(sliced || cube ? 3 + kShadowMapCount : (shadowed ? 4 : 3));
}

void zGL3Renderer::DrawSphereVolume(float radius) {
  // Four latitude bands of 45 degrees, eight segments of 45 degrees.
  const zVector centre{0.0f, 0.0f, 0.0f, 1.0f};
  auto point = [radius](int32_t band, int32_t segment) {
    // Band 4 reaches latitude -pi/2, and segment 8 wraps round to longitude 0, which closes the
    // mesh.
    const float lat = 1.5707964f - band * 0.7853982f, lon = segment * 0.7853982f;
    return zVector{radius * std::cos(lat) * std::cos(lon), radius * std::sin(lat),
                   radius * std::cos(lat) * std::sin(lon), 1.0f};
  };
  glBegin(GL_TRIANGLES);
  for (int32_t band = 0; band < 4; ++band)
    for (int32_t s = 0; s < 8; ++s) {
      const zVector a = point(band, s), b = point(band, s + 1), c = point(band + 1, s), d = point(band + 1, s + 1);
      // Band 0's top ring and band 3's bottom ring collapse to a pole, so only one triangle of
      // each quad there has area. That gives 8 + 16 + 16 + 8 = 48 triangles in all.
      if (band != 0) OutwardTriangle(centre, a, b, d);
      if (band != 3) OutwardTriangle(centre, a, d, c);
    }
  glEnd();
}

void zGL3Renderer::DrawFrustumVolume(const zVector corners[8]) {
  zVector centre{0.0f, 0.0f, 0.0f, 1.0f};
  // The mean of the corners lies inside the convex frustum, which is what OutwardTriangle needs to
  // orient each face.
  for (int32_t i = 0; i < 8; ++i) centre.x += corners[i].x / 8, centre.y += corners[i].y / 8, centre.z += corners[i].z / 8;
  // Faces by corner index (bit 0: x, bit 1: y, bit 2: far).
  static const int32_t kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  glBegin(GL_TRIANGLES);
  for (const auto& f : kFaces) {
    OutwardTriangle(centre, corners[f[0]], corners[f[1]], corners[f[2]]);
    OutwardTriangle(centre, corners[f[0]], corners[f[2]], corners[f[3]]);
  }
  glEnd();
}
