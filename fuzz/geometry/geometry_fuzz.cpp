// Fuzz target over the geometry reader, binary and ASCII forms.
//
// Every root of the document (up to four) is read as a geometry. A read that
// succeeds must leave a consistent geometry (Validate); its derived data and
// triangle lists are computed (small meshes only, to keep runs fast) and
// every list index must name one of its vertices. Then the written form, in
// both the binary and the ASCII form, must read back to the same mesh.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "core/zgeometrytrilist.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"

namespace {

// Reals in the ASCII form pass through decimal text: only finite ones can
// be compared after the trip.
bool Finite(const zGeometry& g) {
  for (const zVector& v : g.vertices)
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
  for (const zVector& c : g.colors)
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return false;
  for (int32_t s = 0; s < g.uv_set_count; ++s)
    for (const zVector2& uv : g.uvs[s])
      if (!std::isfinite(uv.x) || !std::isfinite(uv.y)) return false;
  return true;
}

bool RoundTrip(Korvane* engine, zGeometry& g, bool ascii, zGeometry& out) {
  zMetaFile doc;
  zMetaTag* tag = ascii ? g.AsMetaTagAscii(&doc) : g.AsMetaTag(&doc);
  if (!tag) return false;
  doc.AddRoot(tag);
  std::string text;
  if (!doc.SaveToText(text)) return false;
  zMetaFile back;
  if (!back.Parse(text.data(), text.size(), "written.zml") || !back.Roots().First()) return false;
  return out.FromMetaTag(&back, back.Roots().First());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Korvane* engine = [] {
    Korvane::State().auto_setup = false;
    return new Korvane();
  }();
  zMetaFile doc;
  if (!doc.Parse(reinterpret_cast<const char*>(data), size, "input.zml")) return 0;
  int roots = 0;
  for (zMetaTag* root : doc.Roots()) {
    if (++roots > 4) break;
    zGeometry g(engine);
    if (!g.FromMetaTag(&doc, root)) continue;
    if (!g.Validate()) abort();  // a successful read is consistent
    if (g.BindingCount() <= 4096) {
      g.ComputeVertexNormals(false);
      g.ComputeVertexTangents(false);
      std::vector<zGeometryTrilist> lists;
      zGeometryTrilist::GeometryToTriangleList(&g, 64, true, lists);
      for (const zGeometryTrilist& l : lists) {
        if (l.indices.size() != static_cast<size_t>(l.triangle_count) * 3) abort();
        for (uint32_t i : l.indices)
          if (i >= static_cast<uint32_t>(l.vertex_count)) abort();
        if (l.palette.size() > static_cast<size_t>(kTrilistMaxBones)) abort();
      }
      std::vector<zVector> positions;
      std::vector<uint32_t> indices;
      if (!g.GetTriangleMesh(positions, indices)) abort();
    }
    for (bool ascii : {false, true}) {
      if (ascii && !Finite(g)) continue;
      zGeometry back(engine);
      if (!RoundTrip(engine, g, ascii, back)) {
        fprintf(stderr, "the %s form did not read back\n", ascii ? "ASCII" : "binary");
        abort();
      }
      if (back.bindings != g.bindings || back.VertexCount() != g.VertexCount() ||
          back.MaterialCount() != g.MaterialCount() || back.uv_set_count != g.uv_set_count ||
          back.skin.size() != g.skin.size())
        abort();
    }
  }
  return 0;
}
