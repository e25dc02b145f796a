// GColMeshTree's solid properties: whether the triangles close a volume,
// and the volume integrals (1, x, y, z, x², y², z², xy, yz, zx) summed over
// the triangles by the divergence theorem, in double precision about the
// middle of the vertices so that far-off meshes keep their digits.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/math/zvectorops.h"
#include "physic/gcolmeshtree.h"

namespace {

// A vertex by the bits of its position: split copies of one corner are the same vertex.
using VertexKey = std::array<uint32_t, 3>;
using EdgeKey = std::array<uint32_t, 6>;

VertexKey KeyOf(const float* p) {
  VertexKey k;
  for (int i = 0; i < 3; ++i) {
    const float f = p[i] == 0.0f ? 0.0f : p[i];  // -0 and +0 are one place
    std::memcpy(&k[i], &f, sizeof f);
  }
  return k;
}

EdgeKey Edge(const VertexKey& a, const VertexKey& b) { return {a[0], a[1], a[2], b[0], b[1], b[2]}; }

// Per axis, for the triangle's coordinates w0, w1, w2 (after Eberly).
void Subexpressions(double w0, double w1, double w2, double& f1, double& f2, double& f3, double& g0, double& g1,
                    double& g2) {
  const double t0 = w0 + w1;
  f1 = t0 + w2;
  const double t1 = w0 * w0;
  const double t2 = t1 + w1 * t0;
  f2 = t2 + w2 * f1;
  f3 = w0 * t1 + w1 * t2 + w2 * f2;
  g0 = f2 + w0 * (f1 + w0);
  g1 = f2 + w1 * (f1 + w1);
  g2 = f2 + w2 * (f1 + w2);
}

}  // namespace

void GColMeshTree::ComputeSolid(const float* positions, const int32_t* indices, const std::vector<int32_t>& kept) {
  solid_ = false;
  volume_ = 0.0f;
  centroid_ = zVector();
  unit_inertia_ = zMatrix3();
  if (kept.empty()) return;
  // Closed: the directed edges, reversed, are the same set again.
  std::vector<EdgeKey> forward, backward;
  forward.reserve(kept.size() * 3);
  backward.reserve(kept.size() * 3);
  for (int32_t t : kept) {
    VertexKey v[3];
    for (int k = 0; k < 3; ++k) v[k] = KeyOf(positions + static_cast<size_t>(indices[t * 3 + k]) * 3);
    for (int k = 0; k < 3; ++k) {
      forward.push_back(Edge(v[k], v[(k + 1) % 3]));
      backward.push_back(Edge(v[(k + 1) % 3], v[k]));
    }
  }
  std::sort(forward.begin(), forward.end());
  std::sort(backward.begin(), backward.end());
  if (forward != backward) return;

  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (int32_t t : kept)
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 3; ++a) {
        const double c = positions[static_cast<size_t>(indices[t * 3 + k]) * 3 + a];
        lo[a] = std::min(lo[a], c);
        hi[a] = std::max(hi[a], c);
      }
  const double mid[3] = {0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2])};
  const double extent = std::max(hi[0] - lo[0], std::max(hi[1] - lo[1], hi[2] - lo[2]));

  double in[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int32_t t : kept) {
    double x[3], y[3], z[3];
    for (int k = 0; k < 3; ++k) {
      const float* p = positions + static_cast<size_t>(indices[t * 3 + k]) * 3;
      x[k] = p[0] - mid[0], y[k] = p[1] - mid[1], z[k] = p[2] - mid[2];
    }
    const double a1 = x[1] - x[0], b1 = y[1] - y[0], c1 = z[1] - z[0];
    const double a2 = x[2] - x[0], b2 = y[2] - y[0], c2 = z[2] - z[0];
    const double d0 = b1 * c2 - b2 * c1, d1 = a2 * c1 - a1 * c2, d2 = a1 * b2 - a2 * b1;
    double f1x, f2x, f3x, g0x, g1x, g2x, f1y, f2y, f3y, g0y, g1y, g2y, f1z, f2z, f3z, g0z, g1z, g2z;
    Subexpressions(x[0], x[1], x[2], f1x, f2x, f3x, g0x, g1x, g2x);
    Subexpressions(y[0], y[1], y[2], f1y, f2y, f3y, g0y, g1y, g2y);
    Subexpressions(z[0], z[1], z[2], f1z, f2z, f3z, g0z, g1z, g2z);
    in[0] += d0 * f1x;
    in[1] += d0 * f2x, in[2] += d1 * f2y, in[3] += d2 * f2z;
    in[4] += d0 * f3x, in[5] += d1 * f3y, in[6] += d2 * f3z;
    in[7] += d0 * (y[0] * g0x + y[1] * g1x + y[2] * g2x);
    in[8] += d1 * (z[0] * g0y + z[1] * g1y + z[2] * g2y);
    in[9] += d2 * (x[0] * g0z + x[1] * g1z + x[2] * g2z);
  }
  static const double kScale[10] = {1.0 / 6,  1.0 / 24, 1.0 / 24, 1.0 / 24,  1.0 / 60,
                                     1.0 / 60, 1.0 / 60, 1.0 / 120, 1.0 / 120, 1.0 / 120};
  for (int i = 0; i < 10; ++i) in[i] *= kScale[i];
  // Triangles facing inwards give the same integrals negated.
  if (in[0] < 0.0)
    for (double& v : in) v = -v;
  const double volume = in[0];
  // A flat or needle-thin mesh holds (next to) no volume.
  if (!(volume > 1e-6 * extent * extent * extent) || !std::isfinite(volume)) return;
  const double c[3] = {in[1] / volume, in[2] / volume, in[3] / volume};
  // Second moments of a unit mass about the centre.
  const double xx = in[4] / volume - c[0] * c[0], yy = in[5] / volume - c[1] * c[1], zz = in[6] / volume - c[2] * c[2];
  const double xy = in[7] / volume - c[0] * c[1], yz = in[8] / volume - c[1] * c[2], zx = in[9] / volume - c[2] * c[0];
  const double tensor[9] = {yy + zz, -xy, -zx, -xy, zz + xx, -yz, -zx, -yz, xx + yy};
  for (int i = 0; i < 9; ++i) {
    if (!std::isfinite(tensor[i])) return;
    unit_inertia_.s[i] = static_cast<float>(tensor[i]);
  }
  volume_ = static_cast<float>(volume);
  centroid_ = zVec(static_cast<float>(c[0] + mid[0]), static_cast<float>(c[1] + mid[1]), static_cast<float>(c[2] + mid[2]));
  solid_ = true;
}
