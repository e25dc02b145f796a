// zGeometry: derived data. Binding offsets, vertex-to-polygon adjacency,
// polygon and vertex normals, tangent frames and the vertex-sharing flags.
// Every computation first checks that its inputs exist and agree (a geometry
// whose data was released after upload has nothing to work on).
#include <cmath>

#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "framework/data_structure/zlog.h"
#include "framework/math/zvectorops.h"

namespace {

// w is forced to 1 whatever the normalisation leaves in it.
zVector Unit(const zVector& v) {
  zVector n = zVecNormalize(v);
  n.w = 1.0f;
  return n;
}

// Degenerate polygons and untouched corners keep this zero vector.
const zVector kZero{0.0f, 0.0f, 0.0f, 1.0f};

// Squared distance of two values, in 32-bit reals.
float Distance2(float ax, float ay, float az, float bx, float by, float bz) {
  // Using the squared distance avoids a square root; callers compare it with 1e-5.
  const float dx = ax - bx, dy = ay - by, dz = az - bz;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// Only logs a mismatch; nothing is changed.
void zGeometry::RecountBindings() {
  size_t sum = 0;
  for (const zPolygon& p : polygons) sum += p.corner_count;
  if (sum != bindings.size())
    ZLOG_ERROR("zGeometry::RecountBindings") << "Geometry '" << name << "' lists " << static_cast<int64_t>(bindings.size())
                                             << " bindings for " << static_cast<int64_t>(sum) << " corners.\n";
}

// Offsets are running sums of the corner counts. For example, counts 3, 4 and 3 give offsets 0, 3
// and 7.
bool zGeometry::ComputeBindingOffsets() {
  if (binding_offsets.size() == polygons.size() && !polygons.empty()) return true;
  if (!MeshConsistent()) return false;
  binding_offsets.resize(polygons.size());
  uint32_t at = 0;
  for (size_t i = 0; i < polygons.size(); ++i) {
    binding_offsets[i] = at;
    at += polygons[i].corner_count;
  }
  return true;
}

// A counting sort: corners are counted per vertex, prefix sums give the starts, then each polygon
// is written into its vertex's range. For example, counts 2, 1 and 3 give starts 0, 2 and 3 and a
// total of 6. A polygon using a vertex twice is listed twice there.
bool zGeometry::ComputeAdjacency() {
  if (!adjacency_start.empty() && adjacency_start.size() == vertices.size()) return true;
  if (!MeshConsistent()) return false;
  const size_t nv = vertices.size();
  adjacency_count.assign(nv, 0);
  adjacency_start.assign(nv, 0);
  for (uint32_t b : bindings) ++adjacency_count[b];
  uint32_t total = 0;
  for (size_t v = 0; v < nv; ++v) {
    adjacency_start[v] = total;
    total += adjacency_count[v];
  }
  adjacency.assign(total, 0);
  // fill is the per-vertex write cursor within that vertex's range.
  std::vector<uint32_t> fill(nv, 0);
  size_t at = 0;
  for (uint32_t p = 0; p < polygons.size(); ++p)
    for (uint16_t c = 0; c < polygons[p].corner_count; ++c) {
      const uint32_t v = bindings[at++];
      adjacency[adjacency_start[v] + fill[v]++] = p;
    }
  return true;
}

// Only the first three corners are used, so a non-planar polygon takes the plane of its first
// corners. The corner order sets the normal's direction, and polygons under 3 corners keep kZero.
void zGeometry::ComputePolygonNormals() {
  if (polygon_normals.size() == polygons.size() && !polygons.empty()) return;
  if (!MeshConsistent()) return;
  zLog << "Compute polygon normal for " << name << ".\n";
  polygon_normals.assign(polygons.size(), kZero);
  size_t at = 0;
  for (size_t i = 0; i < polygons.size(); ++i) {
    const zPolygon& p = polygons[i];
    if (p.corner_count >= 3) {
      const zVector& p0 = vertices[bindings[at]];
      const zVector& p1 = vertices[bindings[at + 1]];
      const zVector& p2 = vertices[bindings[at + 2]];
      polygon_normals[i] = Unit(zVecCross(zVecSub(p1, p0), zVecSub(p2, p0)));
    }
    at += p.corner_count;
  }
}

void zGeometry::ComputeVertexNormals(bool force) {
  if (!force && vertex_normals.size() == bindings.size() && !bindings.empty()) return;
  if (bindings.empty() && !polygons.empty())
    ZLOG_ERROR("zGeometry::ComputeVertexNormal")
        << "The total binding count is wrong. Check that the importer did properly update this flag.\n";
  if (!MeshConsistent()) return;
  ComputePolygonNormals();
  ComputePolygonTangents();
  ComputeAdjacency();
  zLog << "Compute vertex normal for " << name << ".\n";
  vertex_normals.assign(bindings.size(), kZero);
  size_t at = 0;
  for (size_t i = 0; i < polygons.size(); ++i) {
    const zPolygon& p = polygons[i];
    // Corners of a polygon whose material index is out of range or null keep the zero normal.
    zMaterial* m = p.material < materials.size() ? materials[p.material] : nullptr;
    if (!m) {
      at += p.corner_count;
      continue;
    }
    // The threshold is a cosine clamped to [-1, 1]. Because dot > 1 can never hold, 1 is mapped to
    // -1, which smooths over every adjacent polygon. For example, 0.5 averages only neighbours
    // within 60 degrees. The clamped value is written back to the material.
    float t = m->max_smoothing_angle;
    if (!(t >= -1.0f)) t = -1.0f;  // also catches NaN
    if (t > 1.0f) t = 1.0f;
    if (t == 1.0f) t = -1.0f;
    m->max_smoothing_angle = t;
    const zVector& n = polygon_normals[i];
    for (uint16_t c = 0; c < p.corner_count; ++c, ++at) {
      const uint32_t v = bindings[at];
      zVector sum;
      // The polygon's own normal passes whenever t < 1, since its dot with itself is 1.
      for (uint32_t k = 0; k < adjacency_count[v]; ++k) {
        const zVector& other = polygon_normals[adjacency[adjacency_start[v] + k]];
        if (zVecDot(other, n) > t) sum = zVecAdd(sum, other);
      }
      vertex_normals[at] = Unit(sum);
    }
  }
}

// A polygon gets a frame only if it has at least 3 corners, a material whose normal channel has a
// texture, and a complete UV set for that stage. All others keep the default frame.
void zGeometry::ComputePolygonTangents() {
  if (polygon_tangents.size() == polygons.size() && !polygons.empty()) return;
  if (!MeshConsistent()) return;
  ComputePolygonNormals();
  polygon_tangents.assign(polygons.size(), zTangentFrame());
  bool missing_uv = false;
  size_t at = 0;
  for (size_t i = 0; i < polygons.size(); ++i) {
    const zPolygon& p = polygons[i];
    const size_t first = at;
    at += p.corner_count;
    if (p.corner_count <= 2 || p.material >= materials.size() || !materials[p.material]) continue;
    const zTextureStage* stage = materials[p.material]->ChannelStage(kChannelNormal);
    if (!stage || !stage->texture) continue;
    const int32_t set = stage->uv_index;
    // A missing or short UV set is noted and logged once after the loop.
    if (set >= uv_set_count || uvs[set].size() != bindings.size()) {
      missing_uv = true;
      continue;
    }
    const zVector& p0 = vertices[bindings[first]];
    const zVector& p1 = vertices[bindings[first + 1]];
    const zVector& p2 = vertices[bindings[first + 2]];
    const zVector2& t0 = uvs[set][first];
    const zVector2& t1 = uvs[set][first + 1];
    const zVector2& t2 = uvs[set][first + 2];
    // The tangent and bitangent come from the two edges leaving corner 1, weighted by the V and U
    // differences of the other two corners. Their common sign is settled by the check below.
    const zVector a = zVecSub(p0, p1), b = zVecSub(p2, p1);
    zVector tangent = zVecScale(Unit(zVecSub(zVecScale(a, t2.y - t1.y), zVecScale(b, t0.y - t1.y))), -1.0f);
    zVector bitangent = Unit(zVecSub(zVecScale(a, t2.x - t1.x), zVecScale(b, t0.x - t1.x)));
    // Both are flipped together so that tangent × bitangent points along the polygon normal.
    if (zVecDot(polygon_normals[i], zVecCross(tangent, bitangent)) < 0.0f) {
      tangent = zVecScale(tangent, -1.0f);
      bitangent = zVecScale(bitangent, -1.0f);
    }
    tangent.w = bitangent.w = 1.0f;
    polygon_tangents[i] = zTangentFrame{tangent, bitangent};
  }
  if (missing_uv)
    ZLOG_WARNING("zGeometry::ComputePolygonTangent") << "Missing UV sets to compute tangent frame in '" << name
                                                     << "'.\n";
}

void zGeometry::ComputeVertexTangents(bool force) {
  if (!force && tangents.size() == bindings.size() && !bindings.empty()) return;
  zLog << "Compute vertex tangent for " << name << ".\n";
  if (bindings.empty() && !polygons.empty())
    ZLOG_ERROR("zGeometry::ComputeVertexTangent")
        << "ComputeVertexTangent() pol_binding_count member wasn't set! Check that the importer updates this flag.\n";
  if (!MeshConsistent()) return;
  ComputePolygonTangents();
  ComputeAdjacency();
  // The frames are built around the corner normals.
  ComputeVertexNormals(false);
  // Guards the per-corner indexing below in case the normals could not be built.
  if (vertex_normals.size() != bindings.size()) return;
  tangents.assign(bindings.size(), zTangentFrame());
  size_t at = 0;
  for (size_t i = 0; i < polygons.size(); ++i) {
    const zVector& own = polygon_tangents[i].tangent;
    for (uint16_t c = 0; c < polygons[i].corner_count; ++c, ++at) {
      const uint32_t v = bindings[at];
      const zVector& n = vertex_normals[at];
      zVector sum;
      for (uint32_t k = 0; k < adjacency_count[v]; ++k) {
        const zVector& t = polygon_tangents[adjacency[adjacency_start[v] + k]].tangent;
        // A neighbour's tangent that points against this polygon's own tangent is subtracted, so
        // mirrored UVs do not cancel the sum.
        sum = zVecDot(t, own) < 0.0f ? zVecSub(sum, t) : zVecAdd(sum, t);
      }
      // The normal's component is removed from the sum before normalising, which gives a tangent
      // perpendicular to the corner normal. The bitangent n × t completes the frame.
      zVector t = Unit(zVecSub(sum, zVecScale(n, zVecDot(n, sum))));
      zVector b = zVecCross(n, t);
      b.w = 1.0f;
      tangents[at] = zTangentFrame{t, b};
    }
  }
}

// Each vertex starts as sharable. It is cleared when two distinct polygons meeting at it differ in
// material, or, for the filtered material, differ at their corners in normal, colour or any
// complete UV set by more than 1e-5 squared.
void zGeometry::ComputeVertexSharing(int32_t material) {
  if (!MeshConsistent() || !ComputeBindingOffsets() || !ComputeAdjacency()) return;
  const size_t nv = vertices.size();
  sharing.assign(nv, 1);
  const size_t nb = bindings.size();
  const bool has_normals = vertex_normals.size() == nb;
  const bool has_colors = colors.size() == nb;
  // The binding of polygon p at vertex v (its first corner there).
  auto corner = [&](uint32_t p, uint32_t v) -> size_t {
    const uint32_t first = binding_offsets[p];
    for (uint16_t c = 0; c < polygons[p].corner_count; ++c)
      if (bindings[first + c] == v) return first + c;
    return first;
  };
  for (uint32_t v = 0; v < nv; ++v) {
    const uint32_t start = adjacency_start[v], count = adjacency_count[v];
    for (uint32_t a = 0; a < count && sharing[v]; ++a) {
      const uint32_t pa = adjacency[start + a];
      for (uint32_t b = a + 1; b < count && sharing[v]; ++b) {
        const uint32_t pb = adjacency[start + b];
        // The same polygon appears twice when it uses the vertex at two corners.
        if (pa == pb) continue;
        const uint16_t ma = polygons[pa].material, mb = polygons[pb].material;
        // A material mismatch clears the flag whatever the filter is.
        if (ma != mb) {
          sharing[v] = 0;
          break;
        }
        // Pairs in another material are not compared attribute by attribute.
        if (material >= 0 && ma != material) continue;
        const size_t ca = corner(pa, v), cb = corner(pb, v);
        bool differ = false;
        if (has_normals) {
          const zVector &x = vertex_normals[ca], &y = vertex_normals[cb];
          differ = Distance2(x.x, x.y, x.z, y.x, y.y, y.z) > 1e-5f;
        }
        if (!differ && has_colors) {
          const zVector &x = colors[ca], &y = colors[cb];
          differ = Distance2(x.x, x.y, x.z, y.x, y.y, y.z) > 1e-5f;
        }
        for (int32_t s = 0; s < uv_set_count && !differ; ++s) {
          // UV sets of the wrong size are skipped rather than indexed.
          if (uvs[s].size() != nb) continue;
          const zVector2 &x = uvs[s][ca], &y = uvs[s][cb];
          differ = Distance2(x.x, x.y, 0.0f, y.x, y.y, 0.0f) > 1e-5f;
        }
        if (differ) sharing[v] = 0;
      }
    }
  }
}
