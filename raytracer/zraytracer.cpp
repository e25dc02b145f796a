/*
 * Builds and queries the tracer's snapshot of a scene. ApplySettings clamps the settings and
 * refills the hemisphere sample sets. SetScene releases the old snapshot and gathers qualifying
 * objects twice: first every visible one, then the shadow casters with their proxies. Each pass
 * fills a zRtObject list and builds a box hierarchy over it; SetScene then collects the active
 * lights and sizes the secondary-ray offset. Skinned parts get posed meshes owned in posed_ and
 * keyed by item and geometry in the parallel posed_keys_, so both lists share one copy. Cast needs
 * a prior successful SetScene and tests each candidate in its own object space; Signature and
 * SnapshotCurrent tell whether the scene has changed since.
 */
#include "raytracer/zraytracer.h"

#include <cmath>
#include <new>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"
#include "manager/zlight.h"
#include "manager/zobject.h"
#include "manager/zscene.h"
#include "raytracer/zrtmesh.h"
#include "script/zscripthandle.h"

namespace {

constexpr float kPi = 3.14159265358979f;

template <class T>
T Clamp(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// Swaps rows and columns of the row-major s; AddObject uses it to make the normal matrix, the
// transposed 3 x 3 part of the inverse world matrix.
zMatrix3 Transpose(const zMatrix3& m) {
  zMatrix3 t;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t.s[r * 3 + c] = m.s[c * 3 + r];
  return t;
}

// The box around the eight corners of a local box placed by a matrix.
zRtBox WorldBox(const zRtBox& local, const zMatrix4& world) {
  zRtBox out;
  // Bits 0, 1 and 2 of i pick max or min on x, y and z, so i = 5 is (max x, min y, max z); corner
  // 0 seeds both bounds.
  for (int i = 0; i < 8; ++i) {
    const zVector corner{(i & 1) ? local.max[0] : local.min[0], (i & 2) ? local.max[1] : local.min[1],
                         (i & 4) ? local.max[2] : local.min[2], 1.0f};
    const zVector p = zTxTransformPoint(world, corner);
    const float v[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
      if (i == 0 || v[a] < out.min[a]) out.min[a] = v[a];
      if (i == 0 || v[a] > out.max[a]) out.max[a] = v[a];
    }
  }
  return out;
}

// Leaves of a subdivided geometry (their meshes carry the polygons).
void CollectLeaves(zGeometryNode* node, std::vector<zGeometry*>& out, int depth) {
  // Recursion stops below 64 levels, so a tree deeper than that is cut off; a node's leaf is kept
  // even when the node also has children.
  if (!node || depth > 64) return;
  if (node->leaf) out.push_back(node->leaf);
  CollectLeaves(node->left, out, depth + 1);
  CollectLeaves(node->right, out, depth + 1);
}

// The same test feeds BuildObjects and Signature, so the snapshot check looks at exactly the
// objects SetScene considered.
bool Qualifies(const zMItem* item) {
  if (!item || item->Type() != kItemTypeObject || !item->IsActive() || item->queued_for_deletion) return false;
  const zObject* object = static_cast<const zObject*>(item->Core());
  return object && object->geometry && object->Alpha() != 0.0f && !object->IsInvisible();
}

}  // namespace

// Default settings are applied here so the sample sets exist before the first trace.
zRaytracer::zRaytracer(Korvane* engine) : engine_(engine) { ApplySettings(zRaytracerSettings()); }

zRaytracer::~zRaytracer() {
  Release();
  // Release leaves the stored interlace field alone, so it survives a new SetScene and is freed
  // only here.
  stored_field_.Free();
}

void zRaytracer::Release() {
  objects_.clear();
  shadow_objects_.clear();
  object_bih_.Clear();
  shadow_bih_.Clear();
  lights_.clear();
  signature_.clear();
  // Both object lists may point into these meshes; they are cleared above before the meshes are
  // deleted.
  for (zRtMesh* mesh : posed_) delete mesh;
  posed_.clear();
  posed_keys_.clear();
  // Drops the reference taken in SetScene.
  if (scene_life_) zHandleLifeRelease(scene_life_);
  scene_life_ = nullptr;
  scene_ = nullptr;
}

zScene* zRaytracer::Scene() const { return (scene_life_ && scene_life_->alive) ? scene_ : nullptr; }

void zRaytracer::ApplySettings(const zRaytracerSettings& settings) {
  settings_ = settings;
  settings_.shadow_depth = Clamp(settings_.shadow_depth, 0, kRtMaxBudget);
  settings_.reflection_budget = Clamp(settings_.reflection_budget, 0, kRtMaxBudget);
  settings_.transparency_budget = Clamp(settings_.transparency_budget, 0, kRtMaxBudget);
  settings_.gi_depth = Clamp(settings_.gi_depth, 0, 8);
  settings_.gi_samples = Clamp(settings_.gi_samples, 1, kRtMaxGISamples);
  settings_.aa_grid = Clamp(settings_.aa_grid, 1, kRtMaxAAGrid);
  // Written as a negated test so that a NaN threshold is also set to 0.
  if (!(settings_.aa_threshold >= 0.0f)) settings_.aa_threshold = 0.0f;
  BuildSampleSets();
}

void zRaytracer::BuildSampleSets() {
  // Both counts are gi_samples, so 8 gives 8 rings of 8 directions. The quarter turn is cut into
  // rings + 2 slices, and ring i's elevation from +z lies in [i step, (i + 1) step). For 8 samples
  // step is pi / 20, so every elevation stays below 9 pi / 20, short of the horizon. Each of the
  // 32 sets gets its own jitter.
  const int count = settings_.gi_samples, rings = settings_.gi_samples;
  const float angle = kPi / 2.0f;
  const float step = angle / static_cast<float>(rings + 2);
  const float azimuth_step = 2.0f * kPi / static_cast<float>(count);
  zRandomGenerator& random = zSystemRandom();
  for (auto& set : samples_) {
    set.clear();
    set.reserve(static_cast<size_t>(count * rings));
    for (int i = 1; i <= rings; ++i) {
      const float e = static_cast<float>(i) * step + random.Real(step);
      for (int j = 0; j < count; ++j) {
        const float phi = static_cast<float>(j) * azimuth_step + random.Real(azimuth_step);
        // Unit vectors about +z: sin e spread over the xy plane by phi, cos e along z.
        set.push_back(zVector{std::sin(e) * std::cos(phi), std::sin(e) * std::sin(phi), std::cos(e), 0.0f});
      }
    }
  }
}

void zRaytracer::StartInterlacedSequence() {
  interlace_field_ = settings_.first_field;
  stored_field_.Free();
}

bool zRaytracer::SetScene(zScene* scene) {
  // Released first, so a failed call leaves no half-built snapshot and Scene() returns null.
  Release();
  if (!scene) {
    ZLOG_ERROR("zRaytracer::SetScene") << "No scene.\n";
    return false;
  }
  scene_ = scene;
  scene_life_ = scene->Life();
  if (scene_life_) zHandleLifeAddRef(scene_life_);
  // The shadow pass reuses the posed copies the first pass made for the same item and geometry.
  if (!BuildObjects(false, objects_, object_bih_) || !BuildObjects(true, shadow_objects_, shadow_bih_)) {
    Release();
    return false;
  }
  for (zMItem* item : scene->Lights())
    if (item && item->IsActive() && !item->queued_for_deletion && item->Type() == kItemTypeLight)
      lights_.push_back(static_cast<zMLight*>(item));
  // Secondary rays leave surfaces by a distance in proportion to the scene.
  float extent = 0.0f;
  // extent is the largest of the root box's absolute coordinates and side lengths: a box from -10
  // to 40 gives 50 and an offset of 1e-3. Small scenes keep at least 1e-5, an empty hierarchy
  // gives exactly 1e-5, and a non-finite box falls back to 1e-3.
  if (!object_bih_.Empty()) {
    const zRtBox& box = object_bih_.RootBox();
    for (int a = 0; a < 3; ++a) {
      extent = std::fmax(extent, std::fabs(box.min[a]));
      extent = std::fmax(extent, std::fabs(box.max[a]));
      extent = std::fmax(extent, box.max[a] - box.min[a]);
    }
  }
  offset_ = std::isfinite(extent) ? std::fmax(extent * 2e-5f, 1e-5f) : 1e-3f;
  // Recorded last, so SnapshotCurrent compares against the scene as it stood when the snapshot
  // succeeded.
  Signature(signature_);
  return true;
}

// Returns false only when a posed copy cannot be allocated; parts that are empty, singular or fail
// to build are skipped and still count as success.
bool zRaytracer::AddObject(zMItem* item, zGeometry* geometry, std::vector<zRtObject>& out) {
  zObject* object = static_cast<zObject*>(item->Core());
  std::vector<zGeometry*> parts;
  if (geometry->tree) {
    CollectLeaves(geometry->tree, parts, 0);
  } else {
    parts.push_back(geometry);
  }
  zMatrix4 world = object->WorldMatrix();
  zMatrix4 inverse;
  if (!zTxInverse(world, inverse)) return true;  // a flat object shows nothing
  const zMatrix3 normal_matrix = Transpose(zTxToMatrix3(inverse));
  std::vector<zMatrix4> palette;  // of a skinned object, taken once
  for (zGeometry* part : parts) {
    if (part->vertices.empty() || part->polygons.empty()) continue;
    // These fill derived data on the geometry itself, so other objects sharing the geometry find
    // it already computed.
    part->ComputeBindingOffsets();
    part->ComputePolygonNormals();
    if (part->vertex_normals.empty()) part->ComputeVertexNormals(false);
    if (part->tangents.empty()) part->ComputeVertexTangents(false);
    const zRtMesh* mesh = nullptr;
    if (part->HasSkin()) {
      // Linear search for a copy made earlier for this item and part, by the other BuildObjects
      // pass.
      for (size_t i = 0; i < posed_keys_.size(); ++i)
        if (posed_keys_[i].first == item && posed_keys_[i].second == part) mesh = posed_[i];
      if (!mesh) {
        // The posed copy: positions and normals under the object's bone
        // palette. A skin matrix carries world space at bind time to world
        // space now, so the object-space palette is world^-1 x skin x world
        // (the identity in the bind pose).
        zRtMesh* posed = new (std::nothrow) zRtMesh;
        if (!posed) return false;
        // The palette is taken on the object's first skinned part and reused for its other parts.
        if (palette.empty()) {
          int32_t count = 0;
          const zMatrix4* skin = object->SkinMatrices(count);
          for (int32_t i = 0; skin && i < count; ++i)
            palette.push_back(zTxMultiply(inverse, zTxMultiply(skin[i], world)));
        }
        const std::vector<zVector> positions = zRtSkinPositions(*part, palette);
        if (!posed->Build(part, &positions)) {
          delete posed;
          continue;
        }
        posed->PoseNormals(*part, palette);
        posed_.push_back(posed);
        posed_keys_.emplace_back(item, part);
        mesh = posed;
      }
    } else {
      mesh = zRtGeometryMesh(part);
    }
    if (!mesh || mesh->TriangleCount() == 0) continue;
    zRtObject o;
    o.item = item;
    o.object = object;
    o.geometry = part;
    o.mesh = mesh;
    o.world = world;
    o.inverse = inverse;
    o.normal_matrix = normal_matrix;
    o.alpha = object->Alpha();
    // A posed copy is recognised by its non-empty posed polygon normals; otherwise the geometry's
    // own normals are used.
    const bool posed = !mesh->PosedPolygonNormals().empty();
    o.vertex_normals = posed ? &mesh->PosedVertexNormals() : &part->vertex_normals;
    o.polygon_normals = posed ? &mesh->PosedPolygonNormals() : &part->polygon_normals;
    out.push_back(o);
  }
  return true;
}

bool zRaytracer::BuildObjects(bool shadow, std::vector<zRtObject>& out, zRtBih& bih) {
  out.clear();
  bih.Clear();
  for (zMItem* item : scene_->Objects()) {
    if (!Qualifies(item)) continue;
    zGeometry* geometry = static_cast<zObject*>(item->Core())->geometry;
    if (shadow) {
      // Shadow-null geometry casts no shadow; a proxy, when present, stands in for the shadow rays
      // only.
      if (geometry->flags & kGeometryShadowNull) continue;
      if (geometry->shadow_proxy) geometry = geometry->shadow_proxy;
    }
    if (!AddObject(item, geometry, out)) {
      ZLOG_ERROR("zRaytracer::SetScene") << "Out of memory.\n";
      return false;
    }
  }
  std::vector<zRtBox> boxes(out.size());
  // One world box per list entry, so hierarchy indices are list indices, which Cast reads through
  // Order().
  for (size_t i = 0; i < out.size(); ++i) boxes[i] = WorldBox(out[i].mesh->Bounds(), out[i].world);
  if (!bih.Build(boxes.data(), static_cast<uint32_t>(boxes.size()), 3, true)) {
    ZLOG_ERROR("zRaytracer::SetScene") << "Cannot build the object hierarchy.\n";
    return false;
  }
  return true;
}

void zRaytracer::Signature(std::vector<const void*>& out) const {
  out.clear();
  zScene* scene = Scene();
  if (!scene) return;
  // Four pointers per object; a null after them ends the objects before the lights.
  for (zMItem* item : scene->Objects()) {
    if (!Qualifies(item)) continue;
    zGeometry* geometry = static_cast<zObject*>(item->Core())->geometry;
    out.push_back(item);
    out.push_back(geometry);
    out.push_back(geometry->ray_data);
    out.push_back(geometry->tree);
  }
  out.push_back(nullptr);
  for (zMItem* item : scene->Lights())
    if (item && item->IsActive() && !item->queued_for_deletion) out.push_back(item);
}

bool zRaytracer::SnapshotCurrent() const {
  std::vector<const void*> now;
  Signature(now);
  // Compared pointer by pointer, so an added, removed or reordered item makes it false. A changed
  // geometry, ray data or tree pointer does too.
  return now == signature_;
}

bool zRaytracer::Cast(const zVector& origin, const zVector& direction, float tmax, bool any, bool shadow,
                      zRtHit& hit) const {
  const std::vector<zRtObject>& objects = shadow ? shadow_objects_ : objects_;
  const zRtBih& bih = shadow ? shadow_bih_ : object_bih_;
  hit.hit = false;
  hit.tests = 0;
  hit.origin = origin;
  hit.direction = direction;
  zRtRay ray;
  const float o[3] = {origin.x, origin.y, origin.z};
  const float d[3] = {direction.x, direction.y, direction.z};
  ray.Set(o, d);
  // Leaves report ranges of Order(), which maps back to indices in the object list.
  const uint32_t* order = bih.Order().data();
  uint64_t tests = 0;
  // best, the traversal's current limit, is passed by reference to each mesh's Cast, so a hit on
  // one object shortens the search for the next.
  bih.Traverse(ray, 0.0f, tmax, [&](uint32_t first, uint32_t count, float& best) {
    for (uint32_t i = first; i < first + count; ++i) {
      const zRtObject& object = objects[order[i]];
      ++tests;
      // Origin as a point, direction transformed but not normalised: the affine map keeps the ray
      // parameter, so object-space t equals world t and best compares across objects.
      const zVector lo = zTxTransformPoint(object.inverse, zVector{origin.x, origin.y, origin.z, 1.0f});
      const zVector ld = zTxTransformDirection(object.inverse, direction);
      zRtRay local;
      const float lo3[3] = {lo.x, lo.y, lo.z};
      const float ld3[3] = {ld.x, ld.y, ld.z};
      local.Set(lo3, ld3);
      zRtTriangleHit th;
      // tests also gathers the triangle tests the mesh performs.
      if (object.mesh->Cast(local, best, any, th, tests)) {
        hit.hit = true;
        hit.t = th.t;
        hit.object = &object;
        hit.polygon = object.mesh->Triangle(th.triangle).polygon;
        hit.fan = object.mesh->Fan(th.triangle);
        // Barycentric weights of corners 0, fan + 1 and fan + 2: u and v belong to the latter two.
        hit.w[0] = 1.0f - th.u - th.v;
        hit.w[1] = th.u;
        hit.w[2] = th.v;
        hit.back = th.back;
        // Returning true ends the traversal at the first hit for any-hit queries.
        if (any) return true;
      }
    }
    return false;
  });
  hit.tests = tests;
  return hit.hit;
}
