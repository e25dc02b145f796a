// zGL3Renderer: material programs from shader maps, their cache, and the
// binding and drawing of one list with them.
#include "gl3/common/zgl3mapprogram.h"

#include <new>

#include "core/korvane.h"
#include "core/zmaterial.h"
#include "core/zresources.h"
#include "core/zshadermap.h"
#include "framework/data_structure/zlog.h"
#include "gl3/gl/zgl3api.h"
#include "gl3/gl/zgl3geometry.h"
#include "gl3/gl/zgl3texture.h"
#include "gl3/gl/zgl3unitstate.h"
#include "gl3/zgl3renderer.h"

namespace {

// When a buffer object is bound, the gl*Pointer calls read their pointer argument as a byte offset
// into that buffer. This wraps an int offset in that form.
const void* Offset(int32_t bytes) { return reinterpret_cast<const void*>(static_cast<intptr_t>(bytes)); }

// The order in which UpdateMaterial compiles passes and Clear walks the slots. It differs from the
// cache order in CacheIndex: normal-depth 0, attributes 1, shadow depth 2.
constexpr int32_t kPasses[3] = {kMapPassNormalDepth, kMapPassShadowDepth, kMapPassAttributes};

int32_t CacheIndex(int32_t pass) {
  // Returns -1 for any other pass, which BuildMapProgram and MapProgramCount treat as having no
  // cache.
  return pass == kMapPassNormalDepth ? 0 : (pass == kMapPassAttributes ? 1 : (pass == kMapPassShadowDepth ? 2 : -1));
}

// Blocks whose values UseShaderMap sets on every draw. Material Parameter counts only for opacity,
// because the other parameters read gl_FrontMaterial inside the shader.
bool IsUniformKind(const zShaderBlock* b) {
  switch (b->Kind()) {
    case kShaderBlockConstant:
    case kShaderBlockColor:
    case kShaderBlockViewVector:
    case kShaderBlockNormalMatrix:
    case kShaderBlockClock:
      return true;
    case kShaderBlockMaterialParameter:
      return b->param_index == kShaderParamOpacity;
    default:
      return false;
  }
}

}  // namespace

// --- material data ---------------------------------------------------------------------------

zGL3MapProgram* zGL3MaterialData::Program(int32_t pass) const {
  switch (pass) {
    case kMapPassNormalDepth: return normal_depth;
    case kMapPassAttributes: return attributes;
    case kMapPassShadowDepth: return shadow_depth;
    default: return nullptr;
  }
}

// The slot owns its program: replacing or clearing it deletes the previous program, so callers
// must not keep the old pointer. For an unknown pass, this returns false and does not take the
// passed program.
bool zGL3MaterialData::SetProgram(int32_t pass, zGL3MapProgram* program) {
  zGL3MapProgram** slot = pass == kMapPassNormalDepth  ? &normal_depth
                          : pass == kMapPassAttributes ? &attributes
                          : pass == kMapPassShadowDepth ? &shadow_depth
                                                        : nullptr;
  if (!slot) return false;
  delete *slot;
  *slot = program;
  return true;
}

void zGL3MaterialData::Clear() {
  for (int32_t pass : kPasses) SetProgram(pass, nullptr);
}

// --- set-up -------------------------------------------------------------------------------

bool zGL3Renderer::SetupMaterial(zMaterial* material) {
  // Refuses a material that is already set up. The material is recorded in map_materials_ so
  // ReleaseMapPrograms can find it, and its programs are built immediately.
  if (!material || material->renderer_data) return false;
  zGL3MaterialData* data = new (std::nothrow) zGL3MaterialData();
  if (!data) return false;
  material->renderer_data = data;
  map_materials_.insert(material);
  UpdateMaterial(material);
  return true;
}

void zGL3Renderer::ReleaseMaterial(zMaterial* material) {
  if (!material || !material->renderer_data) return;
  delete static_cast<zGL3MaterialData*>(material->renderer_data);
  material->renderer_data = nullptr;
  map_materials_.erase(material);
}

// Material data is freed before the cached shaders are released, since programs point at those
// shaders. Afterwards every material has null renderer_data and must go through SetupMaterial
// again. Null cache entries, which mark failed loads, are skipped.
void zGL3Renderer::ReleaseMapPrograms() {
  for (zMaterial* m : map_materials_) {
    delete static_cast<zGL3MaterialData*>(m->renderer_data);
    m->renderer_data = nullptr;
  }
  map_materials_.clear();
  for (auto& cache : map_programs_) {
    for (auto& entry : cache)
      if (entry.second) ReleaseShader(entry.second);
    cache.clear();
  }
  map_compiler_.Reset();
}

int32_t zGL3Renderer::MapProgramCount(int32_t pass) const {
  const int32_t i = CacheIndex(pass);
  // Counts cache entries, including those kept for programs that failed.
  return i < 0 ? 0 : static_cast<int32_t>(map_programs_[i].size());
}

void zGL3Renderer::UpdateMaterial(zMaterial* material) {
  auto* data = material ? static_cast<zGL3MaterialData*>(material->renderer_data) : nullptr;
  if (!data) return;
  data->Clear();
  // Without shaders, in fixed-function mode, or without a map, the material keeps no program and
  // is drawn by fixed-function stages.
  if (GetSystemFlag(kSystemDisableShader) || (material->render_flags & kMaterialRenderFixedFunction)) return;
  const zShaderMap* map = material->ShaderMap();
  if (!map) return;
  const bool skinned = (material->render_flags & kMaterialRenderSkinned) != 0;
  for (int32_t pass : kPasses) {
    map_compiler_.CompilePass(pass, *map, skinned);
    // One unit for the dither map plus one per distinct texture value. For example, two textures
    // with an opacity test need 3 units. Every compiled texture counts, even one no sampler reads.
    int32_t textures = map_compiler_.UsesDither() ? 1 : 0;
    for (const GL3_RenderMapCompiler::Value& v : map_compiler_.Values())
      if (v.block->Kind() == kShaderBlockTexture && v.type == kShaderTypeTexture) ++textures;
    if (textures > kMapTextureSlots) {
      ZLOG_ERROR("zGL3Renderer::UpdateMaterial") << "Material '" << material->name << "' needs " << textures
                                                 << " texture slots where " << kMapTextureSlots
                                                 << " exist; drawn by its fixed-function stages.\n";
      // Any failure clears all three passes, so a material is never drawn with programs in only
      // some of them.
      data->Clear();
      break;
    }
    zGL3MapProgram* program = BuildMapProgram(pass, material);
    if (!program) {
      data->Clear();
      break;
    }
    data->SetProgram(pass, program);
  }
  // BuildMapProgram copies out the names, texture pointers and constant values it needs, so the
  // compiler's values and temporary blocks can be freed here.
  map_compiler_.Reset();
}

// Reads the compiler's current sections and values, so it must follow CompilePass for the same
// pass with no compile in between.
zGL3MapProgram* zGL3Renderer::BuildMapProgram(int32_t pass, zMaterial* material) {
  const int32_t cache_index = CacheIndex(pass);
  if (cache_index < 0 || !IsOpen() || !zgl.GetUniformLocation) return nullptr;
  const GL3_RenderMapCompiler& c = map_compiler_;
  const std::string vertex = c.VertexSource();
  const std::string fragment = c.FragmentSource();
  // The key is the whole source: equal keys are equal programs.
  std::string key = vertex;
  // Neither source contains a NUL, so the separator makes the pair unambiguous: moving text from
  // one source to the other yields a different key.
  key += '\0';
  key += fragment;
  auto& cache = map_programs_[cache_index];
  auto found = cache.find(key);
  zRendererShader* shader = nullptr;
  if (found != cache.end()) {
    shader = found->second;
  } else {
    shader = LoadShader(zString(c.Signature().c_str()), vertex.c_str(), fragment.c_str());
    // A failed program is kept too, so that it is not linked again.
    cache.emplace(std::move(key), shader);
    // Counts link attempts only; cache hits do not count.
    ++map_links_;
  }
  // A null or invalid shader gives no program, and UpdateMaterial then clears the material's
  // passes.
  if (!shader || !shader->valid) return nullptr;

  zGL3MapProgram* p = new (std::nothrow) zGL3MapProgram();
  if (!p) return nullptr;
  p->shader = shader;
  p->material = material;
  const GLhandleARB program = shader->program;
  int32_t slot = 0;
  for (const GL3_RenderMapCompiler::Value& v : c.Values()) {
    if (v.type == kShaderTypeInvalid) continue;
    const zShaderBlock* b = v.block;
    // Recorded so that UseShaderMap enables only the coordinate arrays the program reads.
    if (b->Kind() == kShaderBlockGeometryUV && b->uv_set >= 0 && b->uv_set < kMapUVSets) {
      p->uv_used[b->uv_set] = true;
    } else if (b->Kind() == kShaderBlockSampler2D && slot < kMapTextureSlots) {
      // The sampler's input 0 is its texture value, and the uniform is found by that value's name.
      // Location -1 means the linker removed an unused uniform.
      const int32_t t = c.ValueOf(b->Input(0));
      if (t < 0) continue;
      const GLint location = zgl.GetUniformLocation(program, c.Values()[t].name.c_str());
      if (location == -1) continue;
      bool bound = false;  // two samplers of one texture share its slot
      for (int32_t i = 0; i < slot; ++i) bound = bound || p->slots[i].location == location;
      if (bound) continue;
      // Units are handed out in value order. When two samplers share a texture, the first
      // sampler's wrap flags apply to both.
      p->slots[slot++] = {c.Values()[t].block->texture, location, b->wrap_u, b->wrap_v};
    } else if (IsUniformKind(b)) {
      zGL3MapUniform u;
      u.name = v.name;
      u.location = zgl.GetUniformLocation(program, v.name.c_str());
      u.kind = b->Kind();
      u.type = v.type;
      // Values are copied now, so later edits to a block reach the program only through
      // UpdateMaterial.
      if (b->Kind() == kShaderBlockConstant || b->Kind() == kShaderBlockColor)
        for (int i = 0; i < 4; ++i) u.value[i] = b->value[i];
      p->uniforms.push_back(std::move(u));
    }
  }
  // Each lookup gives -1 when the program does not use the name, and the draw code skips -1
  // locations.
  p->attribute_tangent = zgl.GetAttribLocation(program, "attribute_tangent");
  p->attribute_bitangent = zgl.GetAttribLocation(program, "attribute_bitangent");
  p->skin_id = zgl.GetAttribLocation(program, "skin_id");
  p->skin_w = zgl.GetAttribLocation(program, "skin_w");
  p->alpha_threshold = zgl.GetUniformLocation(program, "alpha_threshold");
  p->inverse_buffer_size = zgl.GetUniformLocation(program, "inverse_buffer_size");
  p->skin_palette = zgl.GetUniformLocation(program, "skin_mtx");
  const GLint dither = zgl.GetUniformLocation(program, "dither_map");
  // The dither map takes the next free unit and repeats in both directions, so its pattern tiles
  // the screen.
  if (dither != -1 && slot < kMapTextureSlots) p->slots[slot++] = {dither_texture_, dither, true, true};
  return p;
}

// --- drawing ------------------------------------------------------------------------------

void zGL3Renderer::UseShaderMap(const zGL3MapProgram* program, const zGL3GeometryList* list, zRenderObject* object) {
  if (!program || !program->shader || !zgl.UseProgramObject) return;
  zgl.UseProgramObject(program->shader->program);
  for (int32_t i = 0; i < kMapTextureSlots; ++i) {
    const zGL3MapTextureSlot& s = program->slots[i];
    // Stops at the first slot whose location is -1, since BuildMapProgram fills slots from 0
    // without gaps.
    if (s.location == -1) break;
    zgl.ActiveTexture(GL_TEXTURE0_ARB + i);
    // Marks the units used here so ResetTextureUnits can undo them after the draw.
    unit_state_[i] |= kUnitTexture;
    zgl.Uniform1i(s.location, i);
    const auto* data = s.texture ? static_cast<const zGL3TextureData*>(s.texture->renderer_data) : nullptr;
    // A texture not on the device samples as white, as an untextured stage does.
    glBindTexture(GL_TEXTURE_2D, data ? data->id : WhiteTexture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s.wrap_u ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, s.wrap_v ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glEnable(GL_TEXTURE_2D);
  }
  if (list) {
    for (int32_t set = 0; set < kMapUVSets; ++set) {
      // A negative offset means the list has no such coordinate set, and that array stays
      // disabled.
      if (!program->uv_used[set] || list->uv_offset[set] < 0) continue;
      zgl.ClientActiveTexture(GL_TEXTURE0_ARB + set);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, 0, Offset(list->uv_offset[set]));
      unit_state_[set] |= kUnitCoordArray;
    }
  }
  for (const zGL3MapUniform& u : program->uniforms) {
    if (u.location == -1) continue;
    switch (u.kind) {
      case kShaderBlockConstant:
        if (u.type == kShaderTypeFloat) zgl.Uniform1f(u.location, u.value[0]);
        else if (u.type == kShaderTypeVec2) zgl.Uniform2f(u.location, u.value[0], u.value[1]);
        else if (u.type == kShaderTypeVec3) zgl.Uniform3f(u.location, u.value[0], u.value[1], u.value[2]);
        else if (u.type == kShaderTypeVec4) zgl.Uniform4f(u.location, u.value[0], u.value[1], u.value[2], u.value[3]);
        break;
      case kShaderBlockColor:
        zgl.Uniform4f(u.location, u.value[0], u.value[1], u.value[2], u.value[3]);
        break;
      case kShaderBlockMaterialParameter: {
        const float opacity = program->material ? program->material->opacity : 1.0f;
        // For example, material opacity 0.5 and object alpha 0.5 give 0.25, which the opacity code
        // compares with the dither map and alpha_threshold.
        zgl.Uniform1f(u.location, opacity * (object ? object->RenderAlpha() : 1.0f));
        break;
      }
      case kShaderBlockViewVector: {
        // The camera's z axis: the third row of the view rotation.
        zVector z{0.0f, 0.0f, 1.0f, 0.0f};
        if (ViewCamera()) {
          const zMatrix4 view = ViewCamera()->ViewMatrix();
          z = {view.s[8], view.s[9], view.s[10], 0.0f};
        }
        zgl.Uniform3f(u.location, z.x, z.y, z.z);
        break;
      }
      case kShaderBlockNormalMatrix: {
        // Upper-left 3 x 3 of the model-view matrix, column by column for GL.
        const float* m = model_view_matrix_.s;
        const GLfloat columns[9] = {m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]};
        zgl.UniformMatrix3fv(u.location, 1, GL_FALSE, columns);
        break;
      }
      case kShaderBlockClock:
        // Scaled in double before narrowing, so large clock counts keep their precision until the
        // final conversion. For example, 25000 becomes 2.5.
        zgl.Uniform1f(u.location, static_cast<float>(static_cast<double>(Korvane::State().total_clock) * 0.0001));
        break;
      default:
        ZLOG_WARNING("zGL3Renderer::UseShaderMap") << "Unsupported uniform type ('" << u.kind << "').\n";
        break;
    }
  }
  // Leaves unit 0 active for the calls that follow.
  zgl.ActiveTexture(GL_TEXTURE0_ARB);
  zgl.ClientActiveTexture(GL_TEXTURE0_ARB);
}

bool zGL3Renderer::DrawProgramList(int32_t pass, const zGL3GeometryList& list, zMaterial* material,
                                   zRenderObject* object) {
  const auto* data = material ? static_cast<const zGL3MaterialData*>(material->renderer_data) : nullptr;
  const zGL3MapProgram* program = data ? data->Program(pass) : nullptr;
  // Nothing is bound when this returns false: no program for the pass, no indices, or a missing
  // buffer.
  if (!program || list.index_count <= 0 || !list.vertex_buffer || !list.index_buffer) return false;
  zgl.BindBuffer(GL_ARRAY_BUFFER_ARB, list.vertex_buffer);
  zgl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, list.index_buffer);
  glEnableClientState(GL_VERTEX_ARRAY);
  // Positions are three tightly packed floats at the start of the vertex buffer; the other arrays
  // lie at their offsets in the same buffer.
  glVertexPointer(3, GL_FLOAT, 0, Offset(0));
  if (list.color_offset >= 0) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, 0, Offset(list.color_offset));
  }
  if (list.normal_offset >= 0) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, Offset(list.normal_offset));
  }
  ApplyMaterialState(material);
  // Material parameters read the material's own diffuse colour, textured or
  // not, and never a vertex colour tracked by a fixed-function draw.
  glDisable(GL_COLOR_MATERIAL);
  const GLfloat diffuse[4] = {material->diffuse.r, material->diffuse.g, material->diffuse.b, material->diffuse.a};
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  // GL limits shininess to 0..128, so glossiness × 256 is capped there. For example, 0.25 gives 64
  // and 0.75 gives 128.
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, material->glossiness * 256.0f < 128.0f ? material->glossiness * 256.0f
                                                                                      : 128.0f);
  UseShaderMap(program, &list, object);
  // Set after UseShaderMap, because uniforms apply to the program that is in use.
  if (program->alpha_threshold != -1) zgl.Uniform1f(program->alpha_threshold, material->alpha_threshold);
  if (program->inverse_buffer_size != -1)
    zgl.Uniform2f(program->inverse_buffer_size, InverseTargetSize()[0], InverseTargetSize()[1]);
  // Records which attribute arrays were enabled, so only those are disabled after the draw.
  GLint enabled[4] = {-1, -1, -1, -1};
  auto attribute = [&](int slot, GLint location, GLint size, GLenum type, int32_t offset) {
    if (location < 0 || offset < 0) return;
    zgl.EnableVertexAttribArray(location);
    zgl.VertexAttribPointer(location, size, type, GL_FALSE, 0, Offset(offset));
    enabled[slot] = location;
  };
  // Tangent frames in every pass whose program reads them (a map may use
  // them outside its Normal slot).
  attribute(0, program->attribute_tangent, 3, GL_FLOAT, list.tangent_offset);
  attribute(1, program->attribute_bitangent, 3, GL_FLOAT, list.bitangent_offset);
  // Skin ids are read as signed bytes and turned into palette indices by int() in the shader.
  if (list.palette_offset >= 0 && list.weight_offset >= 0) {
    attribute(2, program->skin_id, 4, GL_BYTE, list.palette_offset);
    attribute(3, program->skin_w, 4, GL_FLOAT, list.weight_offset);
    if (program->skin_palette != -1) {
      // Bind pose: the palette holds identity matrices until objects hand
      // their bone matrices to the renderer.
      GLfloat palette[32 * 16] = {};
      const int32_t count = list.palette_count < 32 ? list.palette_count : 32;
      for (int32_t i = 0; i < count; ++i)
        for (int d = 0; d < 4; ++d) palette[i * 16 + d * 5] = 1.0f;
      if (count > 0) zgl.UniformMatrix4fv(program->skin_palette, count, GL_FALSE, palette);
    }
  }
  // Indices are unsigned 16-bit values, so one list can address at most 65536 vertices.
  glDrawElements(GL_TRIANGLES, list.index_count, GL_UNSIGNED_SHORT, Offset(0));
  for (GLint location : enabled)
    if (location >= 0) zgl.DisableVertexAttribArray(location);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  zgl.BindBuffer(GL_ARRAY_BUFFER_ARB, 0);
  zgl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  ResetTextureUnits(0);
  // Unbinding the program last returns later draws to fixed-function processing.
  zgl.UseProgramObject(0);
  return true;
}
