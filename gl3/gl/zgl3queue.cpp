// The render queue of the OpenGL renderer on the fixed-function path: sort
// and cull the item stack, ask the scene for the ambient colour and the
// lights of the view, draw the opaque items nearest first (pass 0) and the
// transparent ones farthest first (pass 1) from the static buffers of the
// geometry uploads, then the 3D line list.
#include <cstdint>

#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"
#include "gl3/common/zgl3mapprogram.h"
#include "gl3/gl/zgl3api.h"
#include "gl3/gl/zgl3geometry.h"
#include "gl3/gl/zgl3texture.h"
#include "gl3/gl/zgl3unitstate.h"
#include "gl3/zgl3renderer.h"

namespace {

// Turns a byte offset into the pointer argument that the gl*Pointer and glDrawElements calls
// expect while a buffer object is bound; the value is read as an offset into that buffer, so
// Offset(0) means the start of the bound buffer.
const void* Offset(int32_t bytes) { return reinterpret_cast<const void*>(static_cast<intptr_t>(bytes)); }

// zMatrix4 keeps element (row r, column c) at s[r * 4 + c], but glLoadMatrixf reads columns, so
// each element moves to t[c * 4 + r]; for example the x translation s[3] lands in t[12]. The
// matrix goes into whatever matrix mode is current, so callers switch to GL_TEXTURE first.
void LoadTransposed(const zMatrix4& m) {
  GLfloat t[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t[c * 4 + r] = m.s[r * 4 + c];
  glLoadMatrixf(t);
}

// The stage feeding a channel when it is active and textured (uploaded).
const zTextureStage* Stage(zMaterial* m, int32_t channel) {
  // A null material, or a stage index outside 0 to kMaterialStageCount - 1, gives no stage, as
  // does an inactive stage, one without a texture or one whose texture has no renderer data yet;
  // callers read a non-null result as "bind this".
  int32_t i = m ? m->ChannelStageIndex(channel) : -1;
  if (i < 0 || i >= kMaterialStageCount) return nullptr;
  const zTextureStage& s = m->stages[i];
  if (!s.active || !s.texture || !s.texture->renderer_data) return nullptr;
  return &s;
}

}  // namespace

// --- the frame ------------------------------------------------------------------------------

void zGL3Renderer::RenderQueue() {
  // A closed renderer draws nothing and does not start the queue meter.
  if (!IsOpen()) return;
  QueueMeter().Start();
  zRenderCamera* camera = ViewCamera();
  if (camera) {
    float width = 0.0f, height = 0.0f;
    GetOutputSize(width, height);
    float planes[6][4];
    // The aspect ratio is width / height; before an output size is known the height is 0, so 1 is
    // used instead of dividing by zero. The same planes later serve culling, the light request and
    // the deferred path.
    camera->FrustumPlanes(height > 0.0f ? width / height : 1.0f, planes);
    SortItemStack();
    CullingMeter().Start();
    CullItemStack(planes);
    CullingMeter().Stop();

    // Every attribute is pushed so that the depth, lighting, fog and blend changes of the passes
    // are undone by the pop after them.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    if (zgl.UseProgramObject) zgl.UseProgramObject(0);
    // Drawing goes to the output texture only when it exists, is uploaded and a post framebuffer
    // was created; otherwise it goes to the default framebuffer.
    bool to_texture = OutputTexture() && OutputTexture()->renderer_data && post_framebuffer_;
    if (to_texture) {
      BindFramebuffer(post_framebuffer_);
      BindRenderTarget(OutputTexture());
    } else {
      BindFramebuffer(0);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    // Ambient colour from the scene.
    if (PropertyRequest()) {
      zRenderPropertyRequest request;
      request.context = PropertyContext();
      // The ambient colour is set only when the callback returns true and marks the request
      // answered; its alpha is always 1.
      if (PropertyRequest()(kRenderRequestAmbient, &request) && request.answered) {
        const GLfloat ambient[4] = {request.ambient[0], request.ambient[1], request.ambient[2], 1.0f};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
      }
    }
    if (DeferredReady()) {
      RenderDeferred(planes, to_texture);
    } else {
      // Without shaders of a deferred path, every material draws here.
      BeginFixedFunctionQueuePass(planes);
      QueuePass(0);
      QueuePass(1);
      EndFixedFunctionQueuePass();
    }
    // With current_item_ at -1, a DrawQueueGeometry call made outside the queue returns at once.
    current_item_ = -1;
    glPopAttrib();
    // The last object's world matrix is replaced with identity so that later drawing starts from
    // the world frame.
    SetModelMatrix(zMatrix4());
  }
  // The frame always ends bound to the default framebuffer, whether or not a camera drew into the
  // post framebuffer.
  BindFramebuffer(0);
  // The line list is drawn and emptied every frame, with or without a camera.
  DrawLines();
  QueueMeter().Stop();
}

// --- fixed-function passes -----------------------------------------------------------------

void zGL3Renderer::BeginFixedFunctionQueuePass(const float planes[6][4]) {
  // Lighting and alpha test stay on for the whole pass; EndFixedFunctionQueuePass turns them off
  // along with fog.
  glEnable(GL_LIGHTING);
  glEnable(GL_ALPHA_TEST);
  if (FogEnabled()) {
    const GLfloat color[4] = {FogColor().r, FogColor().g, FogColor().b, FogColor().a};
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogfv(GL_FOG_COLOR, color);
    glFogf(GL_FOG_START, FogNear());
    glFogf(GL_FOG_END, FogFar());
    glEnable(GL_FOG);
  } else {
    glDisable(GL_FOG);
  }
  // The count is cleared first, so a missing, refused or unanswered request leaves no lights from
  // the previous frame.
  light_count_ = 0;
  if (!PropertyRequest()) {
    // The warning appears once per run of frames without a callback; the flag is cleared as soon
    // as a callback is present again.
    if (!no_source_logged_)
      ZLOG_WARNING("zGL3Renderer::BeginFixedFunctionQueuePass") << "No property request callback function.\n";
    no_source_logged_ = true;
  } else {
    no_source_logged_ = false;
    zRenderPropertyRequest request;
    request.context = PropertyContext();
    // This needs a view camera, which RenderQueue has already checked. The viewer is sent as a
    // point with w = 1.
    zVector eye = ViewCamera()->ViewerPosition();
    request.viewer[0] = eye.x, request.viewer[1] = eye.y, request.viewer[2] = eye.z, request.viewer[3] = 1.0f;
    request.frustum = planes;
    if (PropertyRequest()(kRenderRequestViewLights, &request) && request.answered) {
      // The answer is capped at kRenderRequestMaxLights so that light_table_ is not written past
      // that count.
      light_count_ = static_cast<int32_t>(request.result_count);
      if (light_count_ > kRenderRequestMaxLights) light_count_ = kRenderRequestMaxLights;
      for (int32_t i = 0; i < light_count_; ++i) light_table_[i] = request.results[i];
    }
  }
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
  // Positions in world space, transformed by the view.
  SetModelMatrix(zMatrix4());
  // lit counts the GL lights used; null table entries are skipped without using an id, so the ids
  // stay contiguous from GL_LIGHT0.
  int32_t lit = 0;
  for (int32_t i = 0; i < light_count_; ++i) {
    if (!light_table_[i]) continue;
    const GLenum id = GL_LIGHT0 + lit++;
    zRenderLightState l = light_table_[i]->RenderState();
    const float* w = l.world.s;
    // Elements 3, 7 and 11 are the translation column of the row-major world matrix, giving a
    // point light with w = 1.
    GLfloat position[4] = {w[3], w[7], w[11], 1.0f};
    GLfloat direction[3] = {0.0f, 0.0f, -1.0f};
    GLfloat exponent = 0.0f, cutoff = 180.0f;
    // Type 2 (directional) uses w = 0, which OpenGL reads as the direction toward the light. That
    // is the negated local z axis, while the type 3 spot shines along +z.
    if (l.type == 2) {
      position[0] = -w[2], position[1] = -w[6], position[2] = -w[10], position[3] = 0.0f;
    } else if (l.type == 3) {
      // Radians become degrees, are truncated and then halved, because the GL cut-off is the half
      // angle; for example cone 1.0 plus edge 0.2 gives 68.75, then 68, then 34.
      int32_t degrees = static_cast<int32_t>((l.cone_angle + l.edge_angle) * 57.295776f) / 2;
      // OpenGL accepts cut-offs of 0 to 90 (and 180 only for non-spots).
      cutoff = static_cast<GLfloat>(degrees < 0 ? 0 : (degrees > 90 ? 90 : degrees));
      exponent = 16.0f;
      direction[0] = w[2], direction[1] = w[6], direction[2] = w[10];
    }
    const GLfloat diffuse[4] = {l.diffuse.r, l.diffuse.g, l.diffuse.b, 1.0f};
    const GLfloat specular[4] = {l.specular.r, l.specular.g, l.specular.b, 1.0f};
    glLightfv(id, GL_POSITION, position);
    glLightfv(id, GL_DIFFUSE, diffuse);
    glLightfv(id, GL_SPECULAR, specular);
    glLightfv(id, GL_SPOT_DIRECTION, direction);
    glLightf(id, GL_SPOT_EXPONENT, exponent);
    glLightf(id, GL_SPOT_CUTOFF, cutoff);
    glLightf(id, GL_CONSTANT_ATTENUATION, 1.0f);
    // With linear attenuation 7 / range, a lit point at exactly range distance gets 1 / (1 + 7) =
    // 1/8 of the light; for example range 14 gives 0.5, and at 14 units the factor is 0.125. A
    // range of zero or less means no falloff.
    glLightf(id, GL_LINEAR_ATTENUATION, l.range > 0.0f ? 7.0f / l.range : 0.0f);
    glEnable(id);
    // The deferred frame counted its lights when it accumulated them.
    if (!deferred_frame_) ++MutableStatistics().lights_processed;
  }
  // The remaining fixed-function lights up to eight are turned off so that lights enabled in an
  // earlier frame do not stay on.
  for (int32_t i = lit; i < 8; ++i) glDisable(GL_LIGHT0 + i);
}

void zGL3Renderer::EndFixedFunctionQueuePass() {
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
}

void zGL3Renderer::QueuePass(int32_t pass) {
  // Every call is counted, including those that return early below.
  ++MutableStatistics().queue_passes;
  const int32_t count = ItemCount();
  zRenderStackItem* items = StackItems();
  zRenderSortKey* keys = StackSortKeys();
  if (!items || !keys) return;
  // This needs a view camera; the eye position drives the level-of-detail choice.
  const zVector eye = ViewCamera()->ViewerPosition();
  for (int32_t k = 0; k < count; ++k) {
    // Pass 0 reads the keys in stored order and pass 1 reads them in reverse; with count 3, pass 1
    // visits keys 2, 1, 0.
    const zRenderSortKey& key = keys[pass == 1 ? count - 1 - k : k];
    if (key.index < 0 || key.index >= count) continue;
    zRenderStackItem& item = items[key.index];
    // This is set before the visibility checks; DrawQueueGeometry and DrawFixedList find the
    // object through it.
    current_item_ = key.index;
    if (!item.visible || !item.object) continue;
    zGeometry* geometry = item.object->RenderGeometry();
    if (!geometry) continue;
    // Level of detail by the distance to the viewer.
    const float* w = item.object->RenderWorldMatrix().s;
    float dx = w[3] - eye.x, dy = w[7] - eye.y, dz = w[11] - eye.z;
    // Squared distances avoid a square root; with lod_distance 10 and the object at offset (6, 8,
    // 0), 100 is not greater than 100, so the full geometry is drawn. Past that distance, a
    // null-LOD flag drops the object, a proxy replaces it, and otherwise the original is kept.
    if (dx * dx + dy * dy + dz * dz > geometry->lod_distance * geometry->lod_distance) {
      if (geometry->flags & kGeometryLodNull) continue;
      if (geometry->lod_proxy) geometry = geometry->lod_proxy;
    }
    // The hidden flag is checked after the LOD choice, so a proxy's own flag counts.
    if (geometry->flags & kGeometryHidden) continue;
    // A geometry with its own far plane clips its triangles there.
    const float far = geometry->far_distance;
    zMatrix4 projection = projection_matrix_;
    // Elements 10 and 11 get depth terms built from a near of 0.1 and this far value; for far 100
    // they become about 1.001 and -0.1001. Values of 0.1 or less keep the shared projection, which
    // also avoids dividing by zero, and the shared projection is restored after the draw.
    if (far > 0.1f) {
      zMatrix4 clipped = projection;
      clipped.s[10] = far / (far - 0.1f);
      clipped.s[11] = -0.1f * far / (far - 0.1f);
      SetProjectionMatrix(clipped);
    }
    if (geometry->tree) {
      // The walk is depth-first: an invisible node prunes its whole subtree, and a node's leaf is
      // drawn before its children.
      struct Walk {
        static void Leaves(zGL3Renderer* r, zGeometryNode* n, int32_t pass) {
          if (!n || !n->visible) return;
          if (n->leaf) r->DrawQueueGeometry(n->leaf, pass);
          Leaves(r, n->left, pass);
          Leaves(r, n->right, pass);
        }
      };
      Walk::Leaves(this, geometry->tree, pass);
    } else {
      DrawQueueGeometry(geometry, pass);
    }
    if (far > 0.1f) SetProjectionMatrix(projection);
  }
}

void zGL3Renderer::DrawQueueGeometry(zGeometry* geometry, int32_t pass) {
  auto* data = static_cast<zGL3GeometryData*>(geometry->renderer_data);
  // Geometry that is not uploaded, or a call made outside a queued item, draws nothing and is not
  // counted in objects_drawn.
  if (!data || current_item_ < 0) return;
  zRenderObject* object = StackItems()[current_item_].object;
  SetModelMatrix(object->RenderWorldMatrix());
  // Blend, depth mask, polygon mode and culling changes made per list are undone by the pop after
  // this geometry.
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
  for (const zGL3GeometryList& list : data->lists) {
    // A material index past the geometry's list gives a null material, which draws with default
    // state.
    zMaterial* m = list.material < geometry->materials.size() ? geometry->materials[list.material] : nullptr;
    const bool transparent = m && m->transparent;
    // In G-buffer passes, transparent lists are skipped, and a list counts only when
    // DrawProgramList reports that it drew.
    if (pass == 2 || pass == 3) {
      // G-buffer passes: opaque lists with programs only.
      if (!transparent && DrawProgramList(pass, list, m, object)) {
        ++MutableStatistics().lists_drawn;
        MutableStatistics().triangles_drawn += static_cast<uint32_t>(list.index_count / 3);
      }
      continue;
    }
    // In the deferred frame the fixed-function passes draw what the
    // G-buffer did not.
    if ((pass == 0 || pass == 1) && deferred_frame_ && !transparent && m && m->renderer_data &&
        static_cast<const zGL3MaterialData*>(m->renderer_data)->Program(3))
      continue;
    // Pass 6 (shadow maps) draws the opaque lists, depth only.
    if ((pass == 0 && transparent) || (pass == 1 && !transparent) || (pass == 6 && transparent)) continue;
    if (m && (m->render_flags & kMaterialRenderNoFog)) glDisable(GL_FOG);
    if (m && (m->render_flags & kMaterialRenderNoDepthWrite)) glDepthMask(GL_FALSE);
    DrawFixedList(pass, &list, m, geometry);
    // Fog comes back only when the renderer has it on and the depth mask is reset, so a material's
    // NoFog or NoDepthWrite flag lasts for just its own list.
    if (FogEnabled()) glEnable(GL_FOG);
    glDepthMask(GL_TRUE);
    // Every texture unit this list configured is reset before the next list sets up its own.
    ResetTextureUnits(0);
    ++MutableStatistics().lists_drawn;
    MutableStatistics().triangles_drawn += static_cast<uint32_t>(list.index_count / 3);
  }
  glPopAttrib();
  ++MutableStatistics().objects_drawn;
}

void zGL3Renderer::DrawFixedList(int32_t pass, const void* list_data, zMaterial* m, zGeometry* geometry) {
  (void)geometry;
  const auto& list = *static_cast<const zGL3GeometryList*>(list_data);
  // Empty or unbuffered lists return here, yet the caller still counts them as drawn.
  if (list.index_count <= 0 || !list.vertex_buffer || !list.index_buffer) return;
  zgl.BindBuffer(GL_ARRAY_BUFFER_ARB, list.vertex_buffer);
  zgl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, list.index_buffer);
  glEnableClientState(GL_VERTEX_ARRAY);
  // Positions are tightly packed 3-float vectors at the start of the vertex buffer; colours and
  // normals sit in separate arrays at their own byte offsets, and a negative offset means the
  // array is absent.
  glVertexPointer(3, GL_FLOAT, 0, Offset(0));
  if (list.color_offset >= 0) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, 0, Offset(list.color_offset));
  }
  if (list.normal_offset >= 0) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, Offset(list.normal_offset));
  }
  zRenderObject* object = StackItems()[current_item_].object;
  // Shadeless materials go unlit only on the path without shaders.
  const bool unlit = !shader_path_ && m && (m->render_flags & kMaterialRenderShadeless);
  SetupFixedTexturing(&list, m, object->RenderAlpha(), unlit);
  if (unlit)
    glDisable(GL_LIGHTING);
  else
    glEnable(GL_LIGHTING);
  ApplyMaterialState(m);
  // Transparent lists blend and alpha-test; the Add flag makes the blend additive and turns fog
  // off, and the caller turns fog back on when it is enabled.
  if (m && m->transparent) {
    glEnable(GL_BLEND);
    if (m->render_flags & kMaterialRenderAdd) {
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      glDisable(GL_FOG);
    } else {
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glEnable(GL_ALPHA_TEST);
  } else {
    glDisable(GL_BLEND);
  }
  (void)pass;
  // The indices are 16-bit, so one list can address at most 65536 vertices.
  glDrawElements(GL_TRIANGLES, list.index_count, GL_UNSIGNED_SHORT, Offset(0));
  // All three client arrays are disabled whether or not they were enabled. Unbinding the buffers
  // keeps later client-memory pointers from being read as offsets.
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  zgl.BindBuffer(GL_ARRAY_BUFFER_ARB, 0);
  zgl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

void zGL3Renderer::ApplyMaterialState(zMaterial* m) {
  const uint32_t flags = m ? m->render_flags : 0;
  // A null material has flags 0, which gives flat shading, filled polygons, face culling and an
  // alpha threshold of 0.1.
  glShadeModel((flags & kMaterialRenderSmooth) ? GL_SMOOTH : GL_FLAT);
  glPolygonMode(GL_FRONT_AND_BACK, (flags & kMaterialRenderWire) ? GL_LINE : GL_FILL);
  if (flags & kMaterialRenderDoubleSided)
    glDisable(GL_CULL_FACE);
  else
    glEnable(GL_CULL_FACE);
  glAlphaFunc(GL_GREATER, m ? m->alpha_threshold : 0.1f);
  // With a diffuse texture, the material diffuse stays white so that the texture, modulated on
  // unit 0, supplies the colour.
  const bool diffuse_stage = Stage(m, kChannelDiffuse) != nullptr;
  GLfloat diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  GLfloat ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  GLfloat specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // A null material gets white diffuse and ambient with no specular and no emission.
  GLfloat emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (m) {
    if (!diffuse_stage)
      diffuse[0] = m->diffuse.r, diffuse[1] = m->diffuse.g, diffuse[2] = m->diffuse.b, diffuse[3] = m->diffuse.a;
    ambient[0] = m->ambient.r, ambient[1] = m->ambient.g, ambient[2] = m->ambient.b, ambient[3] = m->ambient.a;
    specular[0] = m->specular.r, specular[1] = m->specular.g, specular[2] = m->specular.b, specular[3] = m->specular.a;
    emission[0] = m->self_illum.r, emission[1] = m->self_illum.g, emission[2] = m->self_illum.b;
    emission[3] = m->self_illum.a;
  }
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
}

// --- texturing -----------------------------------------------------------------------------

uint32_t zGL3Renderer::WhiteTexture() {
  // The 1x1 white texture is made on first use and cached; CloseVideo deletes it. Modulating by it
  // leaves a colour unchanged.
  if (white_texture_) return white_texture_;
  GLuint id = 0;
  glGenTextures(1, &id);
  const uint8_t white[4] = {255, 255, 255, 255};
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  white_texture_ = id;
  return id;
}

void zGL3Renderer::SetupFixedTexturing(const void* list_data, zMaterial* m, float object_alpha, bool unlit) {
  const auto& list = *static_cast<const zGL3GeometryList*>(list_data);
  // With the vertex-colour flag, the colour array drives the diffuse material term.
  if (m && (m->render_flags & kMaterialRenderVertexColor)) {
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
  } else {
    glDisable(GL_COLOR_MATERIAL);
  }
  int32_t unit = 0;
  // Binds a stage (or the white texture) on the next unit with its
  // texture coordinates and environment mode.
  auto bind = [&](const zTextureStage* stage, GLint mode) {
    // Stages beyond kTextureUnits are dropped without warning.
    if (unit >= kTextureUnits) return;
    zgl.ActiveTexture(GL_TEXTURE0_ARB + unit);
    glEnable(GL_TEXTURE_2D);
    // unit_state_ records each change so that ResetTextureUnits undoes only what was set.
    uint32_t& state = unit_state_[unit];
    state |= kUnitTexture | kUnitCombiner;
    if (!stage) {
      glBindTexture(GL_TEXTURE_2D, WhiteTexture());
    } else {
      glBindTexture(GL_TEXTURE_2D, static_cast<zGL3TextureData*>(stage->texture->renderer_data)->id);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, stage->wrap_u ? GL_REPEAT : GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, stage->wrap_v ? GL_REPEAT : GL_CLAMP_TO_EDGE);
      if (stage->uv_source == kUVSourceUVMap) {
        // A uv_index beyond the UV set count falls back to set 0; if that set is missing, no
        // coordinate array is bound but the UV matrix is still loaded.
        int32_t set = stage->uv_index < kGeometryUVSetCount ? stage->uv_index : 0;
        if (list.uv_offset[set] >= 0) {
          zgl.ClientActiveTexture(GL_TEXTURE0_ARB + unit);
          glEnableClientState(GL_TEXTURE_COORD_ARRAY);
          glTexCoordPointer(2, GL_FLOAT, 0, Offset(list.uv_offset[set]));
          state |= kUnitCoordArray;
        }
        glMatrixMode(GL_TEXTURE);
        LoadTransposed(stage->uv_matrix);
        glMatrixMode(GL_MODELVIEW);
        state |= kUnitMatrix;
      } else if (stage->uv_source == kUVSourceLSNormal || stage->uv_source == kUVSourceFrontMap) {
        // LSNormal uses sphere mapping. FrontMap uses eye-linear generation plus a texture matrix
        // whose translation elements 3 and 7 shift s and t by 0.5.
        const GLint gen = stage->uv_source == kUVSourceLSNormal ? GL_SPHERE_MAP : GL_EYE_LINEAR;
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, gen);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, gen);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        state |= kUnitTexGen;
        if (gen == GL_EYE_LINEAR) {
          zMatrix4 shift;
          shift.s[3] = 0.5f, shift.s[7] = 0.5f;
          glMatrixMode(GL_TEXTURE);
          LoadTransposed(shift);
          glMatrixMode(GL_MODELVIEW);
          state |= kUnitMatrix;
        }
      }
    }
    // Argument 0 is the texture and argument 1 the previous colour, so GL_MODULATE gives texture
    // times previous and GL_ADD gives texture plus previous.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, mode);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    if (mode == GL_INTERPOLATE_ARB) {
      // Decal: the texture over the previous colour by the texture's alpha.
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_ALPHA);
    }
    // Every colour unit keeps the previous alpha.
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
    ++unit;
  };
  // Unit 0: the diffuse texture, or the white texture when the material has
  // no diffuse stage. Lit, the material colour already went through the
  // lighting and passes unchanged; unlit, the primary colour is modulated by
  // the material's diffuse colour.
  const zTextureStage* diffuse = Stage(m, kChannelDiffuse);
  // Unit 0 is always bound, with the white texture when there is no diffuse stage, so the chain
  // always starts from the primary colour.
  bind(diffuse, GL_MODULATE);
  // Unlit and without a diffuse texture, argument 0 becomes the constant diffuse colour, so unit 0
  // gives material diffuse times primary colour.
  if (!diffuse && m && unlit) {
    const GLfloat constant[4] = {m->diffuse.r, m->diffuse.g, m->diffuse.b, 1.0f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_CONSTANT_ARB);
  }
  // Decal, light and self-illumination stages each take the next free unit, in that order, only
  // when present.
  if (const zTextureStage* s = Stage(m, kChannelDecal)) bind(s, GL_INTERPOLATE_ARB);
  if (const zTextureStage* s = Stage(m, kChannelLight)) bind(s, GL_MODULATE);
  if (const zTextureStage* s = Stage(m, kChannelSelfIllum)) bind(s, GL_ADD);
  // For example, object alpha 0.5 times material opacity 0.8 gives o = 0.4.
  const float o = object_alpha * (m ? m->opacity : 1.0f);
  const zTextureStage* opacity = Stage(m, kChannelOpacity);
  // With an opacity texture, the RGB passes through unchanged. The alpha is the texel alpha times
  // o when o is below 1 (texel 1.0 with o 0.4 gives 0.4), and the texel alpha alone otherwise.
  if (opacity && unit < kTextureUnits) {
    bind(opacity, GL_REPLACE);
    // Colour passed through; alpha from the texture (times o when below 1).
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
    const GLfloat constant[4] = {o, o, o, o};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, o < 1.0f ? GL_MODULATE : GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, GL_CONSTANT_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
  } else if (o < 1.0f && unit > 0) {
    // The alpha of the last configured unit becomes o.
    zgl.ActiveTexture(GL_TEXTURE0_ARB + unit - 1);
    const GLfloat constant[4] = {o, o, o, o};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_CONSTANT_ARB);
  }
  // The active and client units are set back to 0 for the code that follows.
  zgl.ActiveTexture(GL_TEXTURE0_ARB);
  zgl.ClientActiveTexture(GL_TEXTURE0_ARB);
}

void zGL3Renderer::ResetTextureUnits(int32_t from) {
  bool touched = false;
  // A negative start counts as 0; units with no recorded changes are skipped.
  for (int32_t u = from < 0 ? 0 : from; u < kTextureUnits; ++u) {
    uint32_t& state = unit_state_[u];
    if (!state) continue;
    touched = true;
    zgl.ActiveTexture(GL_TEXTURE0_ARB + u);
    if (state & kUnitCombiner) {
      // The environment mode goes back to GL_MODULATE, which leaves the unit in a plain default
      // mode.
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    if (state & kUnitTexGen) {
      glDisable(GL_TEXTURE_GEN_S);
      glDisable(GL_TEXTURE_GEN_T);
    }
    if (state & kUnitCoordArray) {
      zgl.ClientActiveTexture(GL_TEXTURE0_ARB + u);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (state & kUnitMatrix) {
      glMatrixMode(GL_TEXTURE);
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
    }
    if (state & kUnitTexture) {
      glBindTexture(GL_TEXTURE_2D, 0);
      glDisable(GL_TEXTURE_2D);
    }
    state = 0;
  }
  // The active unit is restored to 0 only when some unit was switched.
  if (touched) {
    zgl.ActiveTexture(GL_TEXTURE0_ARB);
    zgl.ClientActiveTexture(GL_TEXTURE0_ARB);
  }
}
