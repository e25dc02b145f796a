#pragma once
// zMaterial: how the polygons of a geometry look and behave. Colours and
// lighting reals, a word of render flags, six texture stages feeding named
// channels, a named shader of a shader library and a physic material for the
// dynamics. Read from and written to the "Material" ZML tag of a geometry file.

#include <cstdint>

#include "framework/data_structure/zstring.h"
#include "framework/metafile/zmetavalues.h"

class Korvane;
class zTexture;
class zMetaTag;
class zShaderMap;

// Channels a texture stage can feed.
enum : int32_t {
  kChannelNone = 0,
  kChannelDiffuse = 1,
  kChannelDecal = 2,
  kChannelOpacity = 3,
  kChannelSpecular = 4,
  kChannelGlossiness = 5,
  kChannelNormal = 6,
  kChannelReflection = 7,
  kChannelSelfIllum = 8,
  kChannelLight = 9,
  kChannelBlendRGB = 10,
  kChannelCount = 11,
};

// Render flags.
enum : uint32_t {
  kMaterialRenderShadeless = 1,
  kMaterialRenderSmooth = 2,
  kMaterialRenderAdd = 4,
  kMaterialRenderDoubleSided = 8,
  kMaterialRenderWire = 16,
  kMaterialRenderVertexColor = 32,
  kMaterialRenderSoftBody = 64,
  kMaterialRenderSub = 128,
  kMaterialRenderVertexNormal = 256,
  kMaterialRenderNormalMapTangent = 1024,
  kMaterialRenderParallaxDisp = 4096,
  kMaterialRenderNoDepthWrite = 8192,
  kMaterialRenderNoDepthTest = 16384,
  kMaterialRenderSkinned = 32768,
  kMaterialRenderNoFog = 65536,
  kMaterialRenderFixedFunction = 131072,
  kMaterialRenderToonShading = 262144,
};

// UV sources of a texture stage.
enum : int32_t {
  kUVSourceUVMap = 1,
  kUVSourceLSNormal = 2,
  kUVSourceFrontMap = 3,
};

// Stage operators.
enum : int32_t {
  kStageOperatorNone = 0,
  kStageOperatorMultiply = 1,
  kStageOperatorAdd = 2,
};

constexpr int kMaterialStageCount = 6;
constexpr int kMaterialUVSetCount = 3;  // valid UV set indices: 0 .. 2

// Display name of a channel ("Invalid" outside 0 .. 10).
const char* zMaterialChannelName(int32_t channel);

struct zMaterialColor {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
  bool operator==(const zMaterialColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

struct zPhysicMaterial {
  float mass = 1.0f;
  float dynamic_friction = 0.5f;
  float static_friction = 0.75f;
  float restitution = 0.1f;
  float damping = 0.99f;
  float stiffness = 1.0f;
  float torsion = 1.0f;
};

struct zTextureStage {
  bool active = false;
  int32_t channel = kChannelNone;
  zTexture* texture = nullptr;  // owned by the engine's resource sets
  int32_t uv_source = kUVSourceUVMap;
  zMatrix4 uv_matrix;
  bool wrap_u = true;
  bool wrap_v = true;
  uint8_t uv_index = 0;
  int32_t op = kStageOperatorNone;
};

class zMaterial {
 public:
  explicit zMaterial(Korvane* engine);
  zMaterial(const zMaterial&) = delete;
  zMaterial& operator=(const zMaterial&) = delete;
  // Deletes the kept shader map and asks the renderer to release its data.
  ~zMaterial();

  // Restores every default, drops the shader map, resets the six stages and
  // clears the channel table and the stage count.
  void Reset();

  // Reads a "Material" tag. Any other root fails without change; once the
  // root is right the read succeeds (bad children are logged and skipped).
  bool FromMetaTag(const zMetaTag* tag);
  // A new "Material" tag (null when it cannot be created).
  zMetaTag* AsMetaTag() const;

  // Transparent flag, stage validation and channel table, then the
  // renderer's UpdateMaterial.
  void Update();
  // Preparation at geometry set-up. With the renderer's debug channel set and
  // an active textured stage feeding it, that stage alone is shown: copied
  // into stage 0 as the only active (diffuse) stage, diffuse white, specular
  // black, no shader. Then the renderer's SetupMaterial and the update.
  void Setup();
  // Stage validation and channel table.
  void UpdatePSRayLUT();
  // The channel table alone.
  void RebuildChannelTable();

  // Stage feeding a channel (any state) through the channel table, or null.
  zTextureStage* ChannelStage(int32_t channel);
  // Stage index feeding a channel, or -1.
  int32_t ChannelStageIndex(int32_t channel) const;
  // The stage for a channel when it is active and textured; otherwise the
  // first unused stage (channel None) given that channel, texture, UV source
  // and UV set (its active flag unchanged); null when all six are used or
  // for a channel outside Diffuse .. BlendRGB.
  zTextureStage* StageForChannel(int32_t channel, zTexture* texture, int32_t uv_source, uint8_t uv_index);

  // Sum of the record's words, shader map left out: equal keys mean
  // duplicate materials.
  uint32_t ComparisonKey() const;

  // The shader map (owned; null when none). Reading a material gives every
  // material one: the file's, or one built from the stages. A map built from
  // the stages is not written (reading rebuilds the same one).
  zShaderMap* ShaderMap() const { return shader_map_; }
  // Replaces the shader map (the material takes ownership; null drops it).
  void SetShaderMap(zShaderMap* map);
  // Deletes the shader map, builds a new one from the stages, then the
  // material update ("MaterialBuildShaderTreeFromFixedFunction"). False when
  // no map could be built.
  bool BuildShaderTreeFromFixedFunction();

  Korvane* Engine() const { return engine_; }

  zPhysicMaterial physic;
  zString name;
  bool transparent = false;
  zString shader;
  zMaterialColor diffuse;
  zMaterialColor specular;
  zMaterialColor self_illum{0.0f, 0.0f, 0.0f, 1.0f};
  zMaterialColor ambient;
  float glossiness = 0.4f;
  float opacity = 1.0f;
  float reflection = 0.0f;
  float ior = 1.0f;
  float alpha_threshold = 0.1f;
  float max_smoothing_angle = 0.0f;
  uint32_t render_flags = 0;
  int8_t channel_stage[kChannelCount];  // stage per channel, -1: none
  int32_t stage_count = 0;              // stages read from the file
  zTextureStage stages[kMaterialStageCount];
  void* renderer_data = nullptr;

 private:
  void ReadStage(const zMetaTag* tag);
  void ReadPhysic(const zMetaTag* tag);
  void ReadRenderMask(const zMetaTag* tag);
  void EmbeddedAlpha();

  Korvane* engine_;
  zShaderMap* shader_map_ = nullptr;
  bool shader_map_built_ = false;  // made from the stages, not read or set
};
