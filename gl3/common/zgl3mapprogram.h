#pragma once
// Programs made from shader maps: the per-material records the queue's
// program draw reads (zMaterial::renderer_data of the OpenGL renderer).
//
// zGL3Renderer::UpdateMaterial compiles the material's map for passes 2, 3
// and 6 (gl3/common/zgl3mapcompiler.h), links each source once per renderer
// (the cache is keyed on the generated source itself, so two graphs share a
// program only when they generate the same text), and fills a record with
// what drawing binds: texture slots, used UV sets, uniforms and attribute
// locations. zGL3Renderer::UseShaderMap binds a record before a draw;
// zGL3Renderer::DrawProgramList draws one triangle list with it.
//
// A material without programs (DisableShader, MaterialRenderFixedFunction, a
// map that needs more than kMapTextureSlots textures, or a program that did
// not link) is drawn by the fixed-function path.

#include <cstdint>
#include <string>
#include <vector>

class zMaterial;
class zRendererShader;
class zTexture;

constexpr int32_t kMapTextureSlots = 6;  // dither map included
constexpr int32_t kMapUVSets = 3;

struct zGL3MapTextureSlot {
  zTexture* texture = nullptr;  // null: the 1x1 white texture
  int32_t location = -1;        // sampler uniform; -1 ends the slot list
  bool wrap_u = true, wrap_v = true;
};

struct zGL3MapUniform {
  std::string name;
  int32_t location = -1;
  int32_t kind = 0;  // block kind: Constant, Color, Material Parameter (opacity), View Vector, Normal Matrix, Clock
  int32_t type = 0;  // value type (kShaderType*)
  float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // Constant and Color
};

struct zGL3MapProgram {
  zRendererShader* shader = nullptr;  // owned by the renderer's program cache
  zMaterial* material = nullptr;
  zGL3MapTextureSlot slots[kMapTextureSlots];
  bool uv_used[kMapUVSets] = {false, false, false};
  std::vector<zGL3MapUniform> uniforms;
  int32_t attribute_tangent = -1;
  int32_t attribute_bitangent = -1;
  int32_t skin_id = -1;
  int32_t skin_w = -1;
  int32_t alpha_threshold = -1;
  int32_t inverse_buffer_size = -1;
  int32_t skin_palette = -1;  // "skin_mtx"
};

// Renderer data of a material: one program per pass (2, 3, 6), or none.
struct zGL3MaterialData {
  zGL3MapProgram* normal_depth = nullptr;  // pass 2
  zGL3MapProgram* attributes = nullptr;    // pass 3
  zGL3MapProgram* shadow_depth = nullptr;  // pass 6
  // The program of a pass (null for none or another pass).
  zGL3MapProgram* Program(int32_t pass) const;
  // Replaces a pass's program (deleting the old one); false for another pass.
  bool SetProgram(int32_t pass, zGL3MapProgram* program);
  void Clear();
  ~zGL3MaterialData() { Clear(); }
};
