#pragma once
// zRaytracer: renders the current camera view of a scene on the processor.
//
// SetScene takes a snapshot of the scene: a bounding interval hierarchy
// over its visible objects (camera, reflection, transparency and
// global-illumination rays), one over the objects that cast shadows
// (shadow rays) and the list of its active lights. Each geometry keeps its
// own triangle hierarchy (zrtmesh.h), built on first use; rays are tested
// in object space, so instances share it.
//
// Trace renders a picture (ARGB8888): one ray per pixel, then, with
// anti-aliasing, a grid of rays in the pixels whose colour differs from a
// neighbour's; with interlacing, every other line per call, woven with the
// previous call's field. The image loop runs on a pool of threads over
// lines; each pixel draws its random numbers from its own generator (seeded
// from the engine's generator once per call and the pixel's place), so the
// picture is the same whatever the number of threads.
//
// Shading (zraytracer_shade.cpp): lights with diffuse and Phong specular
// energy, ray-traced shadows (through partly transparent blockers too),
// ambient light or global illumination by hemisphere sampling, emission,
// transparency with a simple refraction, and reflection.
//
// Where the pieces live:
//   zraytracer.cpp        settings, sample sets, SetScene, the snapshot check, casting
//   zraytracer_trace.cpp  Trace: camera, image passes, threads, interlacing, conversion
//   zraytracer_shade.cpp  TraceRay, Shade, shadows, lights, material inputs

#include <atomic>
#include <utility>
#include <cstdint>
#include <vector>

#include "framework/math/zmathtypes.h"
#include "framework/system/zrandom.h"
#include "picture/zpicture.h"
#include "raytracer/zrtbih.h"
#include "raytracer/zrtshadermap.h"

class Korvane;
class zGeometry;
class zMaterial;
class zMItem;
class zMLight;
class zObject;
class zScene;
class zRtMesh;
struct zHandleLife;

// A colour: red, green, blue, alpha.
struct zRtColor {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

struct zRaytracerSettings {
  int32_t shadow_depth = 32;          // blockers a transparent-shadow ray may pass
  int32_t reflection_budget = 12;     // reflection budget of a camera ray
  int32_t transparency_budget = 32;   // transparency budget of a camera ray
  int32_t gi_depth = 1;               // global-illumination depth of a camera ray
  int32_t gi_samples = 8;             // hemisphere samples: directions per ring and rings
  int32_t aa_grid = 4;                // N x N sub-pixel rays per refined pixel
  uint8_t shadows_on = 1;
  uint8_t gi_on = 0;
  uint8_t aa_on = 1;
  uint8_t transparent_shadows_on = 1;
  uint8_t reflections_on = 1;
  uint8_t refraction_on = 1;
  uint8_t ambient_with_gi = 0;        // scene ambient also with global illumination
  uint8_t aa_jitter = 0;              // random sub-pixel offsets
  uint8_t interlace_on = 0;
  uint8_t first_field = 1;            // interlace field flag of a new sequence
  uint8_t half_height_fields = 1;     // an interlaced call renders every other line
  float aa_threshold = 0.015f;        // squared colour difference that triggers refinement
};

// Bounds of the settings (larger values are clamped when applied).
inline constexpr int32_t kRtMaxBudget = 64;
inline constexpr int32_t kRtMaxGISamples = 64;
inline constexpr int32_t kRtMaxAAGrid = 16;
// The largest picture Trace renders, in pixels (the colour buffer takes 16
// bytes per pixel).
inline constexpr int64_t kRtMaxPixels = 16 * 1024 * 1024;
inline constexpr int kRtSampleSetCount = 32;

// Ray budget carried by every ray.
struct zRtBudget {
  int32_t gi_depth = 0;
  int32_t reflection = 0;
  int32_t transparency = 0;
};

// One traced object: an object item with one of its meshes (a geometry,
// a leaf of a subdivided geometry, or a posed copy) and its placement at
// SetScene.
struct zRtObject {
  zMItem* item = nullptr;
  zObject* object = nullptr;
  zGeometry* geometry = nullptr;
  const zRtMesh* mesh = nullptr;
  zMatrix4 world;
  zMatrix4 inverse;
  zMatrix3 normal_matrix;  // inverse transpose of the world rotation part
  float alpha = 1.0f;
  // Object-space normals: the geometry's, or the posed copy's.
  const std::vector<zVector>* vertex_normals = nullptr;   // per binding
  const std::vector<zVector>* polygon_normals = nullptr;  // per polygon
};

// What a cast reports and Shade reads.
struct zRtHit {
  bool hit = false;
  float t = 0.0f;              // along the ray's direction
  zVector origin, direction;   // world ray
  const zRtObject* object = nullptr;
  uint32_t polygon = 0;
  uint32_t fan = 0;            // triangle k of the polygon: corners 0, k + 1, k + 2
  float w[3] = {0, 0, 0};      // weights of corners 0, k + 1, k + 2
  bool back = false;
  uint64_t tests = 0;
  zVector position;            // world, w = 1
  zVector normal;              // shading normal, world
  zVector face_normal;         // geometric normal facing the ray, world
  zMaterial* material = nullptr;
  float ior = 1.0f;            // index of refraction the ray travels in
};

// The bindings of the hit triangle's corners (corners 0, fan + 1, fan + 2);
// false when the hit's polygon or fan lies outside its geometry.
bool zRtCorners(const zRtHit& hit, uint32_t b[3]);

// Per-thread state of a trace: the pixel's random numbers and statistics.
struct zRtContext {
  zRandomGenerator random;
  uint64_t rays = 0;
  uint64_t tests = 0;
};

class zRaytracer {
 public:
  explicit zRaytracer(Korvane* engine);
  ~zRaytracer();
  zRaytracer(const zRaytracer&) = delete;
  zRaytracer& operator=(const zRaytracer&) = delete;

  // Copies the record (budgets, samples and grid clamped to their bounds)
  // and rebuilds the 32 hemisphere sample sets from the engine's generator.
  void ApplySettings(const zRaytracerSettings& settings);
  const zRaytracerSettings& Settings() const { return settings_; }

  // Snapshot of the scene (hierarchies, lights). false when the scene is
  // null or a hierarchy cannot be built.
  bool SetScene(zScene* scene);
  zScene* Scene() const;

  // Renders width x height into the picture (ARGB8888; with half-height
  // interlaced fields the picture of one call has half the rows). false
  // (logged) without a scene or camera, for a bad size, an odd height when
  // interlacing, or when memory runs out. When the scene lost or gained
  // objects or lights since SetScene, the snapshot is rebuilt first.
  bool Trace(zPicture* picture, int32_t width, int32_t height);

  // Interlace field := first field; the stored field is emptied.
  void StartInterlacedSequence();

  // Worker threads of the image loop (0: one per processor). The picture
  // does not depend on it.
  void SetThreadCount(int32_t threads) { threads_ = threads < 0 ? 0 : threads; }
  // Writes a progress line on the terminal (stderr) during long traces.
  void SetProgress(bool on) { progress_ = on; }
  // Ends the loops early (from another thread).
  void Stop() { stop_.store(true); }

  // Statistics of the last Trace.
  uint64_t RaysCast() const { return rays_cast_; }
  uint64_t ObjectTests() const { return object_tests_; }
  // The hierarchies (for tests and statistics).
  const zRtBih& ObjectHierarchy() const { return object_bih_; }
  const zRtBih& ShadowHierarchy() const { return shadow_bih_; }
  size_t ObjectCount() const { return objects_.size(); }
  size_t ShadowObjectCount() const { return shadow_objects_.size(); }
  size_t LightCount() const { return lights_.size(); }
  size_t PosedCount() const { return posed_.size(); }
  const std::vector<zVector>& SampleSet(int i) const { return samples_[i]; }

  // --- casting and shading (used by the image loop) ----------------------------------
  // Closest (or any) hit through the object (or shadow) hierarchy within
  // (0, tmax). Fills the hit's object, polygon, weights, distance and tests.
  bool Cast(const zVector& origin, const zVector& direction, float tmax, bool any, bool shadow, zRtHit& hit) const;
  zRtColor TraceRay(const zVector& origin, const zVector& direction, const zRtBudget& budget, float ior,
                    zRtContext& context) const;

  // Shader-map evaluation on the processor (zrtshadermap.h): the value of
  // the material's map output (0 normal, 1 diffuse, 2 modulate, 3 specular,
  // 4 glossiness, 5 constant, 6 opacity) at a hit, with the camera and clock
  // of the current trace. false when the map does not drive that output; the
  // fixed-function inputs are used then.
  bool ShaderMapOutput(const zMaterial* material, int32_t output, const zRtHit& hit, zRtColor& value) const;

 private:
  friend class zRtShader;
  void Release();
  bool BuildObjects(bool shadow, std::vector<zRtObject>& out, zRtBih& bih);
  bool AddObject(zMItem* item, zGeometry* geometry, std::vector<zRtObject>& out);
  // The scene's qualifying items as they are now, for the snapshot check.
  void Signature(std::vector<const void*>& out) const;
  bool SnapshotCurrent() const;
  void BuildSampleSets();

  std::atomic<bool> stop_{false};
  Korvane* engine_;
  zScene* scene_ = nullptr;
  zHandleLife* scene_life_ = nullptr;  // shared with the scene: tells when it is gone
  std::vector<zRtObject> objects_;
  zRtBih object_bih_;
  std::vector<zRtObject> shadow_objects_;
  zRtBih shadow_bih_;
  std::vector<zMLight*> lights_;
  std::vector<zMatrix4> light_worlds_;  // the lights' world matrices, taken before the workers start
  std::vector<const void*> signature_;
  uint64_t rays_cast_ = 0;
  uint64_t object_tests_ = 0;
  zRaytracerSettings settings_;
  std::vector<zVector> samples_[kRtSampleSetCount];
  float image_width_ = 1.0f, image_height_ = 1.0f;
  zMatrix4 view_;             // the camera's inverse world matrix during a trace
  zMatrix4 view_projection_;  // its projection x view
  zRtMapContext map_context_; // camera and clock for shader maps during a trace
  uint8_t interlace_field_ = 1;
  zPicture stored_field_;
  std::vector<zRtMesh*> posed_;  // posed copies of skinned geometries (owned)
  // What each posed copy poses (object item, geometry): both hierarchies share it.
  std::vector<std::pair<const zMItem*, const zGeometry*>> posed_keys_;
  float offset_ = 0.001f;        // surface offset of secondary rays, from the scene's size
  int32_t threads_ = 0;
  bool progress_ = true;
};
