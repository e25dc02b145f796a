// zGeometry: data, release, materials, set-up, bounds and the triangle
// accessor. The reader and writer, derived data, triangle lists, optimiser
// and box tree have their own files (see zgeometry.h).
#include "core/zgeometry.h"

#include <new>

#include "core/korvane.h"
#include "core/zmaterial.h"
#include "core/zrenderer.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"

// Setting w to 1 makes both corners of the empty bounds points, the same form ComputeBoundingBox
// leaves them in.
zGeometry::zGeometry(Korvane* engine) : engine(engine) {
  bounds.min.w = bounds.max.w = 1.0f;
}

// Listeners are told while the geometry is still whole. ReleaseData(0) then frees every group, and
// the renderer releases its data first. Only after that is the geometry removed from its owning
// set.
zGeometry::~zGeometry() {
  if (engine) engine->NotifyListeners(kEngineEventGeometryDeleted, this);
  ReleaseData(0);
  if (owner) owner->geometries.RemoveValue(this);
}

// Each node owns both children and its leaf, so deleting the root frees the whole tree
// recursively.
zGeometryNode::~zGeometryNode() {
  delete left;
  delete right;
  delete leaf;
}

// A borrowed table belongs to another geometry, so only the pointer slots are dropped. Clearing
// the flag makes the next table this geometry's own.
void zGeometry::ReleaseMaterials() {
  if (!(flags & kGeometryBorrowedMaterials))
    for (zMaterial* m : materials) delete m;
  materials.clear();
  materials.shrink_to_fit();
  flags &= ~kGeometryBorrowedMaterials;
}

namespace {
// Swapping with an empty vector gives back the capacity too, which clear() alone would keep.
template <class T>
void Free(std::vector<T>& v) {
  std::vector<T>().swap(v);
}
}  // namespace

// Every group whose bit is clear in keep is freed, and keep is then stored as keep_mask. For
// example, keep = KeepMaterials | KeepRenderer (33) frees the tree, adjacency, channels, mesh and
// proxies.
void zGeometry::ReleaseData(uint32_t keep) {
  // The renderer is asked to free its data before the pointer is dropped. Without a renderer the
  // pointer is simply cleared.
  if (!(keep & kGeometryKeepRenderer) && renderer_data) {
    if (engine && engine->Renderer()) engine->Renderer()->ReleaseGeometry(this);
    renderer_data = nullptr;
  }
  if (!(keep & kGeometryKeepTree)) DeleteSubdivision();
  if (!(keep & kGeometryKeepAdjacency)) {
    Free(adjacency);
    Free(adjacency_start);
    Free(adjacency_count);
    Free(sharing);
  }
  if (!(keep & kGeometryKeepChannels)) {
    Free(colors);
    for (auto& set : uvs) Free(set);
    // Resetting the count means Validate and the UV loops see no sets instead of empty ones.
    uv_set_count = 0;
  }
  if (!(keep & kGeometryKeepMesh)) {
    delete ray_data;
    ray_data = nullptr;
    Free(vertices);
    Free(vertex_normals);
    Free(tangents);
    Free(bindings);
    Free(binding_offsets);
    Free(polygons);
    // The bone names stay: skins bind bones by slot after the upload.
    Free(skin);
    Free(polygon_normals);
    Free(polygon_tangents);
    // Adjacency and sharing index the mesh: they cannot outlive it.
    Free(adjacency);
    Free(adjacency_start);
    Free(adjacency_count);
    Free(sharing);
  }
  if (!(keep & kGeometryKeepProxies)) {
    // Proxies are not owned, so they are only unlinked, and the level-of-detail settings return to
    // their constructor defaults.
    lod_proxy = shadow_proxy = nullptr;
    lod_distance = 100.0f;
    far_distance = -1.0f;
    flags &= ~(kGeometryLodNull | kGeometryShadowNull);
  }
  if (!(keep & kGeometryKeepMaterials)) ReleaseMaterials();
  keep_mask = keep;
}

// The old table is released first, so a failure leaves an empty table. With n <= 0 the answer is
// true with no slots, and without create every slot is null.
bool zGeometry::AllocateMaterials(int32_t n, bool create) {
  ReleaseMaterials();
  if (n <= 0) return true;
  materials.assign(static_cast<size_t>(n), nullptr);
  if (!create) return true;
  for (zMaterial*& m : materials) {
    m = new (std::nothrow) zMaterial(engine);
    if (!m) {
      // ReleaseMaterials cleared the borrowed flag, so the materials already created are owned and
      // deleted here.
      ReleaseMaterials();
      return false;
    }
  }
  return true;
}

uint16_t zGeometry::GetMaterialIndex(const zString& wanted) const {
  // The scan stops below kGeometryNoMaterial, so a found index always fits in 16 bits and never
  // equals the not-found answer.
  for (size_t i = 0; i < materials.size() && i < kGeometryNoMaterial; ++i) {
    const zMaterial* m = materials[i];
    // Null slots are skipped. Comparing hashes rejects most names cheaply, and the full string
    // comparison decides.
    if (m && m->name.Hash() == wanted.Hash() && m->name == wanted) return static_cast<uint16_t>(i);
  }
  ZLOG_WARNING("zGeometry::GetMaterialIndex")
      << "Could not find material '" << wanted << "' in geometry '" << name << "'.\n";
  return kGeometryNoMaterial;
}

zMaterial* zGeometry::GetMaterial(int32_t index) const {
  // Out-of-range indices give null, as does a null slot.
  if (index < 0 || index >= MaterialCount()) return nullptr;
  return materials[static_cast<size_t>(index)];
}

// Only counts and index ranges are checked. For example, polygons of 3 and 4 corners need exactly
// 7 bindings, each below the vertex count. The sum is 64-bit, so it cannot overflow.
bool zGeometry::MeshConsistent() const {
  if (vertices.empty() || polygons.empty()) return false;
  uint64_t sum = 0;
  for (const zPolygon& p : polygons) sum += p.corner_count;
  if (sum != bindings.size()) return false;
  const size_t n = vertices.size();
  for (uint32_t b : bindings)
    if (b >= n) return false;
  return true;
}

// The checks run in order and only the first fault is logged. Each later check relies on the
// earlier ones, so the channel sizes are compared only once the mesh is consistent.
bool zGeometry::Validate() const {
  const char* fault = nullptr;
  const size_t nb = bindings.size();
  if (vertices.empty() || polygons.empty()) {
    fault = "has no vertices or no polygons";
  } else if (!MeshConsistent()) {
    fault = "has bindings that do not match its polygons or vertices";
  } else if ((!vertex_normals.empty() && vertex_normals.size() != nb) || (!tangents.empty() && tangents.size() != nb) ||
             (!colors.empty() && colors.size() != nb)) {
    fault = "has a per-corner channel of the wrong size";
  } else if (uv_set_count < 0 || uv_set_count > kGeometryUVSetCount) {
    fault = "has a bad UV set count";
  } else {
    for (int32_t s = 0; s < uv_set_count && !fault; ++s)
      if (uvs[s].size() != nb) fault = "has a UV set of the wrong size";
    // The bone range is checked only when bone names exist. A skin with no bone list counts as
    // unskinned for HasSkin.
    if (!fault && !skin.empty()) {
      if (skin.size() != vertices.size()) fault = "has a skin of the wrong size";
      for (const zSkinWeight& w : skin)
        for (uint16_t b : w.bone)
          if (!fault && b >= bone_names.size() && !bone_names.empty()) fault = "names a bone past its bone list";
    }
  }
  if (fault) {
    ZLOG_ERROR("zGeometry::Validate") << "Geometry '" << name << "' " << fault << ".\n";
    return false;
  }
  return true;
}

// The outputs are cleared first, so a failure leaves them empty. A 4-corner polygon starting at
// binding a gives (a, a+1, a+2) and (a, a+2, a+3). Polygons under 3 corners add nothing but still
// advance the binding position.
bool zGeometry::GetTriangleMesh(std::vector<zVector>& positions, std::vector<uint32_t>& indices) const {
  positions.clear();
  indices.clear();
  if (!MeshConsistent()) return false;
  positions = vertices;
  size_t at = 0;
  for (const zPolygon& p : polygons) {
    for (uint32_t i = 1; i + 1 < p.corner_count; ++i) {
      indices.push_back(bindings[at]);
      indices.push_back(bindings[at + i]);
      indices.push_back(bindings[at + i + 1]);
    }
    at += p.corner_count;
  }
  return true;
}

// With no vertices the loop never runs and both corners stay (0,0,0,1). The first point seeds both
// corners, and w is reset afterwards because a transform may change it.
void zGeometry::ComputeBoundingBox(const zMatrix4* transform) {
  bounds.min = bounds.max = zVector{0.0f, 0.0f, 0.0f, 1.0f};
  bool first = true;
  for (const zVector& v : vertices) {
    const zVector p = transform ? zTxTransformPoint(*transform, v) : v;
    if (first) {
      bounds.min = bounds.max = p;
      first = false;
    } else {
      bounds.min = zVecMin(bounds.min, p);
      bounds.max = zVecMax(bounds.max, p);
    }
  }
  bounds.min.w = bounds.max.w = 1.0f;
}

bool zGeometry::Setup() {
  if (Korvane::State().setup_progress) Korvane::State().setup_progress("Geometry Setup");
  // The render word, the flags and rigid are rebuilt from nothing, so flags of removed materials
  // do not linger.
  render_word = 0;
  material_flags = 0;
  rigid = true;
  for (const zMaterial* m : materials) {
    if (!m) continue;
    material_flags |= m->render_flags;
    if (m->render_flags & kMaterialRenderSoftBody) rigid = false;
    if (((m->render_flags & kMaterialRenderSmooth) && !(m->render_flags & kMaterialRenderShadeless)) ||
        (m->render_flags & kMaterialRenderVertexNormal))
      render_word |= kGeometryLit;
    if (m->render_flags & kMaterialRenderNormalMapTangent) render_word |= kGeometryNeedTangent;
  }
  // A subdivided geometry hands its mesh to the leaves: they are set up
  // instead (the parent may have released its own copy already).
  if (tree) {
    // Each leaf is set up even after one fails, because Setup is called before the && and ok only
    // collects the result.
    bool ok = true;
    struct Walk {
      static void Leaves(zGeometryNode* n, bool& ok) {
        if (!n) return;
        if (n->leaf) {
          if (Korvane::State().setup_progress) Korvane::State().setup_progress("Octree Leaf Setup");
          ok = n->leaf->Setup() && ok;
        }
        Leaves(n->left, ok);
        Leaves(n->right, ok);
      }
    };
    Walk::Leaves(tree, ok);
    keep_mask |= kGeometryKeepMaterials | kGeometryKeepProxies | kGeometryKeepRenderer;
    return ok;
  }
  // An empty mesh answers true with no centroid, bounds or upload.
  if (vertices.empty() || polygons.empty()) return true;
  zVector sum;
  for (const zVector& v : vertices) sum = zVecAdd(sum, v);
  // The centroid is the plain average of the vertex positions, with w forced to 1.
  centroid = zVecScale(sum, 1.0f / static_cast<float>(vertices.size()));
  centroid.w = 1.0f;
  // Tangent frames read the corner normals: a geometry that asks for frames
  // gets normals too.
  if (render_word & (kGeometryLit | kGeometryNeedTangent)) ComputeVertexNormals(false);
  if (render_word & kGeometryNeedTangent) ComputeVertexTangents(false);
  for (zMaterial* m : materials) {
    if (!m) continue;
    // The skinned flag is set before m->Setup() so the material prepares itself for skinning.
    if (HasSkin()) m->render_flags |= kMaterialRenderSkinned;
    m->Setup();
  }
  keep_mask |= kGeometryKeepMaterials | kGeometryKeepProxies | kGeometryKeepRenderer;
  ComputeBoundingBox();
  // A geometry already uploaded, or one with no renderer, answers true without a new upload.
  if (renderer_data) return true;
  if (!engine || !engine->Renderer()) return true;
  return engine->Renderer()->SetupGeometry(this);
}
