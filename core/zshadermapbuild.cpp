// zShaderMap::BuildFromFixedFunction: the shader map equivalent to a
// material's texture stages, for materials whose file has no map.
#include <new>

#include "core/zmaterial.h"
#include "core/zshadermap.h"

namespace {

// Builds the graph into map_. Any failed NewBlock clears ok_, and BuildFromFixedFunction then
// discards the whole map.
class Builder {
 public:
  Builder(zShaderMap* map, const zMaterial& m) : map_(map), m_(m) {}

  // The stage feeding a channel when it is active and has a texture.
  const zTextureStage* Stage(int32_t channel) const {
    const int32_t i = m_.ChannelStageIndex(channel);
    // An index outside the stage array means the channel has no stage, so its graph is skipped.
    if (i < 0 || i >= kMaterialStageCount) return nullptr;
    const zTextureStage& s = m_.stages[i];
    return s.active && s.texture ? &s : nullptr;
  }

  zShaderBlock* Block(int32_t kind) {
    zShaderBlock* b = map_->NewBlock(kind);
    if (!b) ok_ = false;
    return b;
  }

  // Passes up to three operands to input positions 0..2 in order. A null operand, from a missing
  // stage or a failed block, reaches SetInput as null.
  zShaderBlock* Op(int32_t kind, zShaderBlock* a, zShaderBlock* b = nullptr, zShaderBlock* c = nullptr) {
    zShaderBlock* op = Block(kind);
    if (!op) return nullptr;
    op->SetInput(0, a);
    op->SetInput(1, b);
    op->SetInput(2, c);
    return op;
  }

  // Codes follow the swizzle letters, where 1..4 are x..w and 0 is "n". So Swizzle(in, 1, 2) takes
  // xy, and Swizzle(in, 4) takes w.
  zShaderBlock* Swizzle(zShaderBlock* in, uint8_t m0, uint8_t m1 = 0, uint8_t m2 = 0) {
    zShaderBlock* s = Block(kShaderBlockSwizzle);
    if (!s) return nullptr;
    s->mask[0] = m0, s->mask[1] = m1, s->mask[2] = m2, s->mask[3] = 0;
    s->SetInput(0, in);
    return s;
  }

  zShaderBlock* Parameter(int32_t index) {
    zShaderBlock* p = Block(kShaderBlockMaterialParameter);
    if (p) p->param_index = index;
    return p;
  }

  // The sampler graph of a stage: a texture sampled at the stage's UV source.
  zShaderBlock* Sampler(const zTextureStage& stage, int32_t channel) {
    zShaderBlock* texture = Block(kShaderBlockTexture);
    zShaderBlock* sampler = Block(kShaderBlockSampler2D);
    if (!texture || !sampler) return nullptr;
    texture->texture = stage.texture;
    sampler->wrap_u = stage.wrap_u;
    sampler->wrap_v = stage.wrap_v;
    sampler->SetInput(0, texture);
    // A UV map samples at the stage's UV set, and a front map leaves input 1 unset. Any other
    // source samples at the xy of the normal multiplied by the normal matrix.
    if (stage.uv_source == kUVSourceUVMap) {
      zShaderBlock* uv = Block(kShaderBlockGeometryUV);
      if (uv) uv->uv_set = stage.uv_index;
      sampler->SetInput(1, uv);
    } else if (stage.uv_source != kUVSourceFrontMap) {
      zShaderBlock* view_normal = Op(kShaderBlockMultiply, Block(kShaderBlockNormalMatrix),
                                     Block(kShaderBlockGeometryNormal));
      sampler->SetInput(1, Swizzle(Op(kShaderBlockPackVector, view_normal), 1, 2));
    }
    // Only the normal channel goes further: the colour's xyz (codes 1, 2, 3) is unpacked into a
    // vector and, with the tangent flag, multiplied by the tangent frame.
    if (channel != kChannelNormal) return sampler;
    zShaderBlock* vector = Op(kShaderBlockUnpackColor, Swizzle(sampler, 1, 2, 3));
    if (m_.render_flags & kMaterialRenderNormalMapTangent)
      vector = Op(kShaderBlockMultiply, Block(kShaderBlockGeometryTangentFrame), vector);
    return vector;
  }

  zShaderBlock* Graph(int32_t channel) {
    const zTextureStage* s = Stage(channel);
    return s ? Sampler(*s, channel) : nullptr;
  }

  // Slots are set even when ok_ is false; the caller then deletes the map.
  bool Build() {
    // Diffuse, then blend or vertex colour, decal and light map over it.
    zShaderBlock* diffuse = Graph(kChannelDiffuse);
    if (!diffuse) diffuse = Parameter(kShaderParamDiffuse);
    if (zShaderBlock* blend = Graph(kChannelBlendRGB)) {
      // The blend texture and the diffuse graph are mixed by the x component of the vertex colour.
      diffuse = Op(kShaderBlockMix, blend, diffuse, Swizzle(Block(kShaderBlockGeometryRGB), 1));
    } else if (m_.render_flags & kMaterialRenderVertexColor) {
      zShaderBlock* rgb = Block(kShaderBlockGeometryRGB);
      zShaderBlock* build = Block(kShaderBlockBuild);
      if (build) {
        // All three inputs are fed by the same RGB block, with mask codes kBuildX, kBuildX + 1,
        // kBuildX + 2 and kBuildOne.
        build->mask[0] = kBuildX, build->mask[1] = kBuildX + 1, build->mask[2] = kBuildX + 2;
        build->mask[3] = kBuildOne;
        for (int i = 0; i < 3; ++i) build->SetInput(i, rgb);
      }
      diffuse = Op(kShaderBlockMultiply, diffuse, build);
    }
    // The decal is mixed over the diffuse graph by its own w component (code 4).
    if (zShaderBlock* decal = Graph(kChannelDecal)) diffuse = Op(kShaderBlockMix, decal, diffuse, Swizzle(decal, 4));
    if (zShaderBlock* light = Graph(kChannelLight)) diffuse = Op(kShaderBlockMultiply, diffuse, light);

    zShaderBlock* constant = Graph(kChannelSelfIllum);
    if (!constant) constant = Parameter(kShaderParamSelfIllum);
    zShaderBlock* specular = Graph(kChannelSpecular);
    if (!specular) specular = Parameter(kShaderParamSpecular);
    zShaderBlock* normal = Graph(kChannelNormal);
    normal = normal ? Op(kShaderBlockNormalize, normal) : Block(kShaderBlockGeometryNormal);
    if (const zTextureStage* r = Stage(kChannelReflection)) {
      zShaderBlock* reflection = Sampler(*r, kChannelReflection);
      // A multiply stage darkens or tints the diffuse graph; any other operator adds the
      // reflection into the constant slot.
      if (r->op == kStageOperatorMultiply)
        diffuse = Op(kShaderBlockMultiply, diffuse, reflection);
      else
        constant = Op(kShaderBlockAdd, constant, reflection);
    }
    zShaderBlock* gloss = Graph(kChannelGlossiness);
    gloss = gloss ? Swizzle(gloss, 1) : Parameter(kShaderParamGlossiness);
    zShaderBlock* opacity = Graph(kChannelOpacity);
    opacity = opacity ? Swizzle(opacity, 4) : Parameter(kShaderParamOpacity);

    // The modulate slot is left empty.
    map_->SetSlot(kShaderSlotNormal, normal);
    map_->SetSlot(kShaderSlotDiffuse, diffuse);
    map_->SetSlot(kShaderSlotSpecular, specular);
    map_->SetSlot(kShaderSlotGlossiness, gloss);
    map_->SetSlot(kShaderSlotConstant, constant);
    map_->SetSlot(kShaderSlotOpacity, opacity);
    return ok_;
  }

 private:
  zShaderMap* map_;
  const zMaterial& m_;
  bool ok_ = true;
};

}  // namespace

zShaderMap* zShaderMap::BuildFromFixedFunction(const zMaterial& material) {
  zShaderMap* map = new (std::nothrow) zShaderMap();
  if (!map) return nullptr;
  Builder builder(map, material);
  if (!builder.Build()) {
    delete map;
    return nullptr;
  }
  // Frees blocks that were made but left unconnected, such as operands of a connection SetInput
  // refused.
  map->ReleaseUnreachable();
  return map;
}
