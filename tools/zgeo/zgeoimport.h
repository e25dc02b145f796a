#pragma once
// zgeo's importer: standard model files (Wavefront OBJ, glTF 2.0) read
// through Assimp into a zGeometry.

#include <string>

class zGeometry;

// Fills the geometry (which must be empty) from a model file: positions
// (node transforms applied, except to skinned meshes), polygons as in the
// file, per-corner normals, up to three UV sets and vertex colours, one
// material per material of the file (name, diffuse and specular colours,
// diffuse and normal texture file names) and the skin (four strongest bone
// weights per vertex). False with a message in `error`.
bool zgeoImport(const std::string& path, zGeometry& geometry, std::string& error);
