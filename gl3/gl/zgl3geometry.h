#pragma once
// Device data of a geometry uploaded by the OpenGL renderer
// (zGeometry::renderer_data): one record per triangle list of the
// conversion (core/zgeometrytrilist.h), each list in two static buffer
// objects.
//
// Vertex buffer of one list (n vertices), attributes one after the other,
// each tightly packed; offsets are byte offsets into the buffer, -1 when the
// list lacks the attribute:
//   positions     3 floats per vertex, offset 0
//   normals       3 floats            normal_offset
//   tangents      3 floats            tangent_offset   } lists with tangent
//   bitangents    3 floats            bitangent_offset } frames
//   palette slots 4 unsigned bytes    palette_offset   } skinned lists; the
//   weights       4 floats, x 255     weight_offset    } bone of slot s is palette[s]
//   colours       3 floats (r, g, b)  color_offset
//   UV set s      2 floats            uv_offset[s], for each set the list has
// Index buffer: index_count 16-bit indices, three per triangle.

#include <cstdint>
#include <vector>

#include "framework/math/zmathtypes.h"

struct zGL3GeometryList {
  int32_t index_count = 0;
  uint32_t index_buffer = 0;
  uint32_t vertex_buffer = 0;
  int32_t normal_offset = -1;
  int32_t tangent_offset = -1;
  int32_t bitangent_offset = -1;
  int32_t palette_offset = -1;
  int32_t weight_offset = -1;
  int32_t color_offset = -1;
  int32_t uv_offset[3] = {-1, -1, -1};
  int32_t vertex_bytes = 0;  // counted in the renderer's geometry memory
  int32_t palette_count = 0;
  std::vector<uint16_t> palette;      // bone indices of the geometry
  std::vector<zMatrix4> skin_matrices;  // scratch, one per palette entry
  uint16_t material = 0;
};

struct zGL3GeometryData {
  std::vector<zGL3GeometryList> lists;
};
