// zGL3Renderer: geometry uploads. Each triangle list of the conversion goes
// into a static vertex buffer (layout in gl3/gl/zgl3geometry.h) and a static
// 16-bit index buffer; the vertex bytes are counted in the geometry memory.
#include <cstring>
#include <new>

#include "core/zgeometry.h"
#include "core/zgeometrytrilist.h"
#include "framework/data_structure/zlog.h"
#include "gl3/gl/zgl3api.h"
#include "gl3/gl/zgl3geometry.h"
#include "gl3/zgl3renderer.h"

namespace {

// Appends n floats per vertex of an attribute.
template <class T, class Get>
void Pack(std::vector<uint8_t>& out, const std::vector<T>& values, int n, Get get) {
  // get fills up to four floats and only the first n are appended, so each value adds n*4 bytes; 3
  // floats over 100 vertices add 1200 bytes.
  for (const T& v : values) {
    float f[4];
    get(v, f);
    const size_t at = out.size();
    out.resize(at + sizeof(float) * n);
    std::memcpy(&out[at], f, sizeof(float) * n);
  }
}

// The buffer size so far, which is the byte offset where the next attribute starts.
int32_t Offset(const std::vector<uint8_t>& out) { return static_cast<int32_t>(out.size()); }

}  // namespace

bool zGL3Renderer::SetupGeometry(zGeometry* geometry) {
  if (!geometry) return false;
  // Geometry that is already uploaded is left as it is and counts as success.
  if (geometry->renderer_data) return true;
  if (!IsReady()) {
    ZLOG_ERROR("zGL3Renderer::SetupGeometry") << "cannot setup geometry '" << geometry->name
                                              << "', system not ready.\n";
    return false;
  }
  if (geometry->vertices.empty() || geometry->polygons.empty() || geometry->bindings.empty()) {
    ZLOG_ERROR("zGL3Renderer::SetupGeometry") << "cannot setup geometry '" << geometry->name
                                              << "', geometry is empty.\n";
    return false;
  }
  zGL3GeometryData* data = new (std::nothrow) zGL3GeometryData;
  if (!data) {
    ZLOG_ERROR("zGL3Renderer::SetupGeometry") << "!! Error, failed to allocate BO holding structures!\n";
    return false;
  }
  // Attached before any further step so that every later failure can go through ReleaseGeometry,
  // which frees data and any buffers already made.
  geometry->renderer_data = data;
  std::vector<zGeometryTrilist> lists;
  geometry->ComputeBindingOffsets();
  if (!zGeometryTrilist::GeometryToTriangleList(geometry, kTrilistMaxTriangles, true, lists)) {
    ReleaseGeometry(geometry);
    return false;
  }
  data->lists.resize(lists.size());
  for (size_t l = 0; l < lists.size(); ++l) {
    const zGeometryTrilist& list = lists[l];
    zGL3GeometryList& record = data->lists[l];
    record.material = list.material;
    record.index_count = list.triangle_count * 3;
    // Indices are stored as uint16_t, so a list over 65535 vertices is refused, as is one whose
    // index count is not three per triangle.
    if (list.vertex_count > 65535 || list.indices.size() != static_cast<size_t>(record.index_count)) {
      ZLOG_ERROR("zGL3Renderer::SetupGeometry") << "index VBO creation error.\n";
      ReleaseGeometry(geometry);
      return false;
    }
    std::vector<uint16_t> indices(list.indices.begin(), list.indices.end());
    zgl.GenBuffers(1, &record.index_buffer);
    zgl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, record.index_buffer);
    zgl.BufferData(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(indices.size() * 2), indices.data(),
                   GL_STATIC_DRAW_ARB);
    zgl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    record.palette = list.palette;
    record.palette_count = static_cast<int32_t>(list.palette.size());
    // Sized to the palette: one default matrix per bone index.
    record.skin_matrices.assign(list.palette.size(), zMatrix4());

    std::vector<uint8_t> vb;
    // The 64 bytes per vertex are only a reserve; the vector grows past it if more is appended.
    vb.reserve(static_cast<size_t>(list.vertex_count) * 64);
    Pack(vb, list.vertices, 3, [](const zVector& v, float* f) { f[0] = v.x, f[1] = v.y, f[2] = v.z; });
    if (!list.normals.empty()) {
      // Positions come first, so normals start at 12 bytes times the vertex count, e.g. 1200 for
      // 100 vertices.
      record.normal_offset = Offset(vb);
      Pack(vb, list.normals, 3, [](const zVector& v, float* f) { f[0] = v.x, f[1] = v.y, f[2] = v.z; });
    }
    if (!list.tangents.empty()) {
      record.tangent_offset = Offset(vb);
      Pack(vb, list.tangents, 3, [](const zTangentFrame& t, float* f) {
        f[0] = t.tangent.x, f[1] = t.tangent.y, f[2] = t.tangent.z;
      });
      // Bitangents follow all the tangents rather than being interleaved with them.
      record.bitangent_offset = Offset(vb);
      Pack(vb, list.tangents, 3, [](const zTangentFrame& t, float* f) {
        f[0] = t.bitangent.x, f[1] = t.bitangent.y, f[2] = t.bitangent.z;
      });
    }
    if (!list.skin.empty()) {
      record.palette_offset = Offset(vb);
      // The four palette slots are copied as raw bytes, so the weights start 4 bytes per vertex
      // later.
      for (const zTrilistSkin& s : list.skin) vb.insert(vb.end(), s.slot, s.slot + 4);
      record.weight_offset = Offset(vb);
      Pack(vb, list.skin, 4, [](const zTrilistSkin& s, float* f) {
        // Weights are scaled to 0..255 but stay floats; a weight of 0.5 is stored as 127.5.
        for (int k = 0; k < 4; ++k) f[k] = s.weight[k] * 255.0f;
      });
    }
    if (!list.colors.empty()) {
      record.color_offset = Offset(vb);
      Pack(vb, list.colors, 3, [](const zVector& c, float* f) { f[0] = c.x, f[1] = c.y, f[2] = c.z; });
    }
    // Bounded by both the list's set count and kGeometryUVSetCount.
    for (int32_t s = 0; s < list.uv_set_count && s < kGeometryUVSetCount; ++s) {
      record.uv_offset[s] = Offset(vb);
      Pack(vb, list.uvs[s], 2, [](const zVector2& uv, float* f) { f[0] = uv.x, f[1] = uv.y; });
    }
    record.vertex_bytes = Offset(vb);
    // ReleaseGeometry subtracts this again.
    geometry_memory_ += record.vertex_bytes;
    zgl.GenBuffers(1, &record.vertex_buffer);
    zgl.BindBuffer(GL_ARRAY_BUFFER_ARB, record.vertex_buffer);
    zgl.BufferData(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(vb.size()), vb.data(), GL_STATIC_DRAW_ARB);
    zgl.BindBuffer(GL_ARRAY_BUFFER_ARB, 0);
  }
  lists.clear();
  // With discarding on, the CPU-side data is dropped once it is on the GPU, keeping what keep_mask
  // marks plus kGeometryKeepRenderer.
  if (DiscardUploadedData()) geometry->ReleaseData(geometry->keep_mask | kGeometryKeepRenderer);
  return true;
}

void zGL3Renderer::ReleaseGeometry(zGeometry* geometry) {
  if (!geometry || !geometry->renderer_data) return;
  auto* data = static_cast<zGL3GeometryData*>(geometry->renderer_data);
  for (zGL3GeometryList& record : data->lists) {
    // Records not yet uploaded when a setup failed hold zero bytes and zero buffer names, so they
    // subtract nothing and delete nothing.
    geometry_memory_ -= record.vertex_bytes;
    // The memory count is updated even while the window is closed, but buffers are deleted only
    // while it is open.
    if (window_.IsOpen()) {
      if (record.index_buffer) zgl.DeleteBuffers(1, &record.index_buffer);
      if (record.vertex_buffer) zgl.DeleteBuffers(1, &record.vertex_buffer);
    }
  }
  delete data;
  geometry->renderer_data = nullptr;
}
