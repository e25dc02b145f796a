/*
 * Reads a material from a <Material> metafile tag, keeps its texture stages and its
 * channel-to-stage table consistent, and writes it back as a tag. FromMetaTag resets every field
 * and reads the children. Update then validates the stages and rebuilds the table, EmbeddedAlpha
 * may add an opacity stage, and a shader map is built from the fixed-function settings when none
 * was read. ChannelStageIndex reads the cached table, so RebuildChannelTable or Update must run
 * after any change to a stage's channel. AsMetaTag writes most colours and scalars only where they
 * differ from Reset's values, and it leaves out a built shader map.
 */
#include "core/zmaterial.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/korvane.h"
#include "core/zrenderer.h"
#include "core/zresources.h"
#include "core/zshadermap.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetatag.h"

namespace {

struct ChannelWord {
  const char* word;
  int32_t channel;
};
// Words accepted in a stage's "Channel"; the first word of each channel is
// the one written.
const ChannelWord kChannelWords[] = {
    {"Diffuse", kChannelDiffuse},   {"Decal", kChannelDecal},       {"Detail", kChannelDecal},
    {"Opacity", kChannelOpacity},   {"Specular", kChannelSpecular}, {"Glossiness", kChannelGlossiness},
    {"Normal", kChannelNormal},     {"Reflection", kChannelReflection}, {"SelfIllum", kChannelSelfIllum},
    {"Light", kChannelLight},       {"VertexColor", kChannelLight}, {"Color", kChannelLight},
    {"BlendRGB", kChannelBlendRGB},
};

// Returns the first word listed for a channel, so kChannelLight is written as "Light" and never as
// "Color" or "VertexColor". A channel without a word gives null, which AsMetaTag logs.
const char* ChannelWordFor(int32_t channel) {
  for (const ChannelWord& w : kChannelWords)
    if (w.channel == channel) return w.word;
  return nullptr;
}

struct FlagWord {
  const char* word;
  uint32_t flag;
};
// Written in this order; "RGB" and "Substractive" are read only.
const FlagWord kFlagWords[] = {
    {"Shadeless", kMaterialRenderShadeless},
    {"Smoothing", kMaterialRenderSmooth},
    {"Additive", kMaterialRenderAdd},
    {"DoubleSided", kMaterialRenderDoubleSided},
    {"Wireframe", kMaterialRenderWire},
    {"VertexColor", kMaterialRenderVertexColor},
    {"SoftBody", kMaterialRenderSoftBody},
    {"Subtractive", kMaterialRenderSub},
    {"ForceVertexNormal", kMaterialRenderVertexNormal},
    {"NormalMapTangent", kMaterialRenderNormalMapTangent},
    {"ParralaxDisp", kMaterialRenderParallaxDisp},
    {"NoZWrite", kMaterialRenderNoDepthWrite},
    {"NoZTest", kMaterialRenderNoDepthTest},
    {"NoFog", kMaterialRenderNoFog},
    {"FixedFunction", kMaterialRenderFixedFunction},
    {"Toon", kMaterialRenderToonShading},
    {"RGB", kMaterialRenderVertexColor},
    {"Substractive", kMaterialRenderSub},
};
// Only the first 16 entries of kFlagWords are written, which leaves out the two read-only aliases
// at its end. A new written word belongs before "RGB", with this count raised.
constexpr int kWrittenFlagWords = 16;

// Used so that a non-numeric tag leaves the field's current value rather than overwriting it.
bool IsNumber(const zMetaTag* tag) { return tag->Is(TagType_Real) || tag->Is(TagType_Integer); }

// A presence tag: set unless it holds the integer 0.
bool PresenceSet(const zMetaTag* tag) { return !tag->Is(TagType_Integer) || tag->Integer() != 0; }

// The vector starts from the current colour, so whatever zMetaReadVector does not write keeps the
// colour's previous value.
void ReadColor(const zMetaTag* tag, zMaterialColor& c) {
  zVector v{c.r, c.g, c.b, c.a};
  zMetaReadVector(tag, v);
  c = {v.x, v.y, v.z, v.w};
}

// Absorbs a failed nothrow allocation: a null child is not added, and the caller may ignore the
// false result.
bool AddChild(zMetaTag* parent, zMetaTag* child) {
  if (!child) return false;
  parent->AddChild(child);
  return true;
}

// Returns the float's raw bit pattern, copied with memcpy; 0.0 and -0.0 give different words.
uint32_t Word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

}  // namespace

const char* zMaterialChannelName(int32_t channel) {
  static const char* const kNames[kChannelCount] = {
      "None",       "Diffuse",    "Decal",      "Opacity",  "Specular",  "Glossiness",
      "Normal",     "Reflection", "Self-Illum (Emissive)", "Lightmap", "Blend RGB"};
  // Channel numbers outside the table give "Invalid" instead of reading past it.
  if (channel < 0 || channel >= kChannelCount) return "Invalid";
  return kNames[channel];
}

zMaterial::zMaterial(Korvane* engine) : engine_(engine) { Reset(); }

// Listeners are told first, while the material is still whole. The renderer is asked to release
// only when it holds renderer data for this material.
zMaterial::~zMaterial() {
  if (engine_) engine_->NotifyListeners(kEngineEventMaterialDeleted, this);
  delete shader_map_;
  if (engine_ && engine_->Renderer() && renderer_data) engine_->Renderer()->ReleaseMaterial(this);
}

// These are the defaults AsMetaTag compares against when it leaves values out.
// SetShaderMap(nullptr) frees any map, and the channel table is cleared to -1.
void zMaterial::Reset() {
  physic = zPhysicMaterial();
  name = zString();
  transparent = false;
  shader = zString();
  diffuse = zMaterialColor();
  specular = zMaterialColor();
  self_illum = {0.0f, 0.0f, 0.0f, 1.0f};
  ambient = zMaterialColor();
  glossiness = 0.4f;
  opacity = 1.0f;
  reflection = 0.0f;
  ior = 1.0f;
  alpha_threshold = 0.1f;
  max_smoothing_angle = 0.0f;
  render_flags = 0;
  SetShaderMap(nullptr);
  for (int8_t& s : channel_stage) s = -1;
  stage_count = 0;
  for (zTextureStage& s : stages) s = zTextureStage();
}

// --- reading -------------------------------------------------------------------------

bool zMaterial::FromMetaTag(const zMetaTag* tag) {
  if (!tag || !tag->NameEquals("Material")) {
    ZLOG_ERROR("zMaterial::FromMetaTag") << "Not a <Material> tag.\n";
    return false;
  }
  // Reset first, so a second read keeps nothing of the first.
  Reset();
  for (zMetaTag* child : tag->Children()) {
    if (child->NameEquals("Id")) {
      name = zString(child->Text());
    } else if (child->NameEquals("Diffuse")) {
      ReadColor(child, diffuse);
    } else if (child->NameEquals("Specular")) {
      ReadColor(child, specular);
    } else if (child->NameEquals("Self")) {
      ReadColor(child, self_illum);
    } else if (child->NameEquals("Ambient")) {
      ReadColor(child, ambient);
    } else if (child->NameEquals("Glossiness")) {
      // Glossiness is read whatever the tag type and clamped to [0.01, 16]: 0 becomes 0.01 and 20
      // becomes 16.
      float g = child->AsReal();
      if (!(g >= 0.01f)) g = 0.01f;  // also NaN
      if (g > 16.0f) g = 16.0f;
      glossiness = g;
    } else if (child->NameEquals("Reflection")) {
      if (IsNumber(child)) reflection = child->AsReal();
    } else if (child->NameEquals("IOR")) {
      if (IsNumber(child)) ior = child->AsReal();
    } else if (child->NameEquals("MaxSmoothingAngle")) {
      if (IsNumber(child)) max_smoothing_angle = child->AsReal();
    } else if (child->NameEquals("Opacity")) {
      if (IsNumber(child)) opacity = child->AsReal();
    } else if (child->NameEquals("AlphaThreshold")) {
      if (IsNumber(child)) alpha_threshold = child->AsReal();
    } else if (child->NameEquals("ShaderLibrary")) {
      // The library is loaded into the renderer at once and is not stored here; AsMetaTag finds it
      // again through the shader's library_index.
      if (child->Is(TagType_String) && engine_ && engine_->Renderer())
        engine_->Renderer()->LoadShaderLibrary(zString(child->Text()), nullptr);
    } else if (child->NameEquals("Shader")) {
      shader = zString(child->Text());
    } else if (child->NameEquals("PhysicMaterial")) {
      ReadPhysic(child);
    } else if (child->NameEquals("RenderMask")) {
      ReadRenderMask(child);
    } else if (child->NameEquals("ShaderMap")) {
      // A map that cannot be read leaves the material to its stages.
      zShaderMap* map = new (std::nothrow) zShaderMap();
      if (map && !map->FromMetaTag(engine_, child)) {
        delete map;
        map = nullptr;
      }
      // A later ShaderMap tag replaces an earlier one, which SetShaderMap deletes.
      SetShaderMap(map);
    } else if (child->NameEquals("TextureStage")) {
      ReadStage(child);
    } else {
      ZLOG_WARNING("zMaterial::FromMetaTag") << "Unknown tag '" << child->Name() << "' in <Material>.\n";
    }
  }
  // Update runs first, because EmbeddedAlpha finds the diffuse and opacity stages through the
  // channel table that Update rebuilds.
  Update();
  EmbeddedAlpha();
  // Built after the embedded alpha, so that an opacity stage made from the
  // diffuse texture reaches the map too.
  if (!shader_map_) {
    SetShaderMap(zShaderMap::BuildFromFixedFunction(*this));
    // Set after SetShaderMap, which clears it. A built map is not written by AsMetaTag and is
    // built again on the next read.
    shader_map_built_ = true;
  }
  return true;
}

// The material owns the map: the old one is deleted, except when the same pointer is passed again,
// which would otherwise free the map in use. A map set here counts as read, not built.
void zMaterial::SetShaderMap(zShaderMap* map) {
  if (map == shader_map_) return;
  delete shader_map_;
  shader_map_ = map;
  shader_map_built_ = false;
}

bool zMaterial::BuildShaderTreeFromFixedFunction() {
  // The old map is released before the build, so the build runs on a material without a map; the
  // result is false when the build gives none.
  SetShaderMap(nullptr);
  SetShaderMap(zShaderMap::BuildFromFixedFunction(*this));
  shader_map_built_ = true;
  Update();
  return shader_map_ != nullptr;
}

void zMaterial::ReadPhysic(const zMetaTag* tag) {
  for (zMetaTag* c : tag->Children()) {
    // Each known child overwrites one field of physic; unknown children are logged and skipped.
    if (c->NameEquals("Mass")) physic.mass = c->AsReal();
    else if (c->NameEquals("Damping")) physic.damping = c->AsReal();
    else if (c->NameEquals("Stiffness")) physic.stiffness = c->AsReal();
    else if (c->NameEquals("StaticFriction")) physic.static_friction = c->AsReal();
    else if (c->NameEquals("DynamicFriction")) physic.dynamic_friction = c->AsReal();
    else if (c->NameEquals("Restitution")) physic.restitution = c->AsReal();
    else if (c->NameEquals("Torsion")) physic.torsion = (c->Is(TagType_Integer) && c->Integer() != 0) ? 1.0f : 0.0f;
    else ZLOG_WARNING("zMaterial::FromMetaTag") << "Unknown tag '" << c->Name() << "' in <PhysicMaterial>.\n";
  }
}

void zMaterial::ReadRenderMask(const zMetaTag* tag) {
  // The mask replaces the flags rather than adding to them. Each known word ORs in its flag, so
  // "RGB" sets the same bit as "VertexColor".
  render_flags = 0;
  for (zMetaTag* c : tag->Children()) {
    bool known = false;
    for (const FlagWord& f : kFlagWords) {
      if (c->NameEquals(f.word)) {
        render_flags |= f.flag;
        known = true;
        break;
      }
    }
    if (!known)
      ZLOG_WARNING("zMaterial::FromMetaTag") << "Unknown tag '" << c->Name() << "' in material '" << name.CStr()
                                             << "'.\n";
  }
}

void zMaterial::ReadStage(const zMetaTag* tag) {
  const zMetaTag* index_tag = tag->Children().Find("Index");
  // A stage tag without an integer Index in range is ignored as a whole.
  if (!index_tag || !index_tag->Is(TagType_Integer)) {
    ZLOG_WARNING("zMaterial::FromMetaTag") << "Illegal index tag type in material '" << name.CStr() << "'.\n";
    return;
  }
  const int32_t index = index_tag->Integer();
  if (index < 0 || index >= kMaterialStageCount) {
    ZLOG_WARNING("zMaterial::FromMetaTag") << "Illegal texture stage index " << index << " in material '"
                                           << name.CStr() << "'.\n";
    return;
  }
  zTextureStage& s = stages[index];
  // Only these four fields are reset; texture, wrap, UV source and the rest keep what Reset or an
  // earlier tag with the same index left.
  s.active = false;
  s.channel = kChannelNone;
  s.op = kStageOperatorNone;
  s.uv_index = 0;

  const zMetaTag* channel_tag = tag->Children().Find("Channel");
  // A missing Channel means Diffuse, the one channel AsMetaTag never writes; an unknown word
  // leaves kChannelNone and logs a warning.
  if (!channel_tag) {
    s.channel = kChannelDiffuse;
  } else {
    bool known = false;
    if (channel_tag->Is(TagType_String)) {
      for (const ChannelWord& w : kChannelWords) {
        if (std::strcmp(channel_tag->Text(), w.word) == 0) {
          s.channel = w.channel;
          known = true;
          break;
        }
      }
    }
    if (!known)
      ZLOG_WARNING("zMaterial::FromMetaTag") << "Unknown channel for texture stage " << index << " of material '"
                                             << name.CStr() << "'.\n";
  }

  for (zMetaTag* c : tag->Children()) {
    if (c->NameEquals("Index") || c->NameEquals("Channel")) continue;
    if (c->NameEquals("Texture")) {
      if (!c->Is(TagType_String) || !engine_) continue;
      zTexture* texture = engine_->LoadTexture(zString(c->Text()), true, true, 0.5f, true);
      if (texture) {
        // Normal-map textures are flagged and get their priority raised by 0.25, reflection
        // textures by 0.1. A texture that fails to load is stored as null, and Update later
        // deactivates the stage if it is active and mapped by UV set.
        if (s.channel == kChannelNormal) {
          texture->flags |= kTextureNormalMap;
          texture->priority += 0.25f;
        } else if (s.channel == kChannelReflection) {
          texture->priority += 0.1f;
        }
      }
      s.texture = texture;
    } else if (c->NameEquals("Active")) {
      // Without an Active tag the stage stays inactive.
      s.active = PresenceSet(c);
    } else if (c->NameEquals("UV")) {
      // Anything but a valid set index is kept as 25, which the validation
      // rejects.
      const int32_t uv = c->Is(TagType_Integer) ? c->Integer() : 25;
      s.uv_index = static_cast<uint8_t>((uv >= 0 && uv < kMaterialUVSetCount) ? uv : 25);
    } else if (c->NameEquals("NoWrapU")) {
      // Wrapping is on unless a set NoWrapU or NoWrapV tag is present.
      s.wrap_u = !PresenceSet(c);
    } else if (c->NameEquals("NoWrapV")) {
      s.wrap_v = !PresenceSet(c);
    } else if (c->NameEquals("Operator")) {
      // Any other operator text leaves the kStageOperatorNone set above.
      if (c->Is(TagType_String) && std::strcmp(c->Text(), "Multiply") == 0) s.op = kStageOperatorMultiply;
      else if (c->Is(TagType_String) && std::strcmp(c->Text(), "Add") == 0) s.op = kStageOperatorAdd;
    } else if (c->NameEquals("UVSource")) {
      const char* text = c->Text();
      if (c->Is(TagType_String) && std::strcmp(text, "UVMap") == 0) s.uv_source = kUVSourceUVMap;
      else if (c->Is(TagType_String) && std::strcmp(text, "LSNormal") == 0) s.uv_source = kUVSourceLSNormal;
      else if (c->Is(TagType_String) && std::strcmp(text, "FrontMap") == 0) s.uv_source = kUVSourceFrontMap;
      else
        ZLOG_WARNING("zMaterial::FromMetaTag") << "Unknown UV source for texture stage " << index
                                               << " of material '" << name.CStr() << "'.\n";
    } else {
      ZLOG_WARNING("zMaterial::FromMetaTag") << "Unknown tag '" << c->Name() << "' in <TextureStage>.\n";
    }
  }
  // Counts accepted stage tags, so a repeated index counts twice.
  ++stage_count;
}

// Adds an opacity stage sharing the diffuse texture and UV index when the active diffuse stage's
// picture carries alpha and no active textured opacity stage exists. The first stage with channel
// None is taken, which includes a stage read with an unknown channel.
void zMaterial::EmbeddedAlpha() {
  const int32_t d = ChannelStageIndex(kChannelDiffuse);
  if (d < 0 || !stages[d].active || !stages[d].texture) return;
  const int32_t o = ChannelStageIndex(kChannelOpacity);
  if (o >= 0 && stages[o].active && stages[o].texture) return;
  const zPicture& picture = stages[d].texture->picture;
  if (!picture.HasPixels() || picture.GetPixelFormat().Mask(zPixelFormat::kAlpha) == 0) return;
  for (int i = 0; i < kMaterialStageCount; ++i) {
    zTextureStage& s = stages[i];
    if (s.channel != kChannelNone) continue;
    s.channel = kChannelOpacity;
    s.texture = stages[d].texture;
    s.uv_source = kUVSourceUVMap;
    s.uv_index = stages[d].uv_index;
    s.active = true;
    Update();
    return;
  }
  ZLOG_WARNING("zMaterial::FromMetaTag")
      << "Diffuse channel texture has embedded alpha but there is no texture stage left to enable opacity in "
         "material '"
      << name.CStr() << "'.\n";
}

// --- update --------------------------------------------------------------------------

void zMaterial::RebuildChannelTable() {
  // When several stages share a channel, the lowest index wins, active or not: diffuse stages 2
  // and 5 map diffuse to 2.
  for (int c = 0; c < kChannelCount; ++c) {
    channel_stage[c] = -1;
    for (int i = 0; i < kMaterialStageCount; ++i) {
      if (stages[i].channel == c) {
        channel_stage[c] = static_cast<int8_t>(i);
        break;
      }
    }
  }
}

// Only active stages mapped by UV set are checked. An out-of-range uv_index, such as the 25 that
// ReadStage keeps for a bad UV tag, or a missing texture deactivates the stage.
void zMaterial::UpdatePSRayLUT() {
  for (zTextureStage& s : stages) {
    if (!s.active || s.uv_source != kUVSourceUVMap) continue;
    if (s.uv_index >= kMaterialUVSetCount) {
      ZLOG_WARNING("zMaterial::UpdatePSRayLUT") << "Invalid UVmap index in material '" << name.CStr() << "', '"
                                                << zMaterialChannelName(s.channel) << "' stage deactivated.\n";
      s.active = false;
    } else if (!s.texture) {
      ZLOG_WARNING("zMaterial::UpdatePSRayLUT") << "No stage texture in material '" << name.CStr() << "', '"
                                                << zMaterialChannelName(s.channel) << "' stage deactivated.\n";
      s.active = false;
    }
  }
  RebuildChannelTable();
}

void zMaterial::Update() {
  UpdatePSRayLUT();
  // The transparent flag follows the validation, so that it sees the channel
  // table of the stages as they are now.
  const int32_t o = ChannelStageIndex(kChannelOpacity);
  // Additive or subtractive blending, or an active textured opacity stage, makes the material
  // transparent.
  transparent = (render_flags & (kMaterialRenderAdd | kMaterialRenderSub)) != 0 ||
                (o >= 0 && stages[o].active && stages[o].texture);
  if (engine_ && engine_->Renderer()) engine_->Renderer()->UpdateMaterial(this);
}

// Debug view of one channel: when the renderer's debug channel has an active textured stage, the
// material itself is rewritten to show only that texture. It becomes the diffuse texture in stage
// 0, with white diffuse, black specular and no shader. A debug channel of -1 finds no stage and
// leaves the material unchanged.
void zMaterial::Setup() {
  zRenderer* renderer = engine_ ? engine_->Renderer() : nullptr;
  const int32_t debug = renderer ? renderer->DebugChannel() : -1;
  const zTextureStage* shown = ChannelStage(debug);
  if (shown && shown->active && shown->texture) {
    // Copied first, because shown points into stages, possibly at stage 0, which the next lines
    // overwrite.
    const zTextureStage copy = *shown;
    for (zTextureStage& s : stages) s.active = false;
    stages[0] = copy;
    stages[0].active = true;
    stages[0].channel = kChannelDiffuse;
    diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    specular = {0.0f, 0.0f, 0.0f, 1.0f};
    shader = zString();
  }
  if (renderer) renderer->SetupMaterial(this);
  // Update rebuilds the table; the other stages keep their channels, so a diffuse lookup now finds
  // stage 0.
  Update();
}

// Reads the cached table, so the answer is stale until RebuildChannelTable runs; -1 for no stage
// or a channel out of range.
int32_t zMaterial::ChannelStageIndex(int32_t channel) const {
  if (channel < 0 || channel >= kChannelCount) return -1;
  return channel_stage[channel];
}

zTextureStage* zMaterial::ChannelStage(int32_t channel) {
  const int32_t i = ChannelStageIndex(channel);
  return i < 0 ? nullptr : &stages[i];
}

// An active textured stage already on the channel is returned as it is, and the other arguments
// are ignored. Otherwise the first stage with channel None is claimed, its active flag left
// unchanged, and the table rebuilt. Null for kChannelNone, a channel out of range, or no free
// stage.
zTextureStage* zMaterial::StageForChannel(int32_t channel, zTexture* texture, int32_t uv_source,
                                          uint8_t uv_index) {
  if (channel <= kChannelNone || channel >= kChannelCount) return nullptr;
  zTextureStage* s = ChannelStage(channel);
  if (s && s->active && s->texture) return s;
  for (int i = 0; i < kMaterialStageCount; ++i) {
    zTextureStage& free_stage = stages[i];
    if (free_stage.channel != kChannelNone) continue;
    free_stage.channel = channel;
    free_stage.texture = texture;
    free_stage.uv_source = uv_source;
    free_stage.uv_index = uv_index;
    RebuildChannelTable();
    return &free_stage;
  }
  return nullptr;
}

// Sums the settings' words with wrapping 32-bit addition: equal settings give equal keys, but the
// sum ignores order, so swapping diffuse and specular keeps the key. The name is not part of it,
// and texture pointers count by their low 32 bits.
uint32_t zMaterial::ComparisonKey() const {
  uint32_t key = 0;
  auto add = [&key](uint32_t w) { key += w; };
  for (float f : {physic.mass, physic.dynamic_friction, physic.static_friction, physic.restitution, physic.damping,
                  physic.stiffness, physic.torsion})
    add(Word(f));
  add(shader.Hash());
  for (const zMaterialColor* c : {&diffuse, &specular, &self_illum, &ambient}) {
    add(Word(c->r));
    add(Word(c->g));
    add(Word(c->b));
    add(Word(c->a));
  }
  for (float f : {glossiness, opacity, reflection, ior, alpha_threshold, max_smoothing_angle}) add(Word(f));
  add(render_flags);
  add(transparent ? 1u : 0u);
  for (const zTextureStage& s : stages) {
    add(s.active ? 1u : 0u);
    add(static_cast<uint32_t>(s.channel));
    add(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s.texture)));
    add(static_cast<uint32_t>(s.uv_source));
    for (float f : s.uv_matrix.s) add(Word(f));
    // Wrap flags go to bits 0 and 1 and the UV index from bit 8: wrap_u only with set 2 gives 1 +
    // 512 = 513.
    add((s.wrap_u ? 1u : 0u) + (s.wrap_v ? 2u : 0u) + (static_cast<uint32_t>(s.uv_index) << 8));
    add(static_cast<uint32_t>(s.op));
  }
  return key;
}

// --- writing -------------------------------------------------------------------------

zMetaTag* zMaterial::AsMetaTag() const {
  // The caller owns the returned tree. Failed child allocations are dropped through AddChild, and
  // only a failed root gives null.
  zMetaTag* root = new (std::nothrow) zMetaTag("Material");
  if (!root) {
    ZLOG_ERROR("zMaterial::AsMetaTag") << "Could not serialize material '" << name.CStr() << "'.\n";
    return nullptr;
  }
  AddChild(root, new (std::nothrow) zMetaTag("Id", name.CStr()));
  // Compared against the values Reset sets, so defaults are left out of the tag.
  const zMaterialColor white;
  const zMaterialColor black{0.0f, 0.0f, 0.0f, 1.0f};
  auto color = [root](const char* tag_name, const zMaterialColor& c) {
    AddChild(root, zMetaVectorTag(zVector{c.r, c.g, c.b, c.a}, tag_name, true));
  };
  if (!(diffuse == white)) color("Diffuse", diffuse);
  if (!(specular == white)) color("Specular", specular);
  if (!(self_illum == black)) color("Self", self_illum);
  if (!(ambient == white)) color("Ambient", ambient);
  if (glossiness != 0.4f) AddChild(root, new (std::nothrow) zMetaTag("Glossiness", glossiness));
  if (opacity != 1.0f) AddChild(root, new (std::nothrow) zMetaTag("Opacity", opacity));
  if (reflection != 0.0f) AddChild(root, new (std::nothrow) zMetaTag("Reflection", reflection));
  if (ior != 1.0f) AddChild(root, new (std::nothrow) zMetaTag("IOR", ior));
  if (alpha_threshold != 0.1f) AddChild(root, new (std::nothrow) zMetaTag("AlphaThreshold", alpha_threshold));
  if (max_smoothing_angle != 0.0f)
    AddChild(root, new (std::nothrow) zMetaTag("MaxSmoothingAngle", max_smoothing_angle));

  // The physic block is always written, with both frictions and restitution; mass, damping,
  // stiffness and torsion only when they differ from 1, 0.99, 1 and 1.
  if (zMetaTag* p = new (std::nothrow) zMetaTag("PhysicMaterial")) {
    root->AddChild(p);
    if (physic.mass != 1.0f) AddChild(p, new (std::nothrow) zMetaTag("Mass", physic.mass));
    AddChild(p, new (std::nothrow) zMetaTag("StaticFriction", physic.static_friction));
    AddChild(p, new (std::nothrow) zMetaTag("DynamicFriction", physic.dynamic_friction));
    AddChild(p, new (std::nothrow) zMetaTag("Restitution", physic.restitution));
    if (physic.damping != 0.99f) AddChild(p, new (std::nothrow) zMetaTag("Damping", physic.damping));
    if (physic.stiffness != 1.0f) AddChild(p, new (std::nothrow) zMetaTag("Stiffness", physic.stiffness));
    if (physic.torsion != 1.0f) AddChild(p, new (std::nothrow) zMetaTag("Torsion", physic.torsion));
  }

  if (render_flags) {
    zMetaTag* mask = new (std::nothrow) zMetaTag("RenderMask");
    if (mask) root->AddChild(mask);
    // Stops at kWrittenFlagWords, so the VertexColor bit is written as "VertexColor" and never as
    // its alias "RGB".
    for (int i = 0; mask && i < kWrittenFlagWords; ++i) {
      if (!(render_flags & kFlagWords[i].flag)) continue;
      if (!AddChild(mask, new (std::nothrow) zMetaTag(kFlagWords[i].word)))
        ZLOG_WARNING("zMaterial::AsMetaTag") << "Could not serialize material '" << name.CStr()
                                             << "' render word.\n";
    }
    if (!mask)
      ZLOG_WARNING("zMaterial::AsMetaTag") << "Could not serialize material '" << name.CStr() << "' render word.\n";
  }

  if (!shader.IsEmpty()) {
    zRenderer* renderer = engine_ ? engine_->Renderer() : nullptr;
    const zRendererShader* s = renderer ? renderer->FindShader(shader) : nullptr;
    const zString* library = (s && s->library_index >= 0) ? renderer->ShaderLibraries().At(s->library_index) : nullptr;
    // The library is found through the renderer's shader; without a renderer or a known shader,
    // only the Shader tag is written.
    if (library) AddChild(root, new (std::nothrow) zMetaTag("ShaderLibrary", library->CStr()));
    AddChild(root, new (std::nothrow) zMetaTag("Shader", shader.CStr()));
  }
  // Only a map that was read or set is written; one built from the fixed-function settings is left
  // to be built again on reading.
  if (shader_map_ && !shader_map_built_) AddChild(root, shader_map_->AsMetaTag());

  for (int i = 0; i < kMaterialStageCount; ++i) {
    const zTextureStage& s = stages[i];
    // Stages without a texture are not written, even when active.
    if (!s.texture) continue;
    zMetaTag* t = new (std::nothrow) zMetaTag("TextureStage");
    if (!t) {
      ZLOG_WARNING("zMaterial::AsMetaTag") << "Could not serialize a texture stage in material '" << name.CStr()
                                           << "'.\n";
      continue;
    }
    root->AddChild(t);
    AddChild(t, new (std::nothrow) zMetaTag("Index", int32_t{i}));
    if (s.active) AddChild(t, new (std::nothrow) zMetaTag("Active", true));
    AddChild(t, new (std::nothrow) zMetaTag("Texture", s.texture->Name().CStr()));
    AddChild(t, new (std::nothrow) zMetaTag("UV", int32_t{s.uv_index}));
    if (!s.wrap_u) AddChild(t, new (std::nothrow) zMetaTag("NoWrapU", true));
    if (!s.wrap_v) AddChild(t, new (std::nothrow) zMetaTag("NoWrapV", true));
    if (s.op == kStageOperatorMultiply) AddChild(t, new (std::nothrow) zMetaTag("Operator", "Multiply"));
    else if (s.op == kStageOperatorAdd) AddChild(t, new (std::nothrow) zMetaTag("Operator", "Add"));
    // Diffuse is left out because ReadStage reads a missing Channel as Diffuse.
    if (s.channel != kChannelDiffuse) {
      const char* word = ChannelWordFor(s.channel);
      if (word) AddChild(t, new (std::nothrow) zMetaTag("Channel", word));
      else
        ZLOG_WARNING("zMaterial::AsMetaTag") << "Bogus channel in texture stage " << i << " material '"
                                             << name.CStr() << "'.\n";
    }
    // UVMap is left out; LSNormal and FrontMap are named, and any other source is logged.
    if (s.uv_source == kUVSourceLSNormal) AddChild(t, new (std::nothrow) zMetaTag("UVSource", "LSNormal"));
    else if (s.uv_source == kUVSourceFrontMap) AddChild(t, new (std::nothrow) zMetaTag("UVSource", "FrontMap"));
    else if (s.uv_source != kUVSourceUVMap)
      ZLOG_WARNING("zMaterial::AsMetaTag") << "Bogus channel in texture stage " << i << " material '"
                                           << name.CStr() << "'.\n";
  }
  return root;
}
