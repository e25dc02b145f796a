#pragma once
// zGeometry: the engine's mesh.
//
// A vertex array, polygons of any corner count that index it, per-corner
// attributes (normals, tangent frames, colours, up to three UV sets), an
// optional skin and a table of materials the polygons select by index.
// Geometries are resources of the engine (korvane.h): read from geometry ZML,
// shared by path and set up once.
//
// Vocabulary: a *binding* is one polygon corner. The bindings of all polygons,
// polygon after polygon, form one array of vertex indices; per-corner
// attributes are indexed by binding number. The *binding offset* of polygon i
// is the number of its first binding.
//
// Where the pieces live:
//   zgeometry.cpp          data, release, materials, set-up, bounds, the
//                          triangle accessor for collision shapes
//   zgeometryio.cpp        ZML reader and writer (binary blocks and the ASCII forms)
//   zgeometryderived.cpp   binding offsets, adjacency, normals, tangent frames,
//                          vertex-sharing flags
//   zgeometrytrilist.cpp   conversion into triangle lists (zgeometrytrilist.h)
//   zgeometryoptimize.cpp  vertex-cache optimiser of a triangle list
//   zgeometrytree.cpp      box-tree subdivision of large static meshes
//
// Trust: every count and index read from a file is checked against the
// decoded data before use (Validate() holds the invariants below); a geometry
// built in code (tools, generators) should call Validate() before use.
//
// Invariants of a valid geometry (Validate):
//   bindings.size() == sum of polygon corner counts
//   every binding < vertices.size()
//   vertex_normals, tangents, colors, uvs[s] (s < uv_set_count): empty or one
//   entry per binding; skin: empty or one entry per vertex, bones < bone count.

#include <cstdint>
#include <vector>

#include "framework/data_structure/zstring.h"
#include "framework/math/zmathtypes.h"
#include "framework/metafile/zmetaserializable.h"

class Korvane;
class zMaterial;
class zMetaFile;
class zMetaTag;
class zResourceSet;
class zGeometryNode;

// Data a ray caster keeps with a geometry (its triangle hierarchy), built by
// the caster on first use. The geometry owns it and deletes it with its mesh.
class zGeometryRayData {
 public:
  virtual ~zGeometryRayData() = default;
};

// Keep-mask bits: which groups survive ReleaseData.
enum : uint32_t {
  kGeometryKeepMaterials = 1,   // material table
  kGeometryKeepMesh = 2,        // vertices, polygons, normals, tangents, skin, collision mesh
  kGeometryKeepAdjacency = 4,   // adjacency and vertex-sharing tables
  kGeometryKeepTree = 8,        // subdivision tree
  kGeometryKeepProxies = 16,    // proxies and level-of-detail settings
  kGeometryKeepRenderer = 32,   // renderer data
  kGeometryKeepChannels = 64,   // UV sets and colours
};

// Render word bits (recomputed from the materials at set-up).
enum : uint32_t {
  kGeometryLit = 1,            // needs vertex normals (file keyword "Lit")
  kGeometryUseNormal = 8,      // file keyword "UseNormal"
  kGeometryNeedTangent = 16,   // needs tangent frames
};

// Flags.
enum : uint32_t {
  kGeometryHidden = 1,             // GeometrySetHidden; the render queue skips it
  kGeometryLodNull = 2,
  kGeometryShadowNull = 4,
  kGeometryBorrowedMaterials = 8,  // the material table belongs to another geometry
};

constexpr int32_t kGeometryUVSetCount = 3;
// A polygon is fanned over its first 256 corners only.
constexpr int32_t kGeometryMaxMappedCorners = 256;
// A static mesh (no skin, no tree) with more polygons than this may be
// subdivided by the scene; an upload that discards the memory copy keeps
// the mesh of such a geometry so that the tree can still be built.
constexpr int32_t kGeometrySubdivisionPolygons = 8192;
// Answer of GetMaterialIndex when no material has the name.
constexpr uint16_t kGeometryNoMaterial = 65535;

// One polygon: corner count and material index (into the material table).
// Its corners are bindings[BindingOffset(i) .. + corner_count).
struct zPolygon {
  uint16_t corner_count = 0;
  uint16_t material = 0;
};

// Tangent frame of a corner or polygon: tangent then bitangent (w = 1, or
// the normalisation length for vertex tangents).
struct zTangentFrame {
  zVector tangent, bitangent;
};

// Skin of one vertex: four weights (normalised to sum 1 when read) and the
// four bones (indices into bone_names) they belong to.
struct zSkinWeight {
  float weight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint16_t bone[4] = {0, 0, 0, 0};
};

class zGeometry : public zMetaSerializable {
 public:
  explicit zGeometry(Korvane* engine);
  zGeometry(const zGeometry&) = delete;
  zGeometry& operator=(const zGeometry&) = delete;
  // Releases everything (keep mask 0), then unlinks the geometry from its set.
  ~zGeometry() override;

  // --- ZML (zgeometryio.cpp) ------------------------------------------------------
  // Reads a "Geometry" tag (any other root fails without change). Everything
  // is released first; the read succeeds when vertices, polygons and
  // materials are all present.
  bool FromMetaTag(zMetaFile* document, zMetaTag* tag) override;
  // The "Geometry" tag with binary blocks (the normal form).
  zMetaTag* AsMetaTag(zMetaFile* document) override;
  // The same with the ASCII forms (AVertex, APolygon, ARGB, AUV) where they
  // exist; normals stay binary.
  zMetaTag* AsMetaTagAscii(zMetaFile* document);
  // Reads a geometry file (the first root of the document); timed and
  // announced in the log.
  bool Load(const zString& path);

  // --- life -------------------------------------------------------------------------
  // Frees every group whose keep-mask bit is clear (bit 5 clear: the
  // renderer releases its data first).
  void ReleaseData(uint32_t keep_mask);
  // Render word from the materials, centroid, normals and tangent frames as
  // the materials ask, material preparation, bounds, then the subdivision
  // leaves or the renderer's SetupGeometry. Answers the renderer's result
  // (true when there is nothing to upload).
  bool Setup();
  bool IsSetUp() const { return renderer_data != nullptr; }
  // Checks the invariants listed at the top; logs the first fault.
  bool Validate() const;

  // --- materials --------------------------------------------------------------------
  // Frees the old table (and its materials unless borrowed); allocates n
  // slots and, with create, n fresh materials. false (nothing kept) on failure.
  bool AllocateMaterials(int32_t n, bool create);
  int32_t MaterialCount() const { return static_cast<int32_t>(materials.size()); }
  // Index of the first material of that name, or kGeometryNoMaterial (logged).
  uint16_t GetMaterialIndex(const zString& name) const;
  zMaterial* GetMaterial(int32_t index) const;

  // --- counts -----------------------------------------------------------------------
  int32_t VertexCount() const { return static_cast<int32_t>(vertices.size()); }
  int32_t PolygonCount() const { return static_cast<int32_t>(polygons.size()); }
  int32_t BindingCount() const { return static_cast<int32_t>(bindings.size()); }
  int32_t BoneCount() const { return static_cast<int32_t>(bone_names.size()); }
  bool HasSkin() const { return !skin.empty() && !bone_names.empty(); }
  // No skin, no tree, more than kGeometrySubdivisionPolygons polygons.
  bool IsSubdivisionCandidate() const {
    return !HasSkin() && !tree && PolygonCount() > kGeometrySubdivisionPolygons;
  }

  // --- collision and ray queries --------------------------------------------------
  // The mesh in the geometry's own space, independent of any item: the
  // vertex positions (w = 1) and three indices per triangle, each polygon
  // of 3 or more corners fanned (c0, ci, ci+1). Every index < positions.size().
  // false (outputs empty) when the geometry has no valid mesh (released,
  // empty or inconsistent).
  bool GetTriangleMesh(std::vector<zVector>& positions, std::vector<uint32_t>& indices) const;

  // --- derived data (zgeometryderived.cpp) -------------------------------------------
  // Each does nothing when its inputs are missing or inconsistent.
  void RecountBindings();           // corner-count sum, as a check (logged when it differs)
  bool ComputeBindingOffsets();     // built once
  uint32_t BindingOffset(int32_t polygon) const { return binding_offsets[polygon]; }
  bool ComputeAdjacency();          // vertex-to-polygon, built once
  void ComputePolygonNormals();     // built once
  void ComputeVertexNormals(bool force);
  void ComputePolygonTangents();    // built once
  void ComputeVertexTangents(bool force);
  // Flag per vertex: 1 when every corner at it can share one output vertex
  // (material index, or -1 for all materials).
  void ComputeVertexSharing(int32_t material);
  void ReleaseVertexSharing() { sharing.clear(); }
  // Bounds of the positions (optionally transformed); (0,0,0,1) twice when empty.
  void ComputeBoundingBox(const zMatrix4* transform = nullptr);

  // --- subdivision (zgeometrytree.cpp) -----------------------------------------------
  // Builds the box tree over the polygons. Needs the mesh (an upload with
  // discard keeps it for subdivision candidates, see
  // kGeometrySubdivisionPolygons). With tool mode NoTool the parent's own
  // mesh and renderer data are then released (the leaves carry them), and
  // when the parent was set up its leaves are set up at once. false when
  // there is no mesh to subdivide.
  bool BuildSubdivision(int32_t minimum_leaf_size);
  void DeleteSubdivision();

  // --- data ---------------------------------------------------------------------------
  zString name;  // the resource key
  zString source_path;
  uint32_t keep_mask = 0;
  std::vector<zMaterial*> materials;  // owned unless kGeometryBorrowedMaterials
  uint32_t render_word = 0;
  uint32_t material_flags = 0;  // OR of the materials' render flags (set-up)
  Korvane* engine;
  uint32_t flags = 0;
  zVector centroid{0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<zVector> vertices;          // x, y, z, w = 1
  std::vector<zVector> vertex_normals;    // per binding, w = 1
  std::vector<zTangentFrame> tangents;    // per binding
  std::vector<zVector> colors;            // per binding: r, g, b, (unused)
  int32_t uv_set_count = 0;               // 0 .. 3
  std::vector<zVector2> uvs[kGeometryUVSetCount];  // per binding
  float far_distance = -1.0f;             // "ZFar"; -1: none
  zGeometry* lod_proxy = nullptr;         // not owned (a resource of the set)
  float lod_distance = 100.0f;
  zGeometry* shadow_proxy = nullptr;      // not owned
  std::vector<uint32_t> bindings;         // vertex index per corner
  std::vector<uint32_t> binding_offsets;  // per polygon (ComputeBindingOffsets)
  std::vector<zPolygon> polygons;
  std::vector<zString> bone_names;
  std::vector<zSkinWeight> skin;          // per vertex
  bool rigid = true;
  std::vector<zVector> polygon_normals;   // per polygon, w = 1
  std::vector<zTangentFrame> polygon_tangents;
  // Vertex-to-polygon adjacency: the polygons of vertex v are
  // adjacency[adjacency_start[v] .. + adjacency_count[v]).
  std::vector<uint32_t> adjacency;
  std::vector<uint32_t> adjacency_start;
  std::vector<uint32_t> adjacency_count;
  std::vector<uint8_t> sharing;           // per vertex (ComputeVertexSharing)
  zMinMax bounds;                         // w = 1
  zGeometryNode* tree = nullptr;          // owned
  void* renderer_data = nullptr;          // set by the renderer's SetupGeometry
  zGeometryRayData* ray_data = nullptr;   // owned; deleted with the mesh
  zResourceSet* owner = nullptr;

 private:
  void ReleaseMaterials();
  bool MeshConsistent() const;
};

// One node of the box tree: bounds of its polygons, children or a leaf
// geometry (which borrows the parent's materials).
class zGeometryNode {
 public:
  explicit zGeometryNode(Korvane* engine) : engine(engine) {}
  zGeometryNode(const zGeometryNode&) = delete;
  zGeometryNode& operator=(const zGeometryNode&) = delete;
  ~zGeometryNode();

  Korvane* engine;
  bool visible = false;  // result of the renderer's last test
  zVector min{0.0f, 0.0f, 0.0f, 1.0f};
  zVector max{0.0f, 0.0f, 0.0f, 1.0f};
  zGeometryNode* parent = nullptr;
  zGeometryNode* left = nullptr;   // owned
  zGeometryNode* right = nullptr;  // owned
  zGeometry* leaf = nullptr;       // owned
  int32_t split_axis = 0;          // 0 x, 1 y, 2 z
  float split_position = 0.0f;
};
