/*
 * Header-only helpers shared by the collision tests: a short vector constructor, builders that add
 * a sphere or a cuboid to an item and return it for further setup, two ways to set an item's
 * transform at unit scale, and a flat grid mesh.
 */
#pragma once
// Small builders shared by the collision tests.
#include "framework/math/zvectorops.h"
#include "physic/gcolitem.h"

inline zVector V(float x, float y, float z) { return zVec(x, y, z); }

inline GColShape* AddSphere(GColItem& item, float r) {
  GColShape* s = item.AddShape();
  s->type = kShapeSphere;
  s->SetRadius(r);
  return s;
}
inline GColShape* AddCuboid(GColItem& item, const zVector& size) {
  GColShape* s = item.AddShape();
  s->type = kShapeCuboid;
  s->dimensions = size;
  return s;
}
inline void Move(GColItem& item, const zVector& p, const zMatrix3& r = zMatrix3()) {
  item.SetTransform(p, r, V(1, 1, 1));
}
inline void Place(GColItem& item, const zVector& p, const zMatrix3& r = zMatrix3()) {
  item.ResetTransform(p, r, V(1, 1, 1));
}
// A flat grid of n x n squares (two triangles each) of the given size at y = 0.
struct GridMesh {
  std::vector<float> positions;
  std::vector<int32_t> indices;
  // Vertices form an (n+1) x (n+1) row-major grid, x fastest, from -size/2 to size/2; n = 64 and
  // size 64 put them at whole numbers from -32 to 32.
  GridMesh(int n, float size) {
    for (int z = 0; z <= n; ++z)
      for (int x = 0; x <= n; ++x) {
        positions.push_back(-size * 0.5f + size * x / n);
        positions.push_back(0.0f);
        positions.push_back(-size * 0.5f + size * z / n);
      }
    for (int z = 0; z < n; ++z)
      for (int x = 0; x < n; ++x) {
        // a is the cell's corner, b is the next one in x, c is the next one in z and d is
        // diagonal; both triangles share the b-c diagonal.
        const int a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
        indices.insert(indices.end(), {a, c, b, b, c, d});
      }
  }
};
