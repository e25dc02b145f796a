// zGL3Renderer: the post effects of the deferred frame. The velocity pass
// writes the screen motion of every visible object into the velocity
// target; over the lit frame, depth of field blurs by the distance from the
// focal plane, motion blur smears along the velocities, and bloom adds the
// blurred bright parts back. The effects ping-pong between compose_map,
// attr3_map and the two effect buffers.
#include "gl3/gl/zgl3posteffects.h"

#include <cmath>
#include <utility>

#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "core/zresources.h"
#include "framework/math/ztransform.h"
#include "gl3/gl/zgl3api.h"
#include "gl3/gl/zgl3geometry.h"
#include "gl3/gl/zgl3texture.h"
#include "gl3/zgl3renderer.h"

namespace {

// Gives the texture name of an uploaded texture. A null texture, or one without renderer data,
// gives 0, so binding the result binds no texture.
uint32_t TextureId(const zTexture* t) {
  const auto* data = t ? static_cast<const zGL3TextureData*>(t->renderer_data) : nullptr;
  return data ? data->id : 0;
}

// Turns a byte offset into the pointer form that the vertex pointer and draw calls take while a
// buffer object is bound.
const void* Offset(int32_t bytes) { return reinterpret_cast<const void*>(static_cast<intptr_t>(bytes)); }

// Uniforms the program lacks (location below 0) are skipped.
void SetMatrixUniform(zRendererShader* shader, const char* name, const zMatrix4& m) {
  const GLint at = zgl.GetUniformLocation(shader->program, name);
  if (at < 0) return;
  GLfloat t[16];
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c) t[c * 4 + r] = m.s[r * 4 + c];
  zgl.UniformMatrix4fv(at, 1, GL_FALSE, t);
}

// Positions of the opaque lists of a geometry (and of the leaves of its
// subdivision tree), drawn with the bound program.
void DrawPositions(zGeometry* geometry) {
  if (!geometry) return;
  if (geometry->tree) {
    struct Walk {
      static void Leaves(zGeometryNode* n, int32_t depth) {
        // The depth limit of 64 ends the walk on very deep trees.
        if (!n || depth > 64) return;
        if (n->leaf) DrawPositions(n->leaf);
        Leaves(n->left, depth + 1);
        Leaves(n->right, depth + 1);
      }
    };
    Walk::Leaves(geometry->tree, 0);
    return;
  }
  const auto* data = static_cast<const zGL3GeometryData*>(geometry->renderer_data);
  if (!data) return;
  for (const zGL3GeometryList& list : data->lists) {
    // A material index past the geometry's materials counts as no material, so that list is drawn
    // as opaque.
    zMaterial* m = list.material < geometry->materials.size() ? geometry->materials[list.material] : nullptr;
    // Transparent lists, empty lists and lists without both buffers are left out.
    if ((m && m->transparent) || list.index_count <= 0 || !list.vertex_buffer || !list.index_buffer) continue;
    zgl.BindBuffer(GL_ARRAY_BUFFER_ARB, list.vertex_buffer);
    zgl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, list.index_buffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    // Positions lead every vertex buffer, tightly packed, so offset 0 with stride 0 reads them; no
    // other attribute is set.
    glVertexPointer(3, GL_FLOAT, 0, Offset(0));
    glDrawElements(GL_TRIANGLES, list.index_count, GL_UNSIGNED_SHORT, Offset(0));
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  zgl.BindBuffer(GL_ARRAY_BUFFER_ARB, 0);
  zgl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

}  // namespace

int32_t zGL3EncodeVelocity(float velocity) {
  const float v = (kGL3VelocityZero + velocity * kGL3VelocityScale) * 255.0f;
  // Clamps to 0..255 after scaling; NaN fails the comparison and also gives 0.
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 255.0f) return 255;
  // Rounded to the nearest step, so a velocity of 0 encodes to the step nearest kGL3VelocityZero *
  // 255.
  return static_cast<int32_t>(std::lround(v));
}

float zGL3DecodeVelocity(int32_t stored) {
  // Reverses the encoding up to its rounding and clamping.
  return (static_cast<float>(stored) / 255.0f - kGL3VelocityZero) / kGL3VelocityScale;
}

bool zGL3Renderer::PostEffectsReady() const {
  // True only when all three named core shaders were built.
  const auto usable = [this](zGL3CoreShader a, zGL3CoreShader b, zGL3CoreShader c) {
    return core_shaders_[a] && core_shaders_[b] && core_shaders_[c];
  };
  // Each enabled effect needs its shaders, and motion blur also needs the velocity target; an
  // effect that is switched off never makes this false.
  if (GetControlFlag(kRenderDepthOfField) && !usable(kCoreShaderHDof, kCoreShaderVDof, kCoreShaderHDof)) return false;
  if (GetControlFlag(kRenderMotionBlur) &&
      (!usable(kCoreShaderMotionBlur, kCoreShaderVelocity, kCoreShaderMotionBlur) || !velocity_target_))
    return false;
  if (GetControlFlag(kRenderBloom) && !usable(kCoreShaderHdrNoLdr, kCoreShaderHGaussianBlur, kCoreShaderVGaussianBlur))
    return false;
  return true;
}

void zGL3Renderer::DisplayBufferRatio(float& x, float& y) const {
  const zRenderViewport& vp = Viewport();
  const float vw = static_cast<float>(vp.width * supersampling_), vh = static_cast<float>(vp.height * supersampling_);
  // Ratio of the render target to the supersampled viewport, or 1 when the viewport has no size. A
  // 1024-wide target over a 512-wide viewport at supersampling 2 gives 1.0.
  x = vw > 0.0f ? target_width_ / vw : 1.0f;
  y = vh > 0.0f ? target_height_ / vh : 1.0f;
}

void zGL3Renderer::DrawTargetQuad(float u, float v, float a, float b) {
  glMatrixMode(GL_PROJECTION);
  // Both matrices are set to identity so that the vertices are clip coordinates. They are pushed
  // and popped so the caller's matrices survive.
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // a and b are the covered fraction of the target: a = 1 gives x1 = 1, the full width, and a =
  // 0.5 gives x1 = 0, the left half. u and v are the texture coordinates at the far corner.
  const float x1 = 2.0f * a - 1.0f, y1 = 2.0f * b - 1.0f;
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f), glVertex3f(-1.0f, -1.0f, 1.0f);
  glTexCoord2f(u, 0.0f), glVertex3f(x1, -1.0f, 1.0f);
  glTexCoord2f(u, v), glVertex3f(x1, y1, 1.0f);
  glTexCoord2f(0.0f, v), glVertex3f(-1.0f, y1, 1.0f);
  glEnd();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void zGL3Renderer::DrawTexturedTargetQuad(zTexture* texture, float u, float v, float a, float b) {
  zgl.ActiveTexture(GL_TEXTURE0_ARB);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, TextureId(texture));
  // GL_REPLACE shows the texture as it is instead of multiplying it by the current colour;
  // GL_MODULATE is set again afterwards.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  DrawTargetQuad(u, v, a, b);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

// --- velocities ----------------------------------------------------------------------------

void zGL3Renderer::VelocityPass() {
  if (!GetControlFlag(kRenderMotionBlur)) {
    // With motion blur off the history is dropped, so turning it back on starts from a frame with
    // no motion.
    previous_world_.clear();
    previous_valid_ = false;
    return;
  }
  zRendererShader* shader = core_shaders_[kCoreShaderVelocity];
  if (!velocity_target_ || !velocity_framebuffer_ || !shader) return;
  // Pushing the state lets the pop at the end undo everything set below.
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_VIEWPORT_BIT | GL_SCISSOR_BIT | GL_POLYGON_BIT |
               GL_ENABLE_BIT);
  BindFramebuffer(velocity_framebuffer_);
  BindRenderTarget(velocity_target_);
  // The last shadow map lends its depth: shadow maps are drawn afresh
  // whenever a light reads them.
  zgl.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D,
                           TextureId(shadow_maps_[kShadowMapCount - 1]), 0);
  glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
  glDisable(GL_SCISSOR_TEST);
  // The velocity target is drawn at kVelocitySize square, whatever the display size.
  glViewport(0, 0, kVelocitySize, kVelocitySize);
  // The target keeps whatever was last drawn: it starts every frame still.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Red and green are cleared to kGL3VelocityZero, the level zGL3EncodeVelocity gives a velocity
  // of 0.
  glClearColor(kGL3VelocityZero, kGL3VelocityZero, 0.0f, 1.0f);
  glDepthMask(GL_TRUE);
  glClearDepth(1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);

  const zMatrix4 view_projection = zTxMultiply(projection_matrix_, ViewMatrix());
  // After a reset the previous view-projection equals the current one, so camera motion adds no
  // velocity on that frame.
  if (!previous_valid_) previous_view_projection_ = view_projection;
  std::unordered_map<const zRenderObject*, zMatrix4> seen;
  zgl.UseProgramObject(shader->program);
  zRenderStackItem* items = StackItems();
  for (int32_t i = 0; items && i < ItemCount(); ++i) {
    zRenderObject* object = items[i].object;
    // Hidden items, invisible objects and objects without geometry draw nothing and keep the
    // cleared value.
    if (!items[i].visible || !object || object->RenderInvisible() || !object->RenderGeometry()) continue;
    const zMatrix4& world = object->RenderWorldMatrix();
    const auto before = previous_world_.find(object);
    // An object not drawn last frame uses its current world matrix as its previous one, so it
    // shows no motion of its own.
    const zMatrix4& previous_world = before != previous_world_.end() ? before->second : world;
    SetMatrixUniform(shader, "current_clip_matrix", zTxMultiply(view_projection, world));
    SetMatrixUniform(shader, "previous_clip_matrix", zTxMultiply(previous_view_projection_, previous_world));
    DrawPositions(object->RenderGeometry());
    // Keyed by object pointer, so an object met in several items keeps the matrix of its last one.
    seen[object] = world;
  }
  zgl.UseProgramObject(0);
  // Replacing the history drops objects that were not drawn this frame.
  previous_world_ = std::move(seen);
  previous_view_projection_ = view_projection;
  previous_valid_ = true;

  // Detaches the borrowed shadow-map depth from the velocity framebuffer.
  zgl.FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
  glPopAttrib();
}

// --- effects -------------------------------------------------------------------------------

zTexture* zGL3Renderer::ApplyPostEffects() {
  zTexture* source = targets_[kTargetCompose];
  zTexture* spare = targets_[kTargetAttr3];
  // Depth of field is also skipped when the f-stop or the focal distance is zero.
  const bool dof = GetControlFlag(kRenderDepthOfField) && FStop() != 0.0f && FocalDistance() != 0.0f;
  const bool motion = GetControlFlag(kRenderMotionBlur) && core_shaders_[kCoreShaderMotionBlur];
  const bool bloom = GetControlFlag(kRenderBloom);
  // With no effect on, the composed frame is returned untouched and no GL state is changed.
  if (!dof && !motion && !bloom) return source;
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  BindFramebuffer(post_framebuffer_);
  // Depth of field and bloom draw back into source itself. Motion blur writes into spare, and the
  // swap makes that result the input of bloom and the return value. The caller may therefore get
  // either the compose target or the attr3 target.
  if (dof) DepthOfFieldStep(source);
  if (motion) {
    MotionBlurStep(source, spare);
    std::swap(source, spare);
  }
  if (bloom) BloomStep(source);
  zgl.UseProgramObject(0);
  glPopAttrib();
  return source;
}

void zGL3Renderer::DepthOfFieldStep(zTexture* source) {
  zRendererShader* passes[2] = {core_shaders_[kCoreShaderHDof], core_shaders_[kCoreShaderVDof]};
  if (!passes[0] || !passes[1]) return;
  float rx = 1.0f, ry = 1.0f;
  DisplayBufferRatio(rx, ry);
  const float divisor = static_cast<float>(kEffectsDivisor);
  zgl.UseProgramObject(0);
  BindRenderTarget(targets_[kTargetFx0]);
  // Fills all of fx0 from the frame through the fixed pipeline, with texture coordinates reaching
  // divisor/rx and divisor/ry at the far corner.
  DrawTexturedTargetQuad(source, divisor / rx, divisor / ry, 1.0f, 1.0f);
  const float display_w = static_cast<float>(OutputWidth() * supersampling_);
  const float display_h = static_cast<float>(OutputHeight() * supersampling_);
  // Pass 0 reads fx0 and writes fx1, and pass 1 reads fx1 and writes fx0, so the blurred result
  // ends in fx0.
  for (int32_t i = 0; i < 2; ++i) {
    zRendererShader* shader = passes[i];
    zgl.UseProgramObject(shader->program);
    SetShaderUniform(shader, "inverse_buffer_size", 2, inverse_target_size_[0], inverse_target_size_[1]);
    SetShaderUniform(shader, "framebuffer_fx_scaler", 1, divisor);
    // 20 display heights' pixels across in both directions.
    SetShaderUniform(shader, "blur_size", 1, i == 0 && display_w > 0.0f ? 20.0f * display_h / display_w : 20.0f);
    SetShaderUniform(shader, "f_stop", 1, FStop());
    SetShaderUniform(shader, "focal_distance", 1, FocalDistance());
    SetDepthUniforms(shader);
    BindSampler(shader, "source", 0, targets_[i == 0 ? kTargetFx0 : kTargetFx1]);
    BindSampler(shader, "nrm_dpth", 1, targets_[kTargetAttr0]);
    BindRenderTarget(targets_[i == 0 ? kTargetFx1 : kTargetFx0]);
    DrawTargetQuad(1.0f, 1.0f, rx, ry);
  }
  // Units 0 and 1 were bound by the passes.
  UnbindSamplers(2);
  zgl.UseProgramObject(0);
  // The blurred colour over the frame by its alpha (1 keeps the frame).
  BindRenderTarget(source);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
  DrawTexturedTargetQuad(targets_[kTargetFx0], 1.0f, 1.0f, rx, ry);
  glDisable(GL_BLEND);
}

void zGL3Renderer::MotionBlurStep(zTexture* source, zTexture* into) {
  zRendererShader* shader = core_shaders_[kCoreShaderMotionBlur];
  if (!shader) return;
  float rx = 1.0f, ry = 1.0f;
  DisplayBufferRatio(rx, ry);
  zgl.UseProgramObject(shader->program);
  SetShaderUniform(shader, "inverse_buffer_size", 2, inverse_target_size_[0], inverse_target_size_[1]);
  // inverse_output_size_ divided by supersampling is the inverse of the supersampled display size;
  // 1/800 at supersampling 2 gives 1/1600.
  SetShaderUniform(shader, "inverse_display_size", 2, inverse_output_size_[0] / supersampling_,
                   inverse_output_size_[1] / supersampling_);
  // into has to differ from source, which is read on unit 2 while this quad is drawn.
  BindRenderTarget(into);
  BindSampler(shader, "nrm_dpth", 0, targets_[kTargetAttr0]);
  BindSampler(shader, "velocity_map", 1, velocity_target_);
  BindSampler(shader, "pp_input", 2, source);
  DrawTargetQuad(1.0f, 1.0f, rx, ry);
  // Units 0 to 2 were bound.
  UnbindSamplers(3);
  zgl.UseProgramObject(0);
}

void zGL3Renderer::BloomStep(zTexture* source) {
  zRendererShader* bright = core_shaders_[kCoreShaderHdrNoLdr];
  zRendererShader* blur[2] = {core_shaders_[kCoreShaderHGaussianBlur], core_shaders_[kCoreShaderVGaussianBlur]};
  if (!bright || !blur[0] || !blur[1]) return;
  float rx = 1.0f, ry = 1.0f;
  DisplayBufferRatio(rx, ry);
  const float divisor = static_cast<float>(kEffectsDivisor);
  // The bright part of the frame into fx0_map.
  zgl.UseProgramObject(bright->program);
  SetShaderUniform(bright, "inverse_buffer_size", 2, inverse_target_size_[0], inverse_target_size_[1]);
  SetShaderUniform(bright, "framebuffer_fx_scaler", 1, divisor);
  BindSampler(bright, "source", 0, source);
  BindRenderTarget(targets_[kTargetFx0]);
  // Texture coordinates reach divisor/rx and divisor/ry while the quad covers rx by ry of fx0.
  DrawTargetQuad(divisor / rx, divisor / ry, rx, ry);
  // Blurred across (into fx1_map) and down (back into fx0_map).
  const float display_w = static_cast<float>(OutputWidth() * supersampling_);
  const float display_h = static_cast<float>(OutputHeight() * supersampling_);
  for (int32_t i = 0; i < 2; ++i) {
    zRendererShader* shader = blur[i];
    zgl.UseProgramObject(shader->program);
    SetShaderUniform(shader, "inverse_buffer_size", 2, inverse_target_size_[0], inverse_target_size_[1]);
    SetShaderUniform(shader, "framebuffer_fx_scaler", 1, divisor);
    // The horizontal pass takes its size from the display height and the vertical one from the
    // width. A 720-high display gives 16/720, about 0.022; a zero extent gives 0.
    const float extent = i == 0 ? display_h : display_w;
    SetShaderUniform(shader, "blur_size", 1, extent > 0.0f ? 16.0f / extent : 0.0f);
    BindSampler(shader, "source", 0, targets_[i == 0 ? kTargetFx0 : kTargetFx1]);
    BindRenderTarget(targets_[i == 0 ? kTargetFx1 : kTargetFx0]);
    DrawTargetQuad(1.0f, 1.0f, rx, ry);
  }
  // Only unit 0 was bound in this step.
  UnbindSamplers(1);
  zgl.UseProgramObject(0);
  // Added onto the frame.
  BindRenderTarget(source);
  glEnable(GL_BLEND);
  // Both factors are 1, so the result is frame colour plus blurred colour, with no weighting by
  // alpha.
  glBlendFunc(GL_ONE, GL_ONE);
  DrawTexturedTargetQuad(targets_[kTargetFx0], 1.0f, 1.0f, rx, ry);
  glDisable(GL_BLEND);
}
