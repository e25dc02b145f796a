// zGeometryTrilist: the conversion of a geometry into triangle lists.
#include "core/zgeometrytrilist.h"

#include <algorithm>

#include "core/korvane.h"
#include "core/zmaterial.h"
#include "framework/data_structure/zlog.h"
#include "framework/system/ztimingmeter.h"

namespace {

// State shared by the sizing and filling passes for one material. remap maps a geometry vertex to
// its number in the current list, -1 when unused, and is reset at the start of each pass. overflow
// records any polygon with more corners than kGeometryMaxMappedCorners, for one warning at the
// end.
struct Walk {
  zGeometry& g;
  int32_t material;
  int32_t max_triangles;
  bool skinned;
  std::vector<int32_t>& remap;
  bool overflow = false;

  bool Takes(const zPolygon& p) const { return p.corner_count >= 3 && p.material == material; }
  // Counts the corners used from a polygon, capped at kGeometryMaxMappedCorners; a polygon gives
  // Mapped - 2 fan triangles.
  static int32_t Mapped(const zPolygon& p) {
    return p.corner_count < kGeometryMaxMappedCorners ? p.corner_count : kGeometryMaxMappedCorners;
  }

  // Sizing pass from polygon `start`: counts what one list takes and answers
  // the first polygon not taken.
  size_t Size(size_t start, int32_t& triangles, int32_t& vertex_count, std::vector<uint16_t>& palette) {
    std::fill(remap.begin(), remap.end(), -1);
    triangles = vertex_count = 0;
    palette.clear();
    const size_t np = g.polygons.size();
    size_t p = start;
    for (; p < np; ++p) {
      const zPolygon& poly = g.polygons[p];
      if (!Takes(poly)) continue;
      const int32_t mapped = Mapped(poly);
      // The check applies only to a non-empty list, so a polygon with more triangles than
      // max_triangles still forms a list of its own and the walk always advances. Example: with
      // max 4 and 3 triangles taken, a quad adds 2, 5 > 4, so the quad starts the next list.
      if (triangles > 0 && triangles + mapped - 2 > max_triangles) break;
      const uint32_t first = g.binding_offsets[p];
      if (skinned) {
        // The bones this polygon adds; a list that would pass 28 bones ends
        // before it, so the palette is cut before it overflows.
        uint16_t added[kTrilistPaletteSafeguard];
        int32_t n_added = 0;
        bool too_many = false;
        for (int32_t c = 0; c < mapped && !too_many; ++c) {
          const zSkinWeight& w = g.skin[g.bindings[first + c]];
          for (uint16_t bone : w.bone) {
            if (std::find(palette.begin(), palette.end(), bone) != palette.end() ||
                std::find(added, added + n_added, bone) != added + n_added)
              continue;
            if (static_cast<int32_t>(palette.size()) + n_added >= kTrilistMaxBones) {
              too_many = true;
              break;
            }
            added[n_added++] = bone;
          }
        }
        // On a non-empty list the polygon waits for the next list. As the first polygon of a list
        // it is taken with the bones gathered so far, and Fill gives its other bones weight 0.
        if (too_many && triangles > 0) break;
        if (too_many) ZLOG_ERROR("zGeometryTrilist::GeometryToTriangleList") << "Bone array safeguard exceeded!\n";
        palette.insert(palette.end(), added, added + n_added);
      }
      // Shared vertices are counted once per list, others once per corner. Fill must number
      // vertices in exactly this order, because the arrays are sized from this count.
      for (int32_t c = 0; c < mapped; ++c) {
        const uint32_t v = g.bindings[first + c];
        if (g.sharing[v]) {
          if (remap[v] < 0) remap[v] = vertex_count++;
        } else {
          ++vertex_count;
        }
      }
      triangles += mapped - 2;
    }
    return p;
  }

  // Second pass over the polygons Size accepted: made numbers the output vertices in Size's order
  // and ends at vertex_count. Positions and skin come from the vertex v, the other attributes from
  // the binding b.
  void Fill(size_t start, size_t end, zGeometryTrilist& list) {
    std::fill(remap.begin(), remap.end(), -1);
    const size_t nb = g.bindings.size();
    const bool normals = !list.normals.empty(), tangents = !list.tangents.empty(), colors = !list.colors.empty();
    int32_t made = 0;
    size_t tri = 0;
    uint32_t corner[kGeometryMaxMappedCorners];
    for (size_t p = start; p < end; ++p) {
      const zPolygon& poly = g.polygons[p];
      if (!Takes(poly)) continue;
      if (poly.corner_count > kGeometryMaxMappedCorners) overflow = true;
      const int32_t mapped = Mapped(poly);
      const uint32_t first = g.binding_offsets[p];
      for (int32_t c = 0; c < mapped; ++c) {
        const uint32_t b = first + c;
        const uint32_t v = g.bindings[b];
        if (g.sharing[v] && remap[v] >= 0) {
          corner[c] = static_cast<uint32_t>(remap[v]);
          continue;
        }
        const int32_t o = made++;
        list.vertices[o] = g.vertices[v];
        if (normals) list.normals[o] = g.vertex_normals[b];
        if (tangents) list.tangents[o] = g.tangents[b];
        if (colors) list.colors[o] = g.colors[b];
        for (int32_t s = 0; s < list.uv_set_count; ++s)
          if (g.uvs[s].size() == nb) list.uvs[s][o] = g.uvs[s][b];
        if (!list.skin.empty()) {
          const zSkinWeight& w = g.skin[v];
          zTrilistSkin& out = list.skin[o];
          // A bone missing from the palette gets weight 0 in slot 0; otherwise slot is the bone's
          // position in the palette.
          for (int k = 0; k < 4; ++k) {
            auto at = std::find(list.palette.begin(), list.palette.end(), w.bone[k]);
            if (at == list.palette.end()) {
              out.weight[k] = 0.0f;
              out.slot[k] = 0;
            } else {
              out.weight[k] = w.weight[k];
              out.slot[k] = static_cast<uint8_t>(at - list.palette.begin());
            }
          }
        }
        if (g.sharing[v]) remap[v] = o;
        corner[c] = static_cast<uint32_t>(o);
      }
      // Fans over the mapped corners: a pentagon gives (0,1,2), (0,2,3) and (0,3,4), the mapped -
      // 2 triangles Size counted.
      for (int32_t i = 1; i + 1 < mapped; ++i) {
        list.indices[tri++] = corner[0];
        list.indices[tri++] = corner[i];
        list.indices[tri++] = corner[i + 1];
      }
    }
  }
};

}  // namespace

// Each material in turn is cut into lists by alternating two passes. Size finds where a list ends
// and how large it is, and Fill writes it; start then moves to the first polygon not taken.
bool zGeometryTrilist::GeometryToTriangleList(zGeometry* g, int32_t max_triangles, bool optimise,
                                              std::vector<zGeometryTrilist>& out) {
  out.clear();
  zLog << "Converting geometry " << (g ? g->name.CStr() : "") << " to triangle list...\n";
  if (!g || g->polygons.empty() || !g->ComputeBindingOffsets()) {
    ZLOG_ERROR("zGeometryTrilist::GeometryToTriangleList") << "Invalid geometry (" << (g ? g->name.CStr() : "")
                                                           << ").\n";
    return false;
  }
  // 16-bit indices: at most 65535 output vertices, three per triangle.
  if (max_triangles < 1) max_triangles = 1;
  if (max_triangles > 21845) max_triangles = 21845;
  zTimingMeter meter;
  meter.Start();
  std::vector<int32_t> remap(g->vertices.size(), -1);
  // Skin data is used only when there is one weight entry per vertex.
  const bool skinned = g->HasSkin() && g->skin.size() == g->vertices.size();
  const size_t nb = g->bindings.size();
  Walk walk{*g, 0, max_triangles, skinned, remap};
  int64_t total_triangles = 0, total_bones = 0;
  for (int32_t m = 0; m < g->MaterialCount(); ++m) {
    g->ComputeVertexSharing(m);
    // Without a sharing flag per vertex, the conversion stops for this and every later material,
    // keeping the lists built so far and still returning true.
    if (g->sharing.size() != g->vertices.size()) break;
    walk.material = m;
    const zMaterial* material = g->materials[static_cast<size_t>(m)];
    const bool wants_tangents =
        material && (material->render_flags & kMaterialRenderNormalMapTangent) && g->tangents.size() == nb;
    size_t start = 0;
    while (start < g->polygons.size()) {
      int32_t triangles = 0, vertex_count = 0;
      std::vector<uint16_t> palette;
      const size_t end = walk.Size(start, triangles, vertex_count, palette);
      // Zero vertices means no polygon of this material remains from start on.
      if (vertex_count == 0) break;
      out.emplace_back();
      zGeometryTrilist& list = out.back();
      list.vertex_count = vertex_count;
      list.triangle_count = triangles;
      list.vertices.resize(static_cast<size_t>(vertex_count));
      list.indices.resize(static_cast<size_t>(triangles) * 3);
      list.palette = palette;
      if (skinned) list.skin.resize(static_cast<size_t>(vertex_count));
      if (g->vertex_normals.size() == nb) list.normals.resize(static_cast<size_t>(vertex_count));
      if (wants_tangents) list.tangents.resize(static_cast<size_t>(vertex_count));
      if (g->colors.size() == nb) list.colors.resize(static_cast<size_t>(vertex_count));
      list.uv_set_count = g->uv_set_count;
      // Every UV array is zero-filled to vertex_count, including sets beyond uv_set_count.
      for (auto& set : list.uvs) set.assign(static_cast<size_t>(vertex_count), zVector2());
      list.material = static_cast<uint16_t>(m);
      walk.Fill(start, end, list);
      total_triangles += triangles;
      total_bones += static_cast<int64_t>(palette.size());
      start = end;
    }
  }
  g->ReleaseVertexSharing();
  if (walk.overflow)
    ZLOG_WARNING("zGeometryTrilist::GeometryToTriangleList")
        << "One or more polygon(s) vertex count exceeded remapping capability (" << kGeometryMaxMappedCorners
        << ").\n";
  meter.Stop();
  // With no lists the divisor is 1, so the averages print 0 instead of dividing by zero.
  const float lists = out.empty() ? 1.0f : static_cast<float>(out.size());
  zLog << "Done, in " << meter.LastMs() << "ms. Average: " << static_cast<float>(total_triangles) / lists
       << " tri/list, " << static_cast<float>(total_bones) / lists << " bone/list.\n";
  if (optimise && Korvane::State().tool_mode == NoTool && !out.empty()) {
    zLog << "Optimizing triangle list...\n";
    for (zGeometryTrilist& list : out) list.Optimize();
  }
  return true;
}
