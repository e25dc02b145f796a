/*
 * Evaluates a material's shader block graph at a ray hit, giving the tracer the value a shader
 * output would have there. zRtShaderMapOutput takes the material's block for an output slot and
 * calls zRtEvaluateBlock, which runs a fresh Evaluator. Evaluate recurses through a block's inputs
 * first, then Compute applies the block's own operation to the gathered values. Per-binding
 * geometry streams are blended over the hit triangle's three corners with the hit weights. Values
 * carry a kind and a component count, and a single real stands for all components.
 */
#include "raytracer/zrtshadermap.h"

#include <cmath>

#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "core/zresources.h"
#include "core/zshadermap.h"
#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"
#include "picture/zpicture_ops.h"
#include "raytracer/zraytracer.h"
#include "raytracer/zrtmesh.h"

namespace {

// Fractional part in [0, 1); non-finite values give 0.
float Wrap(float x) {
  // Example: -0.25 gives 0.75. A tiny negative such as -1e-8 makes x - floor(x) round to 1, which
  // the last line turns into 0.
  if (!std::isfinite(x)) return 0.0f;
  const float f = x - std::floor(x);
  return f >= 1.0f ? 0.0f : f;
}

zRtMapValue Vector(float x, float y, float z, float w, int32_t components) {
  zRtMapValue r;
  r.kind = zRtMapValue::kVector;
  r.components = components;
  r.v[0] = x, r.v[1] = y, r.v[2] = z, r.v[3] = w;
  return r;
}

zRtMapValue Vector(const zVector& a, int32_t components) { return Vector(a.x, a.y, a.z, a.w, components); }

zVector AsVector(const zRtMapValue& a) { return zVector{a.v[0], a.v[1], a.v[2], a.v[3]}; }

// Component i of a vector value; a single real stands for all four.
float At(const zRtMapValue& a, int32_t i) { return a.components == 1 ? a.v[0] : a.v[i & 3]; }

zVector Blend3(const zVector& a, const zVector& b, const zVector& c, const float w[3]) {
  return zVector{a.x * w[0] + b.x * w[1] + c.x * w[2], a.y * w[0] + b.y * w[1] + c.y * w[2],
                 a.z * w[0] + b.z * w[1] + c.z * w[2], a.w * w[0] + b.w * w[1] + c.w * w[2]};
}

// The hit triangle's face normal in object space.
zVector FaceNormal(const zRtHit& hit, const uint32_t* b) {
  const zGeometry* g = hit.object->geometry;
  const std::vector<zVector>& polygon_normals = *hit.object->polygon_normals;
  // The object's polygon normals come first. A polygon outside that array is computed from the
  // corners, and without corners the normal is +z.
  if (hit.polygon < polygon_normals.size()) return polygon_normals[hit.polygon];
  if (!b) return zVec(0.0f, 0.0f, 1.0f);
  const std::vector<zVector>& p = hit.object->mesh->Positions();
  // b holds binding indices, which the bindings map to position indices. Any index outside the
  // positions gives +z.
  const uint32_t i0 = g->bindings[b[0]], i1 = g->bindings[b[1]], i2 = g->bindings[b[2]];
  if (i0 >= p.size() || i1 >= p.size() || i2 >= p.size()) return zVec(0.0f, 0.0f, 1.0f);
  return zVecNormalize(zVecCross(zVecSub(p[i1], p[i0]), zVecSub(p[i2], p[i0])), zVec(0.0f, 0.0f, 1.0f));
}

class Evaluator {
 public:
  Evaluator(const zRtHit& hit, const zRtMapContext& context) : hit_(hit), context_(context) {
    // Corners are looked up once per hit. Without them, every per-binding stream falls back to its
    // default.
    has_corners_ = hit.object && hit.object->geometry && zRtCorners(hit, corners_);
  }

  bool Evaluate(const zShaderBlock* block, int32_t depth, zRtMapValue& out) {
    out = zRtMapValue();
    if (!block) return true;  // an unset input of a Build block
    // depth bounds the recursion, cycles included. visits_ counts every evaluation of the walk, so
    // a block reached by several paths is evaluated and counted each time. Either limit fails the
    // whole evaluation.
    if (depth >= kRtMapMaxDepth || ++visits_ > kRtMapMaxVisits) return false;
    zRtMapValue in[kShaderBlockMaxInputs];
    const int32_t n = block->InputCount();
    for (int32_t i = 0; i < n && i < kShaderBlockMaxInputs; ++i) {
      // As for the renderer, an unset input leaves the block without a
      // value; a Build block ends its vector there instead.
      if (!block->Input(i) && block->Kind() != kShaderBlockBuild) return false;
      // A failing input fails the block, and through it every block above it.
      if (!Evaluate(block->Input(i), depth + 1, in[i])) return false;
    }
    out = Compute(*block, in);
    return true;
  }

 private:
  const zGeometry* Geometry() const { return hit_.object ? hit_.object->geometry : nullptr; }

  // A per-binding stream blended over the hit triangle, when the geometry
  // has one entry per binding.
  template <typename T, typename F>
  bool Blend(const std::vector<T>& stream, F get, zVector& out) const {
    const zGeometry* g = Geometry();
    // corners_ index bindings, so only a stream with one entry per binding is blended. Any other
    // length leaves out as the caller set it.
    if (!has_corners_ || !g || stream.size() != g->bindings.size()) return false;
    out = Blend3(get(stream[corners_[0]]), get(stream[corners_[1]]), get(stream[corners_[2]]), hit_.w);
    return true;
  }

  zVector Normal() const {
    zVector n;
    const zGeometry* g = Geometry();
    // The blended vertex normal is returned without normalising; the face normal is the fallback.
    if (g && Blend(*hit_.object->vertex_normals, [](const zVector& v) { return v; }, n)) return n;
    return FaceNormal(hit_, has_corners_ ? corners_ : nullptr);
  }

  zRtMapValue Sample(const zShaderBlock& block, const zRtMapValue& texture, const zRtMapValue& uv) const {
    const zTexture* t = texture.kind == zRtMapValue::kTexture ? texture.texture : nullptr;
    // A missing texture, or one without pixels, samples as opaque black.
    if (!t || !t->picture.HasPixels()) return Vector(0.0f, 0.0f, 0.0f, 1.0f, 4);
    float u = uv.kind == zRtMapValue::kVector ? uv.v[0] : 0.0f;
    // Because At broadcasts, a single-real uv gives the same value to u and v.
    float v = uv.kind == zRtMapValue::kVector ? At(uv, 1) : 0.0f;
    if (block.wrap_u) u = Wrap(u);
    if (block.wrap_v) v = Wrap(v);
    if (!std::isfinite(u)) u = 0.0f;
    if (!std::isfinite(v)) v = 0.0f;
    // Without wrapping, the picture look-up clamps to its edges.
    const zPictureColor c = GetPicturePixel(&t->picture, u, v);
    return Vector(c.r, c.g, c.b, c.a, 4);
  }

  static zRtMapValue PerComponent(const zRtMapValue& a, const zRtMapValue& b, int op) {
    // The result takes the wider component count: scalar 2 plus (1, 2, 3) gives (3, 4, 5) with 3
    // components. Op 0 adds, 1 multiplies, 2 subtracts and any other value divides.
    const int32_t n = a.components > b.components ? a.components : b.components;
    zRtMapValue r = Vector(0.0f, 0.0f, 0.0f, 0.0f, n);
    for (int32_t i = 0; i < 4; ++i) {
      const float x = At(a, i), y = At(b, i);
      r.v[i] = op == 0 ? x + y : op == 1 ? x * y : op == 2 ? x - y : x / y;
    }
    return r;
  }

  static zRtMapValue Multiply(const zRtMapValue& a, const zRtMapValue& b) {
    using K = zRtMapValue;
    if (a.kind == K::kVector && b.kind == K::kVector) return PerComponent(a, b, 1);
    zRtMapValue r;
    if (a.kind == K::kMatrix3 && b.kind == K::kMatrix3) {
      r.kind = K::kMatrix3;
      r.m3 = zTxMultiply(a.m3, b.m3);
    } else if (a.kind == K::kMatrix4 && b.kind == K::kMatrix4) {
      r.kind = K::kMatrix4;
      r.m4 = zTxMultiply(a.m4, b.m4);
    } else if (a.kind == K::kMatrix3 || b.kind == K::kMatrix3) {
      const zRtMapValue& m = a.kind == K::kMatrix3 ? a : b;
      const zRtMapValue& v = a.kind == K::kMatrix3 ? b : a;
      r = Vector(zTxTransform(m.m3, AsVector(v)), 3);
      r.v[3] = 1.0f;
    } else if (a.kind == K::kMatrix4 || b.kind == K::kMatrix4) {
      const zRtMapValue& m = a.kind == K::kMatrix4 ? a : b;
      const zRtMapValue& v = a.kind == K::kMatrix4 ? b : a;
      zVector p = zTxTransformPoint(m.m4, AsVector(v));
      p.w = 1.0f;
      r = Vector(p, 4);
    }
    return r;
  }

  zRtMapValue Compute(const zShaderBlock& b, const zRtMapValue* in) const {
    using K = zRtMapValue;
    const zGeometry* g = Geometry();
    zRtMapValue r;
    switch (b.Kind()) {
      case kShaderBlockVertexStream: {
        // The world hit point is taken into object space through the object's inverse transform.
        zVector p = zTxTransformPoint(hit_.object->inverse, hit_.position);
        p.w = 1.0f;
        return Vector(p, 4);
      }
      case kShaderBlockGeometryNormal: {
        const zVector n = Normal();
        return Vector(n.x, n.y, n.z, 1.0f, 3);
      }
      case kShaderBlockGeometryUV: {
        const int32_t set = b.uv_set;
        if (g && set >= 0 && set < kGeometryUVSetCount) {
          zVector uv;
          if (Blend(g->uvs[set], [](const zVector2& t) { return zVector{t.x, t.y, 0.0f, 0.0f}; }, uv))
            return Vector(uv.x, uv.y, 0.0f, 0.0f, 2);
        }
        return Vector(0.0f, 0.0f, 0.0f, 0.0f, 2);
      }
      case kShaderBlockGeometryRGB: {
        zVector c{1.0f, 1.0f, 1.0f, 1.0f};
        // Without a per-binding color stream, the color is white.
        if (g) Blend(g->colors, [](const zVector& v) { return v; }, c);
        return Vector(c.x, c.y, c.z, 1.0f, 3);
      }
      case kShaderBlockGeometryTangentFrame: {
        const zVector n = Normal();
        zVector t{1.0f, 0.0f, 0.0f, 0.0f}, bt{0.0f, 1.0f, 0.0f, 0.0f};
        // The bitangent is blended only when the tangent was; both are then normalised with axis
        // fallbacks.
        if (g && Blend(g->tangents, [](const zTangentFrame& f) { return f.tangent; }, t))
          Blend(g->tangents, [](const zTangentFrame& f) { return f.bitangent; }, bt);
        t = zVecNormalize(t, zVec(1.0f, 0.0f, 0.0f));
        bt = zVecNormalize(bt, zVec(0.0f, 1.0f, 0.0f));
        const zVector nn = zVecNormalize(n, zVec(0.0f, 0.0f, 1.0f));
        r.kind = K::kMatrix3;
        // Tangent, bitangent and normal fill the first, second and third entry of each group of
        // three. Read row by row, they are the matrix columns.
        r.m3 = zMatrix3{{t.x, bt.x, nn.x, t.y, bt.y, nn.y, t.z, bt.z, nn.z}};
        return r;
      }
      case kShaderBlockGeometrySkinning:
        // Only the kind is set; the matrix keeps the default contents of a zRtMapValue.
        r.kind = K::kMatrix4;
        return r;
      case kShaderBlockTexture:
        r.kind = K::kTexture;
        r.texture = b.texture;
        return r;
      case kShaderBlockSampler2D: return Sample(b, in[0], in[1]);
      case kShaderBlockConstant: {
        int32_t n = 4;
        // The component count follows the constant's declared type; any other type keeps 4.
        if (b.constant_type == kShaderTypeFloat) n = 1;
        if (b.constant_type == kShaderTypeVec2) n = 2;
        if (b.constant_type == kShaderTypeVec3) n = 3;
        return Vector(b.value[0], b.value[1], b.value[2], b.value[3], n);
      }
      case kShaderBlockColor: return Vector(b.value[0], b.value[1], b.value[2], b.value[3], 4);
      case kShaderBlockMaterialParameter: {
        const zMaterial* m = hit_.material;
        // Without a material, or for an unlisted parameter, the result is the default value.
        if (!m) return r;
        const zMaterialColor* c = nullptr;
        switch (b.param_index) {
          case kShaderParamDiffuse: c = &m->diffuse; break;
          case kShaderParamSpecular: c = &m->specular; break;
          case kShaderParamSelfIllum: c = &m->self_illum; break;
          case kShaderParamAmbient: c = &m->ambient; break;
          case kShaderParamGlossiness: return Vector(m->glossiness, 0.0f, 0.0f, 1.0f, 1);
          case kShaderParamOpacity: return Vector(m->opacity, 0.0f, 0.0f, 1.0f, 1);
          default: return r;
        }
        return Vector(c->r, c->g, c->b, c->a, 4);
      }
      case kShaderBlockScreenUV: return Vector(0.0f, 0.0f, 0.0f, 0.0f, 2);
      case kShaderBlockViewVector: {
        // Entries 8, 9 and 10 of the view matrix storage, returned as 3 components.
        const float* s = context_.view.s;
        return Vector(s[8], s[9], s[10], 1.0f, 3);
      }
      case kShaderBlockNormalMatrix:
        r.kind = K::kMatrix3;
        r.m3 = zTxToMatrix3(zTxMultiply(context_.view, hit_.object->world));
        return r;
      case kShaderBlockMix: {
        const float k = in[2].v[0];
        // PerComponent here only sets the wider component count, since the loop rewrites all four.
        // With k = 0.25, inputs 4 and 0 give 1.
        zRtMapValue x = PerComponent(in[0], in[1], 0);
        for (int32_t i = 0; i < 4; ++i) x.v[i] = At(in[0], i) * k + At(in[1], i) * (1.0f - k);
        return x;
      }
      case kShaderBlockAdd: return PerComponent(in[0], in[1], 0);
      case kShaderBlockMultiply: return Multiply(in[0], in[1]);
      case kShaderBlockSubtract: return PerComponent(in[0], in[1], 2);
      case kShaderBlockDivide: return PerComponent(in[0], in[1], 3);
      case kShaderBlockDot: {
        const int32_t n = in[0].components > in[1].components ? in[0].components : in[1].components;
        float d = 0.0f;
        // The dot product sums over the wider width, so a scalar s dotted with (1, 2, 3) acts as
        // (s, s, s).
        for (int32_t i = 0; i < n; ++i) d += At(in[0], i) * At(in[1], i);
        return Vector(d, 0.0f, 0.0f, 1.0f, 1);
      }
      case kShaderBlockCross: {
        const zVector c = zVecCross(AsVector(in[0]), AsVector(in[1]));
        return Vector(c.x, c.y, c.z, 1.0f, 3);
      }
      case kShaderBlockClamp: {
        zRtMapValue x = in[0];
        x.kind = K::kVector;
        for (int32_t i = 0; i < 4; ++i) {
          // Bounds broadcast like other inputs, so scalar bounds clamp every component. The result
          // keeps in[0]'s component count.
          const float lo = At(in[1], i), hi = At(in[2], i);
          float c = At(in[0], i);
          c = c < lo ? lo : c;
          x.v[i] = c > hi ? hi : c;
        }
        return x;
      }
      case kShaderBlockNormalize: {
        const int32_t n = in[0].components;
        float length = 0.0f;
        // Only the declared components count toward the length, and a zero vector is returned
        // unchanged.
        for (int32_t i = 0; i < n; ++i) length += in[0].v[i] * in[0].v[i];
        length = std::sqrt(length);
        zRtMapValue x = in[0];
        x.kind = K::kVector;
        if (length > 0.0f)
          for (int32_t i = 0; i < n; ++i) x.v[i] /= length;
        return x;
      }
      case kShaderBlockSwizzle: {
        // Like the generated code: unused codes are skipped, the picked
        // components fill the result from x on.
        zRtMapValue x = Vector(0.0f, 0.0f, 0.0f, 1.0f, 1);
        int32_t count = 0;
        for (uint8_t code : b.mask) {
          if (code == kSwizzleNone || code > 4) continue;
          // Code c picks component c - 1. Codes 3 and 1, with the rest skipped, give (v[2], v[0])
          // with 2 components.
          x.v[count++] = At(in[0], code - 1);
        }
        x.components = count > 0 ? count : 1;
        return x;
      }
      case kShaderBlockBuild: {
        zRtMapValue x = Vector(0.0f, 0.0f, 0.0f, 1.0f, 1);
        int32_t count = 0;
        for (int32_t i = 0; i < 4; ++i) {
          const uint8_t code = b.mask[i];
          // Zero and one codes append constants. Other codes take component code - kBuildX of the
          // matching input, and the first unset input or out-of-range code ends the vector.
          if (code == kBuildZero || code == kBuildOne) {
            x.v[count++] = code == kBuildOne ? 1.0f : 0.0f;
            continue;
          }
          if (!b.Input(i) || code > kBuildX + 3) break;
          x.v[count++] = At(in[i], code - kBuildX);
        }
        x.components = count > 0 ? count : 1;
        return x;
      }
      case kShaderBlockSinus: return Vector(std::sin(in[0].v[0]), 0.0f, 0.0f, 1.0f, 1);
      case kShaderBlockCosinus: return Vector(std::cos(in[0].v[0]), 0.0f, 0.0f, 1.0f, 1);
      case kShaderBlockPow: return Vector(std::pow(in[0].v[0], in[1].v[0]), 0.0f, 0.0f, 1.0f, 1);
      case kShaderBlockUnpackColor:
      case kShaderBlockPackVector: {
        // x, y and z move between [0, 1] and [-1, 1]; w passes.
        const bool unpack = b.Kind() == kShaderBlockUnpackColor;
        zRtMapValue x = in[0];
        x.kind = K::kVector;
        // Example: unpacking 0.75 gives 0.5, and packing -1 gives 0. The component count passes
        // unchanged.
        for (int32_t i = 0; i < 3; ++i) x.v[i] = unpack ? (x.v[i] - 0.5f) * 2.0f : (x.v[i] + 1.0f) * 0.5f;
        return x;
      }
      case kShaderBlockClock: return Vector(context_.clock, 0.0f, 0.0f, 1.0f, 1);
      default: return r;
    }
  }

  const zRtHit& hit_;
  const zRtMapContext& context_;
  uint32_t corners_[3] = {0, 0, 0};
  bool has_corners_ = false;
  int32_t visits_ = 0;
};

}  // namespace

bool zRtEvaluateBlock(const zShaderBlock* block, const zRtHit& hit, const zRtMapContext& context, zRtMapValue& value) {
  if (!hit.object) return false;
  Evaluator evaluator(hit, context);
  // Each call builds a fresh Evaluator, so the visit count starts again at zero.
  return evaluator.Evaluate(block, 0, value);
}

bool zRtShaderMapOutput(const zMaterial* material, int32_t output, const zRtHit& hit, const zRtMapContext& context,
                        zRtColor& color) {
  const zShaderMap* map = material ? material->ShaderMap() : nullptr;
  const zShaderBlock* block = map ? map->Slot(output) : nullptr;
  zRtMapValue value;
  // Only vector results give a color; a matrix, a texture or a failed evaluation returns false.
  if (!block || !zRtEvaluateBlock(block, hit, context, value) || value.kind != zRtMapValue::kVector) return false;
  // Non-finite components become 0, so a division by zero in the graph yields 0 instead of NaN or
  // infinity.
  for (float& x : value.v)
    if (!std::isfinite(x)) x = 0.0f;
  // A single real becomes an opaque grey. Two or three components take alpha 1, and only four
  // components keep their own alpha.
  if (value.components == 1) {
    color = {value.v[0], value.v[0], value.v[0], 1.0f};
  } else {
    color = {value.v[0], value.v[1], value.v[2], value.components == 4 ? value.v[3] : 1.0f};
  }
  return true;
}
