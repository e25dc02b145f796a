// zGeometry: the subdivision of a large static mesh into a binary tree of
// axis-aligned boxes (called the octree in the log), whose leaves are
// geometries of their own that the renderer draws when their box is visible.
#include <new>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "framework/data_structure/zlog.h"
#include "framework/math/zvectorops.h"

namespace {

// Recursion limit for Step: each level passes budget - 1, and a node reached with budget 0 becomes
// a leaf whatever its size. The logged depth is kDepthBudget - budget, so the root logs depth 0.
constexpr int32_t kDepthBudget = 48;

// Recursive builder over polygon index lists of one geometry. threshold is the largest polygon
// count a node may hold without being split, and leaves and leaf_polygons are totals for the
// summary log.
struct TreeBuilder {
  zGeometry& g;
  int32_t threshold;
  int32_t leaves = 0;
  int64_t leaf_polygons = 0;

  // The first corner seeds both lo and hi, and later corners widen them; with an empty list lo and
  // hi keep their incoming x, y and z.
  void Bounds(const std::vector<uint32_t>& polys, zVector& lo, zVector& hi) const {
    bool first = true;
    for (uint32_t p : polys) {
      const uint32_t at = g.binding_offsets[p];
      for (uint16_t c = 0; c < g.polygons[p].corner_count; ++c) {
        const zVector& v = g.vertices[g.bindings[at + c]];
        lo = first ? v : zVecMin(lo, v);
        hi = first ? v : zVecMax(hi, v);
        first = false;
      }
    }
    lo.w = hi.w = 1.0f;
  }

  // True when any corner lies strictly below split, so a polygon straddling the split counts as
  // below and goes to the left child; only polygons wholly at or above it go right.
  bool Below(uint32_t p, int32_t axis, float split) const {
    const uint32_t at = g.binding_offsets[p];
    for (uint16_t c = 0; c < g.polygons[p].corner_count; ++c) {
      const zVector& v = g.vertices[g.bindings[at + c]];
      const float x = axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
      if (x < split) return true;
    }
    return false;
  }

  int32_t CountBelow(const std::vector<uint32_t>& polys, int32_t axis, float split) const {
    int32_t n = 0;
    for (uint32_t p : polys) n += Below(p, axis, split) ? 1 : 0;
    return n;
  }

  // Builds a standalone geometry from the listed polygons, or null when allocation fails. The name
  // suffix is the leaf count before this leaf, so the first leaf is "#0". A per-binding array is
  // copied only when the source holds one entry per binding.
  zGeometry* Leaf(const std::vector<uint32_t>& polys) {
    zGeometry* leaf = new (std::nothrow) zGeometry(g.engine);
    if (!leaf) return nullptr;
    leaf->name = zString::Format("%s#%d", g.name.CStr(), leaves);
    leaf->materials = g.materials;
    leaf->flags |= kGeometryBorrowedMaterials;
    leaf->render_word = g.render_word;
    const size_t nb = g.bindings.size();
    const bool normals = g.vertex_normals.size() == nb, tangents = g.tangents.size() == nb,
               colors = g.colors.size() == nb;
    leaf->uv_set_count = g.uv_set_count;
    // Maps a source vertex to its leaf vertex, -1 until seen: vertices are renumbered in first-use
    // order, so corners naming vertices 7, 3, 7 become 0, 1, 0.
    std::vector<int32_t> remap(g.vertices.size(), -1);
    for (uint32_t p : polys) {
      const zPolygon& poly = g.polygons[p];
      leaf->polygons.push_back(poly);
      if (g.polygon_normals.size() == g.polygons.size()) leaf->polygon_normals.push_back(g.polygon_normals[p]);
      const uint32_t at = g.binding_offsets[p];
      for (uint16_t c = 0; c < poly.corner_count; ++c) {
        const uint32_t b = at + c;
        const uint32_t v = g.bindings[b];
        if (remap[v] < 0) {
          remap[v] = leaf->VertexCount();
          leaf->vertices.push_back(g.vertices[v]);
        }
        leaf->bindings.push_back(static_cast<uint32_t>(remap[v]));
        if (normals) leaf->vertex_normals.push_back(g.vertex_normals[b]);
        if (tangents) leaf->tangents.push_back(g.tangents[b]);
        if (colors) leaf->colors.push_back(g.colors[b]);
        for (int32_t s = 0; s < g.uv_set_count; ++s)
          if (g.uvs[s].size() == nb) leaf->uvs[s].push_back(g.uvs[s][b]);
      }
    }
    // A set whose source array was not per-binding gets zero UVs, so every set ends as long as the
    // leaf's bindings.
    for (int32_t s = 0; s < g.uv_set_count; ++s)
      if (leaf->uvs[s].size() != leaf->bindings.size()) leaf->uvs[s].assign(leaf->bindings.size(), zVector2());
    return leaf;
  }

  void Step(zGeometryNode* node, const std::vector<uint32_t>& polys, int32_t budget) {
    Bounds(polys, node->min, node->max);
    const int32_t n = static_cast<int32_t>(polys.size());
    // A node becomes a leaf when the budget is spent or when it holds no more than threshold
    // polygons.
    if (budget <= 0 || threshold >= n) {
      zLog << "Octree node depth " << (kDepthBudget - budget) << ", containing " << n << " polygon(s).\n";
      node->leaf = Leaf(polys);
      ++leaves;
      leaf_polygons += n;
      return;
    }
    const zVector e = zVecSub(node->max, node->min);
    // The largest extent; on a tie x before y before z (a flat square
    // must not be split along its zero thickness).
    int32_t axis = 2;
    if (e.x >= e.y && e.x >= e.z)
      axis = 0;
    else if (e.y >= e.z)
      axis = 1;
    float lo = axis == 0 ? node->min.x : (axis == 1 ? node->min.y : node->min.z);
    float hi = axis == 0 ? node->max.x : (axis == 1 ? node->max.y : node->max.z);
    float split = (lo + hi) * 0.5f;
    const int32_t half = n / 2;
    // Bisects the split position for at most 64 rounds, aiming to put half the polygons below it,
    // within one. Example: 10 polygons give half 5; with 8 below, hi moves to split and the next
    // split lies lower. Narrowing stops once the interval is 0.001 wide or less, or is not a
    // number.
    for (int32_t guard = 0; guard < 64; ++guard) {
      const int32_t below = CountBelow(polys, axis, split);
      if (below - half <= 1 && half - below <= 1) break;
      if (!(hi - lo > 0.001f)) break;
      if (below > half)
        hi = split;
      else
        lo = split;
      split = (lo + hi) * 0.5f;
    }
    node->split_axis = axis;
    node->split_position = split;
    std::vector<uint32_t> left, right;
    for (uint32_t p : polys) (Below(p, axis, split) ? left : right).push_back(p);
    if (left.empty() || right.empty()) {
      // No split separates these polygons: deeper nodes would repeat this one.
      zLog << "Octree node depth " << (kDepthBudget - budget) << ", containing " << n << " polygon(s).\n";
      node->leaf = Leaf(polys);
      ++leaves;
      leaf_polygons += n;
      return;
    }
    if (!left.empty()) {
      node->left = new (std::nothrow) zGeometryNode(g.engine);
      if (node->left) {
        node->left->parent = node;
        Step(node->left, left, budget - 1);
      }
    }
    if (!right.empty()) {
      node->right = new (std::nothrow) zGeometryNode(g.engine);
      if (node->right) {
        node->right->parent = node;
        Step(node->right, right, budget - 1);
      }
    }
  }
};

}  // namespace

void zGeometry::DeleteSubdivision() {
  delete tree;
  tree = nullptr;
}

bool zGeometry::BuildSubdivision(int32_t minimum_leaf_size) {
  if (!MeshConsistent() || !ComputeBindingOffsets()) {
    ZLOG_ERROR("zGeometry::BuildSubdivision") << "Geometry '" << name
                                              << "' has no mesh to subdivide (build the tree before an upload that "
                                                 "discards it).\n";
    return false;
  }
  ComputeBoundingBox();
  DeleteSubdivision();
  tree = new (std::nothrow) zGeometryNode(engine);
  if (!tree) return false;
  std::vector<uint32_t> all(polygons.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  // Nodes split until they hold at most twice the larger of minimum_leaf_size and 512 polygons:
  // 100 gives 1024, 2000 gives 4000.
  TreeBuilder builder{*this, 2 * (minimum_leaf_size > 512 ? minimum_leaf_size : 512)};
  builder.Step(tree, all, kDepthBudget);
  zLog << "Octree summary: " << builder.leaves << " leaves referencing " << builder.leaf_polygons
       << " polygon(s).\n";
  // The tree, materials and proxies are marked as kept, and in NoTool mode all other data, apart
  // from the renderer's, is released.
  keep_mask |= kGeometryKeepMaterials | kGeometryKeepTree | kGeometryKeepProxies;
  if (Korvane::State().tool_mode == NoTool) ReleaseData(keep_mask | kGeometryKeepRenderer);
  return true;
}
