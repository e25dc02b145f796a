// What a ray sees: TraceRay casts through the object hierarchy and Shade
// lights the hit from its material and the scene's lights.
#include <cfloat>
#include <cmath>

#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "core/zresources.h"
#include "core/zshadermap.h"
#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"
#include "manager/zlight.h"
#include "manager/zobject.h"
#include "manager/zscene.h"
#include "picture/zpicture_ops.h"
#include "raytracer/zraytracer.h"
#include "raytracer/zrtmesh.h"

namespace {

// These helpers work on all four channels, alpha included. Adding two colours that start from
// Black therefore raises alpha above 1, and only the clamp in the final byte conversion brings it
// back into range.
inline zRtColor Add(const zRtColor& a, const zRtColor& b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
inline zRtColor Mul(const zRtColor& a, const zRtColor& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
inline zRtColor Scale(const zRtColor& a, float s) { return {a.r * s, a.g * s, a.b * s, a.a * s}; }
inline zRtColor FromMaterial(const zMaterialColor& c) { return {c.r, c.g, c.b, c.a}; }
inline zRtColor FromRender(const zRenderColor& c) { return {c.r, c.g, c.b, c.a}; }
// Black is opaque (alpha 1), so every light or colour sum seeded with it carries an alpha of at
// least 1.
inline zRtColor Black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

// Fractional part in [0, 1); non-finite values give 0.
inline float Wrap(float x) {
  // For example, -0.25 gives -0.25 - (-1) = 0.75. The check after the subtraction catches tiny
  // negative inputs such as -1e-10, where x - floor(x) rounds to exactly 1.0f and is mapped to 0.
  if (!std::isfinite(x)) return 0.0f;
  float f = x - std::floor(x);
  return f >= 1.0f ? 0.0f : f;
}

// Barycentric blend of three per-corner vectors with the hit's weights. All four components are
// blended, w included, so callers that need a direction must handle w themselves.
inline zVector Blend3(const zVector& a, const zVector& b, const zVector& c, const float w[3]) {
  return zVector{a.x * w[0] + b.x * w[1] + c.x * w[2], a.y * w[0] + b.y * w[1] + c.y * w[2],
                 a.z * w[0] + b.z * w[1] + c.z * w[2], a.w * w[0] + b.w * w[1] + c.w * w[2]};
}

// Gives a stage only when the material routes the channel to an in-range stage that is active and
// holds a texture with pixels. In every other case it gives null, which makes callers fall back to
// flat material colours.
const zTextureStage* TexturedStage(const zMaterial* material, int32_t channel) {
  if (!material) return nullptr;
  const int32_t index = material->ChannelStageIndex(channel);
  if (index < 0 || index >= kMaterialStageCount) return nullptr;
  const zTextureStage& stage = material->stages[index];
  if (!stage.active || !stage.texture || !stage.texture->picture.HasPixels()) return nullptr;
  return &stage;
}

}  // namespace

// A polygon is split as a fan. Its bindings start at binding_offsets[polygon], and fan triangle i
// uses first, first+i+1 and first+i+2; for example first = 10 and fan = 1 give 10, 12 and 13. It
// returns false when the polygon index or the last corner lies past its array, so callers must
// test the result before indexing.
bool zRtCorners(const zRtHit& hit, uint32_t b[3]) {
  const zGeometry* g = hit.object->geometry;
  if (hit.polygon >= g->binding_offsets.size()) return false;
  const uint32_t first = g->binding_offsets[hit.polygon];
  b[0] = first;
  b[1] = first + hit.fan + 1;
  b[2] = first + hit.fan + 2;
  return b[2] < g->bindings.size();
}

// Forwards to the free function with map_context_, which Trace fills with the view matrix and
// clock before any ray is cast.
bool zRaytracer::ShaderMapOutput(const zMaterial* material, int32_t output, const zRtHit& hit, zRtColor& value) const {
  return zRtShaderMapOutput(material, output, hit, map_context_, value);
}

// The shading half of the tracer: one per trace, read-only on the tracer.
class zRtShader {
 public:
  // Holds only references. The tracer must outlive the shader, and the context collects the ray
  // and test counts of the calling thread.
  zRtShader(const zRaytracer& tracer, zRtContext& context) : t_(tracer), c_(context) {}

  // Order matters here. Resolve sets the position and material, ShadingNormal reads the material
  // flags and sets face_normal and normal, and Shade and the texture lookups depend on all of
  // these. The incoming ior is the medium the ray travels in, so refraction at the next surface
  // uses the right ratio.
  zRtColor TraceRay(const zVector& origin, const zVector& direction, const zRtBudget& budget, float ior) {
    zRtHit hit;
    t_.Cast(origin, direction, FLT_MAX, false, false, hit);
    ++c_.rays;
    c_.tests += hit.tests;
    // A miss still counts as a ray but shows the scene's background colour.
    if (!hit.hit) return FromRender(t_.scene_->background_color);
    hit.ior = ior;
    Resolve(hit);
    ShadingNormal(hit);
    return Shade(hit, budget);
  }

 private:
  // Corner bindings of the hit triangle (per-binding attribute indices).
  bool Corners(const zRtHit& hit, uint32_t b[3]) const { return zRtCorners(hit, b); }

  // Position, material and geometric normal.
  void Resolve(zRtHit& hit) const {
    const zVector& o = hit.origin;
    const zVector& d = hit.direction;
    // The hit point is origin + direction × t, with w = 1 so that it transforms as a point.
    hit.position = zVector{o.x + d.x * hit.t, o.y + d.y * hit.t, o.z + d.z * hit.t, 1.0f};
    const zGeometry* g = hit.object->geometry;
    // The material is null when the polygon index is past the polygon list; every later stage
    // treats a null material as untextured and white.
    hit.material = hit.polygon < g->polygons.size() ? g->GetMaterial(g->polygons[hit.polygon].material) : nullptr;
  }

  // Object-space normals are mapped through the object's normal matrix and normalised. The result
  // is flipped for back hits so it faces the side the ray arrived from, and w is zeroed so it
  // transforms as a direction.
  zVector ToWorldNormal(const zRtHit& hit, const zVector& n) const {
    zVector w = zVecNormalize(zTxTransform(hit.object->normal_matrix, n), zVec(0.0f, 0.0f, 1.0f));
    if (hit.back) w = zVecScale(w, -1.0f);
    w.w = 0.0f;
    return w;
  }

  // Precedence: a shader-map normal first, then the flat face normal unless the smooth or tangent
  // flag is set, then blended vertex normals, which a normal texture may perturb.
  void ShadingNormal(zRtHit& hit) const {
    const zGeometry* g = hit.object->geometry;
    // Geometric normal: the polygon's, or the traced triangle's.
    zVector face;
    // polygon_normals is dereferenced unconditionally, so the object must always provide the
    // vector. When no stored normal exists the face normal is the cross product of two triangle
    // edges; if Corners fails, face keeps its default value.
    const std::vector<zVector>& polygon_normals = *hit.object->polygon_normals;
    if (hit.polygon < polygon_normals.size()) {
      face = polygon_normals[hit.polygon];
    } else {
      uint32_t b[3];
      if (Corners(hit, b)) {
        const std::vector<zVector>& p = hit.object->mesh->Positions();
        face = zVecCross(zVecSub(p[g->bindings[b[1]]], p[g->bindings[b[0]]]),
                         zVecSub(p[g->bindings[b[2]]], p[g->bindings[b[0]]]));
      }
    }
    hit.face_normal = ToWorldNormal(hit, face);
    const zMaterial* m = hit.material;
    const uint32_t flags = m ? m->render_flags : 0;
    zRtColor mapped;
    // Only non-fixed-function materials consult the shader map. The early return means vertex
    // normals and normal textures are ignored whenever the map supplies a normal.
    if (m && !(flags & kMaterialRenderFixedFunction) && t_.ShaderMapOutput(m, kShaderSlotNormal, hit, mapped)) {
      // The map's normal is in object space, like the geometry's.
      hit.normal = ToWorldNormal(hit, zVecNormalize(zVec(mapped.r, mapped.g, mapped.b), face));
      return;
    }
    if (!(flags & (kMaterialRenderSmooth | kMaterialRenderNormalMapTangent))) {
      hit.normal = hit.face_normal;
      return;
    }
    uint32_t b[3];
    const std::vector<zVector>& normals = *hit.object->vertex_normals;
    // Vertex normals must be stored per binding; any size mismatch falls back to flat shading.
    if (!Corners(hit, b) || normals.size() != g->bindings.size()) {
      hit.normal = hit.face_normal;
      return;
    }
    zVector n = zVecNormalize(Blend3(normals[b[0]], normals[b[1]], normals[b[2]], hit.w),
                              face);
    if (const zTextureStage* stage = TexturedStage(m, kChannelNormal)) {
      const zPictureColor t = Sample(*stage, hit);
      // Tangent-space mapping remaps each texel channel from [0,1] to [-1,1]. A texel of (0.5,
      // 0.5, 1) becomes (0, 0, 1), which leaves the interpolated normal unchanged. Tangents must
      // also be per binding for this path.
      if ((flags & kMaterialRenderNormalMapTangent) && g->tangents.size() == g->bindings.size()) {
        const zVector tg = Blend3(g->tangents[b[0]].tangent, g->tangents[b[1]].tangent, g->tangents[b[2]].tangent, hit.w);
        const zVector bt =
            Blend3(g->tangents[b[0]].bitangent, g->tangents[b[1]].bitangent, g->tangents[b[2]].bitangent, hit.w);
        const float x = 2.0f * t.r - 1.0f, y = 2.0f * t.g - 1.0f, z = 2.0f * t.b - 1.0f;
        n = zVecAdd(zVecAdd(zVecScale(tg, x), zVecScale(bt, y)), zVecScale(n, z));
      } else {
        // Without tangent data the remapped texel is used directly as an object-space normal, with
        // blue feeding y and green feeding z.
        n = zVec(2.0f * t.r - 1.0f, 2.0f * t.b - 1.0f, 2.0f * t.g - 1.0f);
      }
      n = zVecNormalize(n, face);
    }
    hit.normal = ToWorldNormal(hit, n);
  }

  // A texel of a stage at the hit.
  zPictureColor Sample(const zTextureStage& stage, const zRtHit& hit) const {
    const zGeometry* g = hit.object->geometry;
    float u = 0.0f, v = 0.0f;
    // The view-space normal is mapped from [-1,1] to [0,1]; for example n.x = -1 gives u = 0 and
    // n.x = 1 gives u = 1.
    if (stage.uv_source == kUVSourceLSNormal) {
      const zVector n = zTxTransformDirection(t_.view_, hit.normal);
      u = (n.x + 1.0f) * 0.5f;
      v = (n.y + 1.0f) * 0.5f;
    } else if (stage.uv_source == kUVSourceFrontMap) {
      // The world position is projected, divided by clip w into normalised coordinates, and then
      // moved to [0,1] with y flipped so the top is 0. A zero w gives the centre, 0.5.
      const zVector p = zTxTransformPoint(t_.view_projection_, hit.position);
      // Clip-space w sits in the fourth row.
      const float* s = t_.view_projection_.s;
      const float w = s[12] * hit.position.x + s[13] * hit.position.y + s[14] * hit.position.z + s[15];
      const float x = w != 0.0f ? (p.x / w + 1.0f) * 0.5f : 0.5f;
      const float y = w != 0.0f ? (1.0f - p.y / w) * 0.5f : 0.5f;
      // u is scaled about the centre by height / width. For a 200 × 100 image, x = 1 gives u = 0.5
      // × 0.5 + 0.5 = 0.75.
      u = (t_.image_height_ / t_.image_width_) * (x - 0.5f) + 0.5f;
      v = y;
    } else {
      uint32_t b[3];
      // An out-of-range uv_index falls back to set 0. The uv array must be per binding, or u and v
      // stay 0.
      const int set = stage.uv_index < kGeometryUVSetCount ? stage.uv_index : 0;
      if (Corners(hit, b) && g->uvs[set].size() == g->bindings.size()) {
        const zVector2& a0 = g->uvs[set][b[0]];
        const zVector2& a1 = g->uvs[set][b[1]];
        const zVector2& a2 = g->uvs[set][b[2]];
        u = a0.x * hit.w[0] + a1.x * hit.w[1] + a2.x * hit.w[2];
        v = a0.y * hit.w[0] + a1.y * hit.w[1] + a2.y * hit.w[2];
      }
    }
    // The stage's uv matrix is applied before wrapping. The finite checks come after wrapping
    // because an unwrapped axis can still carry NaN or infinity.
    const zVector uv = zTxTransformPoint(stage.uv_matrix, zVector{u, v, 0.0f, 1.0f});
    u = uv.x;
    v = uv.y;
    if (stage.wrap_u) u = Wrap(u);
    if (stage.wrap_v) v = Wrap(v);
    if (!std::isfinite(u)) u = 0.0f;
    if (!std::isfinite(v)) v = 0.0f;
    // The picture look-up clamps to its edges.
    return GetPicturePixel(&stage.texture->picture, u, v);
  }

  // A texel wins over the material colour. The material supplies flat colours only for diffuse,
  // specular and self-illumination; any other channel, or no material, gives white so that
  // multiplying by it changes nothing.
  zRtColor Channel(const zRtHit& hit, int32_t channel) const {
    const zMaterial* m = hit.material;
    if (const zTextureStage* stage = TexturedStage(m, channel)) {
      const zPictureColor c = Sample(*stage, hit);
      return {c.r, c.g, c.b, c.a};
    }
    if (m) {
      if (channel == kChannelDiffuse) return FromMaterial(m->diffuse);
      if (channel == kChannelSpecular) return FromMaterial(m->specular);
      if (channel == kChannelSelfIllum) return FromMaterial(m->self_illum);
    }
    return {1.0f, 1.0f, 1.0f, 1.0f};
  }

  // Material opacity x the Opacity channel (alpha, or the mean brightness of
  // a video texture).
  float FixedOpacity(const zRtHit& hit) const {
    const zMaterial* m = hit.material;
    if (!m) return 1.0f;
    float o = 1.0f;
    if (const zTextureStage* stage = TexturedStage(m, kChannelOpacity)) {
      const zPictureColor c = Sample(*stage, hit);
      // For a video stream the mean of red, green and blue is used instead of alpha; for example
      // (0.3, 0.6, 0.9) gives 0.6.
      o = stage->texture->stream ? (c.r + c.g + c.b) / 3.0f : c.a;
    }
    return m->opacity * o;
  }

  // A shader-map opacity is read from the red channel. Whichever path produces the value, the
  // object's alpha then scales it.
  float Opacity(const zRtHit& hit) const {
    float o;
    zRtColor value;
    const zMaterial* m = hit.material;
    if (m && !(m->render_flags & kMaterialRenderFixedFunction) && t_.ShaderMapOutput(m, kShaderSlotOpacity, hit, value)) {
      o = value.r;
    } else {
      o = FixedOpacity(hit);
    }
    return o * hit.object->alpha;
  }

  // Returns 1 when nothing blocks the light, 0 when it is fully blocked, and a fraction in
  // between. With transparent shadows off, a single cast decides. Otherwise the ray steps through
  // up to depth surfaces, multiplying in 1 - opacity; for example opacities 0.5 and 0.25 give 0.5
  // × 0.75 = 0.375. Once depth runs out, the factor so far is returned even if more occluders lie
  // ahead.
  float ShadowFactor(zVector origin, const zVector& direction, float distance, int32_t depth) {
    const zRaytracerSettings& s = t_.settings_;
    zRtHit hit;
    if (!s.transparent_shadows_on) {
      ++c_.rays;
      const bool blocked = t_.Cast(origin, direction, distance, true, true, hit) && hit.t > 0.0f;
      c_.tests += hit.tests;
      return blocked ? 0.0f : 1.0f;
    }
    float factor = 1.0f;
    while (depth > 0 && distance > 0.0f) {
      ++c_.rays;
      const bool found = t_.Cast(origin, direction, distance, false, true, hit);
      c_.tests += hit.tests;
      if (!found || !(hit.t > 0.0f)) break;
      // Resolve is needed so that FixedOpacity can read the occluder's material. Only the fixed
      // opacity is used here, without the shader map or the object's alpha.
      Resolve(hit);
      const float o = FixedOpacity(hit);
      if (o >= 1.0f) return 0.0f;
      // A negative opacity is clamped to 0, so the factor can never grow.
      factor *= 1.0f - (o < 0.0f ? 0.0f : o);
      // The origin moves past the hit by offset_ and the remaining distance shrinks by the same
      // step, so the search still ends at the light.
      const float step = hit.t + t_.offset_;
      origin = zVector{origin.x + direction.x * step, origin.y + direction.y * step, origin.z + direction.z * step, 1.0f};
      distance -= step;
      --depth;
    }
    return factor;
  }

  // Diffuse and specular energy of a light at a point; false when unlit.
  static bool SampleEnergy(const zLight& light, const zMatrix4& world, const zVector& point, const zVector& normal,
                           const zVector& view, float glossiness, float& diffuse, float& specular) {
    // The light's axis is the third column of its world matrix. A parallel light shines along
    // -axis, and point and spot lights sit at the translation column (s[3], s[7], s[11]).
    const zVector axis = zVec(world.s[2], world.s[6], world.s[10]);
    zVector l;
    float f = 1.0f;
    if (light.type == kLightParallel) {
      l = zVecScale(axis, -1.0f);
      const float len = zVecLength(l);
      if (!(len > 0.0f)) return false;
      l = zVecScale(l, 1.0f / len);
    } else {
      l = zVecSub(zVec(world.s[3], world.s[7], world.s[11]), point);
      const float d = zVecLength(l);
      if (!(d > 0.0f)) return false;  // the light sits on the point: no direction
      l = zVecScale(l, 1.0f / d);
      if (light.range != 0.0f) {
        // The range falloff is linear: d = 2 and range = 8 give f = 0.75. A range of 0 means no
        // falloff.
        f = 1.0f - d / light.range;
        if (f <= 0.0f) return false;
      }
      if (light.type == kLightSpot) {
        const float axis_len = zVecLength(axis);
        if (axis_len > 0.0f) {
          // theta is the angle between the light's axis and the direction from the light to the
          // point. Inside cone_angle the light is full; inside the edge it fades linearly. With
          // cone 0.3, edge 0.2 and theta 0.4, f is multiplied by 0.5. With an edge of 0, any theta
          // past the cone has already returned.
          float c = -zVecDot(l, axis) / axis_len;
          c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
          const float theta = std::acos(c);
          if (theta > light.cone_angle + light.edge_angle) return false;
          if (theta > light.cone_angle && light.edge_angle > 0.0f)
            f *= 1.0f - (theta - light.cone_angle) / light.edge_angle;
        }
      }
    }
    const float nl = zVecDot(normal, l);
    // Back-facing points are unlit, but nl = 0 returns true with zero diffuse energy.
    if (nl < 0.0f) return false;
    diffuse = light.diffuse_intensity * nl * f;
    // The view direction is reflected about the normal, and a Phong lobe with exponent glossiness
    // × 96 is applied; glossiness 0.5 gives exponent 48.
    const zVector r = zVecSub(view, zVecScale(normal, 2.0f * zVecDot(view, normal)));
    float s = zVecDot(r, l);
    s = s > 0.0f ? std::pow(s, glossiness * 96.0f) : 0.0f;
    specular = light.specular_intensity * s * f;
    return true;
  }

  // The result is (emission + (gi + direct + ambient) × diffuse + specular × specular light) ×
  // opacity, plus the transmitted and reflected rays. When opacity is 0 or less, lighting is
  // skipped and only transmission can contribute.
  zRtColor Shade(const zRtHit& hit, const zRtBudget& budget) {
    const zRaytracerSettings& s = t_.settings_;
    const zMaterial* m = hit.material;
    const bool fixed = !m || (m->render_flags & kMaterialRenderFixedFunction);
    const float c = Opacity(hit);
    zRtColor color = Black();
    const zVector& d = hit.direction;
    if (c > 0.0f) {
      zRtColor value;
      // Without a material, glossiness defaults to 0.4.
      float glossiness = m ? m->glossiness : 0.4f;
      if (!fixed && t_.ShaderMapOutput(m, kShaderSlotGlossiness, hit, value)) glossiness = value.r;
      const float off = t_.offset_;
      // p is lifted along the normal by offset_ and serves as the origin of shadow and GI rays.
      // Light energy itself is still measured at the unlifted position.
      const zVector p = zVecAdd(hit.position, zVecScale(hit.normal, off));
      zRtColor dl = Black(), sl = Black();
      // The loop is bounded by both vectors, because Trace refills light_worlds_ each run.
      for (size_t li = 0; li < t_.lights_.size() && li < t_.light_worlds_.size(); ++li) {
        const zLight& light = *t_.lights_[li]->Light();
        const zMatrix4& world = t_.light_worlds_[li];
        float factor = 1.0f;
        if (light.shadow_mode != kLightShadowNone && s.shadows_on) {
          zVector to_light;
          if (light.type == kLightParallel) {
            // For a parallel light the shadow ray runs against the axis for clip_distance, so
            // occluders farther away than that are ignored.
            to_light = zVecScale(zVec(world.s[2], world.s[6], world.s[10]), -light.clip_distance);
          } else {
            to_light = zVecSub(zVec(world.s[3], world.s[7], world.s[11]), p);
          }
          // Shadows are tested only when the light lies on the normal's side; otherwise factor
          // stays 1 and SampleEnergy's facing test decides. A fully shadowed light skips its
          // energy through continue.
          if (zVecDot(hit.normal, to_light) > 0.0f) {
            const float length = zVecLength(to_light);
            if (length > 0.0f) {
              factor = ShadowFactor(p, zVecScale(to_light, 1.0f / length), length, s.shadow_depth);
              if (factor == 0.0f) continue;
            }
          }
        }
        float de = 0.0f, se = 0.0f;
        if (SampleEnergy(light, world, hit.position, hit.normal, d, glossiness, de, se)) {
          dl = Add(dl, Scale(FromRender(light.diffuse_color), de * factor));
          sl = Add(sl, Scale(FromRender(light.specular_color), se * factor));
        }
      }
      zRtColor ambient = Black(), gi = Black();
      // One precomputed sample set is chosen at random and turned into the hemisphere about the
      // normal. Child rays get one less GI level and no reflection or transparency budget. The
      // cost multiplies per level: 16 samples at depth 2 give 16 + 16 × 16 = 272 rays per camera
      // hit.
      if (s.gi_on && budget.gi_depth > 0) {
        const std::vector<zVector>& set = t_.samples_[c_.random.Integer(kRtSampleSetCount)];
        const zMatrix3 turn = zTxLookAt(hit.normal);
        const zRtBudget child{budget.gi_depth - 1, 0, 0};
        for (const zVector& sample : set) {
          const zVector dir = zTxTransform(turn, sample);
          gi = Add(gi, TraceRay(p, zVector{dir.x, dir.y, dir.z, 0.0f}, child, hit.ior));
        }
        if (!set.empty()) gi = Scale(gi, 1.0f / static_cast<float>(set.size()));
      }
      // Ambient light is added when GI is off, or when the settings ask for ambient alongside GI.
      if (!s.gi_on || s.ambient_with_gi) ambient = FromRender(t_.scene_->AmbientLight());
      // A value the shader map gives is final; the fixed-function channels
      // are modulated by the light map or vertex colours and the reflection
      // map as the material's stages say.
      zRtColor diffuse, specular, emission;
      // A colour from the shader map is final; only the fixed-function values are modulated below.
      const bool map_diffuse = !fixed && t_.ShaderMapOutput(m, kShaderSlotDiffuse, hit, diffuse);
      const bool map_specular = !fixed && t_.ShaderMapOutput(m, kShaderSlotSpecular, hit, specular);
      if (!map_diffuse) diffuse = Channel(hit, kChannelDiffuse);
      if (!map_specular) specular = Channel(hit, kChannelSpecular);
      if (fixed || !t_.ShaderMapOutput(m, kShaderSlotConstant, hit, emission)) emission = Channel(hit, kChannelSelfIllum);
      zRtColor modulate{1.0f, 1.0f, 1.0f, 1.0f};
      // A light-map texture takes precedence over vertex colours. Vertex colours must be per
      // binding, and only their xyz is used, with alpha 1.
      if (TexturedStage(m, kChannelLight)) {
        modulate = Channel(hit, kChannelLight);
      } else if (m && (m->render_flags & kMaterialRenderVertexColor)) {
        const zGeometry* g = hit.object->geometry;
        uint32_t b[3];
        if (Corners(hit, b) && g->colors.size() == g->bindings.size()) {
          const zVector vc = Blend3(g->colors[b[0]], g->colors[b[1]], g->colors[b[2]], hit.w);
          modulate = zRtColor{vc.x, vc.y, vc.z, 1.0f};
        }
      }
      if (!map_diffuse) diffuse = Mul(diffuse, modulate);
      if (!map_specular) specular = Mul(specular, modulate);
      // The reflection map affects only a diffuse value that did not come from the map. It
      // multiplies or adds according to the stage's operator.
      if (const zTextureStage* stage = !map_diffuse ? TexturedStage(m, kChannelReflection) : nullptr) {
        const zRtColor r = Channel(hit, kChannelReflection);
        diffuse = stage->op == kStageOperatorMultiply ? Mul(diffuse, r) : Add(diffuse, r);
      }
      color = Scale(Add(Add(emission, Mul(Add(Add(gi, dl), ambient), diffuse)), Mul(specular, sl)), c);
    }
    const float off = t_.offset_;
    // A ray continues through the surface when the material is partly transparent or additive and
    // budget remains. An additive material adds the full colour behind it; otherwise that colour
    // is weighted by 1 - c. The origin is pushed forward along the ray past the surface.
    if (m && (c < 1.0f || (m->render_flags & kMaterialRenderAdd)) && budget.transparency > 0) {
      zRtBudget child = budget;
      --child.transparency;
      const zVector origin = zVecAdd(hit.position, zVecScale(d, off));
      zVector dir = d;
      float ior = hit.ior;
      if (m->ior != 1.0f && m->ior > 0.0f && s.refraction_on) {
        // The direction becomes d × k + n × (k - 1), with k the ratio of the incoming to the
        // material ior; for example air into 1.5 gives k ≈ 0.667. The material's ior then becomes
        // the medium for the child ray.
        const float k = hit.ior / m->ior;
        dir = zVecNormalize(zVecAdd(zVecScale(d, k), zVecScale(hit.normal, k - 1.0f)), d);
        ior = m->ior;
      }
      dir.w = 0.0f;
      const zRtColor behind = TraceRay(origin, dir, child, ior);
      color = Add(color, (m->render_flags & kMaterialRenderAdd) ? behind : Scale(behind, 1.0f - c));
    }
    if (s.reflections_on && c > 0.0f && m && m->reflection > 0.0f && budget.reflection > 0) {
      zRtBudget child = budget;
      --child.reflection;
      // Mirror direction r = d - 2(d·n)n. The reflected colour is weighted by the material's
      // reflection times its opacity.
      zVector dir = zVecSub(d, zVecScale(hit.normal, 2.0f * zVecDot(d, hit.normal)));
      dir = zVecNormalize(dir, hit.normal);
      dir.w = 0.0f;
      // Leave on the side the ray came from.
      const zVector origin = zVecAdd(hit.position, zVecScale(hit.face_normal, off));
      const zRtColor r = TraceRay(origin, dir, child, hit.ior);
      color = Add(color, Scale(r, m->reflection * c));
    }
    return color;
  }

  // Reads the tracer's shared state; per-thread counters and the random generator live in the
  // context.
  const zRaytracer& t_;
  zRtContext& c_;
};

// A fresh shader per call costs only two references. The caller's context keeps ray counts and
// random state separate for each worker thread.
zRtColor zRaytracer::TraceRay(const zVector& origin, const zVector& direction, const zRtBudget& budget, float ior,
                              zRtContext& context) const {
  zRtShader shader(*this, context);
  return shader.TraceRay(origin, direction, budget, ior);
}
