// zgeo's importer: Assimp's scene walked node by node into one zGeometry.
#include "tools/zgeo/zgeoimport.h"

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "core/zresources.h"

namespace {

// Applies the top three rows of Assimp's row-major matrix to v with homogeneous weight w: w = 1
// for a position adds the translation column (a4, b4, c4), and w = 0 for a normal leaves it out.
// The fourth row is ignored and the result's w is always 1.
zVector Transform(const aiMatrix4x4& m, const aiVector3D& v, float w) {
  return zVector{m.a1 * v.x + m.a2 * v.y + m.a3 * v.z + m.a4 * w, m.b1 * v.x + m.b2 * v.y + m.b3 * v.z + m.b4 * w,
                 m.c1 * v.x + m.c2 * v.y + m.c3 * v.z + m.c4 * w, 1.0f};
}

// Collects the scene into g. Each polygon corner pushes one binding and one entry into normals,
// colors and every uvs set, so all these vectors stay as long as g.bindings. The flags record
// whether any mesh really supplied a channel. skin gets one entry per vertex and stays aligned
// with g.vertices.
struct Builder {
  const aiScene* scene;
  zGeometry& g;
  bool any_colors = false;
  bool any_normals = false;
  // Highest UV set index seen in any mesh plus one; for example, a mesh with sets 0 and 1 makes it
  // 2.
  int32_t uv_sets = 0;
  // Per-corner channels gathered with a present flag, filled at the end.
  std::vector<zVector> normals, colors;
  std::vector<zVector2> uvs[kGeometryUVSetCount];
  std::vector<zSkinWeight> skin;
  bool skinned = false;

  // Looks up the name with a linear search, so meshes that name the same bone share one index; an
  // unknown name is appended and gets the next index.
  uint16_t Bone(const aiString& name) {
    for (size_t i = 0; i < g.bone_names.size(); ++i)
      if (g.bone_names[i] == name.C_Str()) return static_cast<uint16_t>(i);
    g.bone_names.push_back(zString(name.C_Str()));
    return static_cast<uint16_t>(g.bone_names.size() - 1);
  }

  // base is the vertex count before this mesh, so the mesh's local face indices become global
  // ones. For example, after a first mesh of 8 vertices, index 2 here becomes binding 10.
  void Mesh(const aiMesh* mesh, const aiMatrix4x4& transform) {
    const uint32_t base = static_cast<uint32_t>(g.vertices.size());
    // A skinned mesh is in its bind pose already: node transforms would move it twice.
    const aiMatrix4x4 m = mesh->HasBones() ? aiMatrix4x4() : transform;
    // The inverse transpose keeps normals perpendicular to surfaces under non-uniform scale;
    // Inverse() works in place and returns the matrix that Transpose() then changes.
    aiMatrix4x4 normal_matrix = m;
    normal_matrix.Inverse().Transpose();
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) g.vertices.push_back(Transform(m, mesh->mVertices[v], 1.0f));
    // Appended even for meshes without bones, so skin indices keep lining up with g.vertices.
    std::vector<zSkinWeight> weights(mesh->mNumVertices);
    if (mesh->HasBones()) {
      skinned = true;
      for (unsigned b = 0; b < mesh->mNumBones; ++b) {
        const aiBone* bone = mesh->mBones[b];
        const uint16_t index = Bone(bone->mName);
        for (unsigned k = 0; k < bone->mNumWeights; ++k) {
          const aiVertexWeight& w = bone->mWeights[k];
          // Drops weights that name a vertex outside the mesh, and weights that are not positive;
          // the negated form also drops NaN.
          if (w.mVertexId >= mesh->mNumVertices || !(w.mWeight > 0.0f)) continue;
          zSkinWeight& s = weights[w.mVertexId];
          // Keep the four strongest.
          int weakest = 0;
          for (int i = 1; i < 4; ++i)
            if (s.weight[i] < s.weight[weakest]) weakest = i;
          if (w.mWeight > s.weight[weakest]) {
            s.weight[weakest] = w.mWeight;
            s.bone[weakest] = index;
          }
        }
      }
      // Rescales the kept weights to sum to 1; for example, kept 0.4, 0.3, 0.1, 0.1 (sum 0.9)
      // become 0.444, 0.333, 0.111, 0.111. A vertex with no weight is left alone, which avoids
      // dividing by zero.
      for (zSkinWeight& s : weights) {
        const float sum = s.weight[0] + s.weight[1] + s.weight[2] + s.weight[3];
        if (sum > 0.0f)
          for (float& f : s.weight) f /= sum;
      }
    }
    skin.insert(skin.end(), weights.begin(), weights.end());
    // Narrowed to uint16_t; zgeoImport later rejects any index not below g.materials.size().
    const uint16_t material = static_cast<uint16_t>(mesh->mMaterialIndex);
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      // Points and lines (fewer than 3 corners) are skipped, as are faces whose corner count does
      // not fit the uint16_t count.
      if (face.mNumIndices < 3 || face.mNumIndices > 65535) continue;
      g.polygons.push_back(zPolygon{static_cast<uint16_t>(face.mNumIndices), material});
      for (unsigned c = 0; c < face.mNumIndices; ++c) {
        const unsigned v = face.mIndices[c];
        g.bindings.push_back(base + v);
        zVector n{0.0f, 0.0f, 0.0f, 1.0f};
        if (mesh->HasNormals()) {
          n = Transform(normal_matrix, mesh->mNormals[v], 0.0f);
          const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
          // A zero-length normal stays zero instead of being divided by zero.
          if (len > 0.0f) n = zVector{n.x / len, n.y / len, n.z / len, 1.0f};
          any_normals = true;
        }
        normals.push_back(n);
        // White when the mesh has no colour set 0; the file's alpha is replaced by 1.
        zVector color{1.0f, 1.0f, 1.0f, 1.0f};
        if (mesh->HasVertexColors(0)) {
          const aiColor4D& k = mesh->mColors[0][v];
          color = zVector{k.r, k.g, k.b, 1.0f};
          any_colors = true;
        }
        colors.push_back(color);
        // Every set gets a value for every corner, a default zVector2 when this mesh lacks it, so
        // a set supplied by only one mesh still lines up with the corners of the others.
        for (int s = 0; s < kGeometryUVSetCount; ++s) {
          zVector2 uv;
          if (mesh->HasTextureCoords(static_cast<unsigned>(s))) {
            uv = zVector2{mesh->mTextureCoords[s][v].x, mesh->mTextureCoords[s][v].y};
            uv_sets = std::max(uv_sets, s + 1);
          }
          uvs[s].push_back(uv);
        }
      }
    }
  }

  // Multiplies transforms from the root down, depth first, so a mesh receives the product of all
  // its ancestors. Out-of-range mesh indices are skipped, and a mesh referenced by several nodes
  // is appended once per reference.
  void Node(const aiNode* node, const aiMatrix4x4& parent) {
    const aiMatrix4x4 global = parent * node->mTransformation;
    for (unsigned i = 0; i < node->mNumMeshes; ++i)
      if (node->mMeshes[i] < scene->mNumMeshes) Mesh(scene->mMeshes[node->mMeshes[i]], global);
    for (unsigned i = 0; i < node->mNumChildren; ++i) Node(node->mChildren[i], global);
  }

  // Only the first texture of the given type is used. Nothing happens without an engine, with an
  // empty file name, or when texture creation fails; a UV index at or above kMaterialUVSetCount
  // falls back to set 0.
  void Texture(zMaterial& m, const aiMaterial* source, aiTextureType type, int32_t channel) {
    aiString file;
    unsigned uv = 0;
    if (aiGetMaterialTexture(source, type, 0, &file, nullptr, &uv, nullptr, nullptr, nullptr, nullptr) != AI_SUCCESS)
      return;
    if (!g.engine || file.length == 0) return;
    zTexture* texture = g.engine->CreateTexture(file.C_Str(), kTextureRGBA8, 0, false, 0.5f);
    if (!texture) return;
    const uint8_t set = static_cast<uint8_t>(uv < kMaterialUVSetCount ? uv : 0);
    if (zTextureStage* stage = m.StageForChannel(channel, texture, kUVSourceUVMap, set)) stage->active = true;
  }

  bool Materials() {
    // At least one material is allocated even when the file has none, so polygons with material 0
    // pass the later range check. More than 65535 is refused because a polygon stores its material
    // in a uint16_t.
    const unsigned n = scene->mNumMaterials > 0 ? scene->mNumMaterials : 1;
    if (n > 65535 || !g.AllocateMaterials(static_cast<int32_t>(n), true)) return false;
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
      const aiMaterial* source = scene->mMaterials[i];
      zMaterial& m = *g.materials[i];
      aiString name;
      if (aiGetMaterialString(source, AI_MATKEY_NAME, &name) == AI_SUCCESS) m.name = zString(name.C_Str());
      aiColor4D c;
      if (aiGetMaterialColor(source, AI_MATKEY_COLOR_DIFFUSE, &c) == AI_SUCCESS) m.diffuse = {c.r, c.g, c.b, c.a};
      if (aiGetMaterialColor(source, AI_MATKEY_COLOR_SPECULAR, &c) == AI_SUCCESS) m.specular = {c.r, c.g, c.b, c.a};
      // Imported models are lit with their smooth normals.
      m.render_flags |= kMaterialRenderSmooth;
      Texture(m, source, aiTextureType_DIFFUSE, kChannelDiffuse);
      Texture(m, source, aiTextureType_NORMALS, kChannelNormal);
    }
    return true;
  }
};

}  // namespace

bool zgeoImport(const std::string& path, zGeometry& g, std::string& error) {
  // Duplicate vertices are merged before the walk, so corners sharing one position and attributes
  // share one vertex.
  const unsigned flags = aiProcess_JoinIdenticalVertices | aiProcess_ValidateDataStructure | aiProcess_FindDegenerates;
  const aiScene* scene = aiImportFile(path.c_str(), flags);
  if (!scene) {
    error = std::string("cannot import: ") + aiGetErrorString();
    return false;
  }
  Builder b{scene, g};
  // Materials come first; Node is skipped when they fail, though the scene is still released.
  bool ok = b.Materials();
  if (!ok) error = "cannot allocate the materials";
  if (ok && scene->mRootNode) b.Node(scene->mRootNode, aiMatrix4x4());
  // Everything needed has already been copied into g and b, so the scene can be released here.
  aiReleaseImport(scene);
  if (!ok) return false;
  if (g.polygons.empty()) {
    error = "the file holds no polygon";
    return false;
  }
  // A material index from the file may exceed the allocated count; that fails the whole import
  // even though g is already partly filled.
  for (const zPolygon& p : g.polygons)
    if (p.material >= g.materials.size()) {
      error = "a mesh names a material the file does not have";
      return false;
    }
  // A channel no mesh supplied is not moved, so g keeps whatever it held for it.
  if (b.any_normals) {
    g.vertex_normals.swap(b.normals);
    g.render_word |= kGeometryLit;
  }
  if (b.any_colors) g.colors.swap(b.colors);
  g.uv_set_count = b.uv_sets;
  // Only the used sets are moved; for example, with uv_sets 1, b.uvs[1] and b.uvs[2] are
  // discarded.
  for (int s = 0; s < b.uv_sets; ++s) g.uvs[s].swap(b.uvs[s]);
  if (b.skinned && !g.bone_names.empty()) g.skin.swap(b.skin);
  if (!g.Validate()) {
    error = "the imported mesh is inconsistent";
    return false;
  }
  return true;
}
