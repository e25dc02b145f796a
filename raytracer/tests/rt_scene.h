#pragma once
// Small scenes for the ray tracer's tests and benchmark: meshes made in code
// (a UV sphere, a square, a grid), each with one material.
#include <cmath>
#include <memory>
#include <vector>

#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "framework/math/zvectorops.h"

namespace rttest {

inline void AddQuad(zGeometry& g, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  zPolygon p;
  p.corner_count = 4;
  g.polygons.push_back(p);
  for (uint32_t i : {a, b, c, d}) g.bindings.push_back(i);
}

inline void AddTri(zGeometry& g, uint32_t a, uint32_t b, uint32_t c) {
  zPolygon p;
  p.corner_count = 3;
  g.polygons.push_back(p);
  for (uint32_t i : {a, b, c}) g.bindings.push_back(i);
}

inline std::unique_ptr<zGeometry> NewGeometry(Korvane* engine, const char* name, float r, float g, float b) {
  auto geometry = std::make_unique<zGeometry>(engine);
  geometry->name = name;
  geometry->AllocateMaterials(1, true);
  zMaterial* m = geometry->materials[0];
  m->diffuse = {r, g, b, 1.0f};
  m->specular = {0.0f, 0.0f, 0.0f, 1.0f};
  m->render_flags = kMaterialRenderFixedFunction;
  return geometry;
}

// A UV sphere around the origin, outward winding (counter-clockwise seen
// from outside), smooth normals.
inline std::unique_ptr<zGeometry> Sphere(Korvane* engine, float radius, int segments, int rings, float r, float g,
                                         float b) {
  auto geo = NewGeometry(engine, "sphere", r, g, b);
  for (int i = 0; i <= rings; ++i) {
    const float theta = 3.14159265f * i / rings;
    for (int j = 0; j <= segments; ++j) {
      const float phi = 2.0f * 3.14159265f * j / segments;
      geo->vertices.push_back(zVector{radius * std::sin(theta) * std::cos(phi), radius * std::cos(theta),
                                      radius * std::sin(theta) * std::sin(phi), 1.0f});
    }
  }
  const uint32_t row = static_cast<uint32_t>(segments + 1);
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const uint32_t a = i * row + j, b2 = a + 1, c = a + row + 1, d = a + row;
      AddTri(*geo, a, b2, c);
      AddTri(*geo, a, c, d);
    }
  geo->materials[0]->render_flags |= kMaterialRenderSmooth;
  return geo;
}

// A square of side `size` in the plane y = 0, facing +y.
inline std::unique_ptr<zGeometry> Floor(Korvane* engine, float size, float r, float g, float b) {
  auto geo = NewGeometry(engine, "floor", r, g, b);
  const float h = size * 0.5f;
  geo->vertices = {zVector{-h, 0, -h, 1}, zVector{h, 0, -h, 1}, zVector{h, 0, h, 1}, zVector{-h, 0, h, 1}};
  AddQuad(*geo, 0, 3, 2, 1);
  return geo;
}

// A square of side `size` in the plane z = 0, facing -z (towards a camera
// on the -z side).
inline std::unique_ptr<zGeometry> Wall(Korvane* engine, float size, float r, float g, float b) {
  auto geo = NewGeometry(engine, "wall", r, g, b);
  const float h = size * 0.5f;
  geo->vertices = {zVector{-h, -h, 0, 1}, zVector{h, -h, 0, 1}, zVector{h, h, 0, 1}, zVector{-h, h, 0, 1}};
  AddQuad(*geo, 0, 3, 2, 1);
  return geo;
}

// A bumpy grid of n x n quads (2 n^2 triangles) over [-1, 1]^2 in z = 0.
inline std::unique_ptr<zGeometry> Grid(Korvane* engine, int n) {
  auto geo = NewGeometry(engine, "grid", 0.8f, 0.8f, 0.8f);
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) {
      const float x = -1.0f + 2.0f * j / n, y = -1.0f + 2.0f * i / n;
      geo->vertices.push_back(zVector{x, y, 0.1f * std::sin(x * 17.0f) * std::cos(y * 13.0f), 1.0f});
    }
  const uint32_t row = static_cast<uint32_t>(n + 1);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const uint32_t a = i * row + j;
      AddTri(*geo, a, a + row, a + row + 1);
      AddTri(*geo, a, a + row + 1, a + 1);
    }
  return geo;
}

}  // namespace rttest
