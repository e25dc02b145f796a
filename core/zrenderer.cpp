// zRenderer: the renderer-independent state, the configuration words, fog,
// viewport, item stack, drawing helpers and the statistics overlay.

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <new>

#include "core/korvane.h"
#include "core/zrenderer.h"
#include "core/zgeometry.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/math/ztransform.h"

namespace {

// Pairs a configuration key with its flag bit. system chooses between the system word and the
// control word.
struct WordKey {
  const char* key;
  uint32_t bit;
  bool system;
};

// Every key the configuration reader takes, control word first.
constexpr WordKey kWordKeys[] = {
    {"MotionBlur", kRenderMotionBlur, false},
    {"ShadowMapping", kRenderShadowMapping, false},
    {"Bloom", kRenderBloom, false},
    {"Exposure", kRenderExposure, false},
    {"DepthOfField", kRenderDepthOfField, false},
    {"LinearShadow", kRenderLinearShadow, false},
    {"AmbientOcclusion", kRenderAmbientOcclusion, false},
    {"FramebufferAsTexture", kRenderFramebufferAsTexture, false},
    {"LowResolutionFx", kRenderLowResolutionFx, false},
    {"EnableDebug", kSystemEnableDebug, true},
    {"Antialiasing", kSystemAntialiasing, true},
    {"UseFloatTarget", kSystemUseFloatTarget, true},
    {"OptimizeVideoRam", kSystemOptimizeVideoRam, true},
    {"DisableShader", kSystemDisableShader, true},
    {"DisableMultipleRenderTarget", kSystemDisableMultipleRenderTarget, true},
    {"TextureNoDownscale", kSystemTextureNoDownscale, true},
    {"TextureForceTrueColor", kSystemTextureForceTrueColor, true},
    {"TextureNoCompression", kSystemTextureNoCompression, true},
    {"TextureForceSquare", kSystemTextureForceSquare, true},
};

// The keys the configuration writer emits, in this order.
constexpr WordKey kWrittenKeys[] = {
    {"UseFloatTarget", kSystemUseFloatTarget, true},
    {"Antialiasing", kSystemAntialiasing, true},
    {"DisableShader", kSystemDisableShader, true},
    {"TextureForceSquare", kSystemTextureForceSquare, true},
    {"TextureForceTrueColor", kSystemTextureForceTrueColor, true},
    {"TextureNoCompression", kSystemTextureNoCompression, true},
    {"TextureNoDownscale", kSystemTextureNoDownscale, true},
    {"Bloom", kRenderBloom, false},
    {"Exposure", kRenderExposure, false},
    {"MotionBlur", kRenderMotionBlur, false},
    {"ShadowMapping", kRenderShadowMapping, false},
    {"LinearShadow", kRenderLinearShadow, false},
    {"DepthOfField", kRenderDepthOfField, false},
    {"AmbientOcclusion", kRenderAmbientOcclusion, false},
    {"FramebufferAsTexture", kRenderFramebufferAsTexture, false},
    {"LowResolutionFx", kRenderLowResolutionFx, false},
};

constexpr float kPi = 3.14159265358979f;

// Point p (w = 1) transformed by a row-major matrix for column vectors.
zVector Transform(const zMatrix4& m, float x, float y, float z) {
  // m.s holds sixteen floats row by row, with the translation in s[3], s[7] and s[11]. The
  // result's w is set to 1 and no perspective divide is made.
  const float* s = m.s;
  return {s[0] * x + s[1] * y + s[2] * z + s[3], s[4] * x + s[5] * y + s[6] * z + s[7],
          s[8] * x + s[9] * y + s[10] * z + s[11], 1.0f};
}

}  // namespace

void zRenderer::ApplyView() {
  // Without a view camera, the view, projection and viewport are all left as they were.
  if (!view_camera_) return;
  SetViewMatrix(view_camera_->ViewMatrix());
  float width = 0.0f, height = 0.0f;
  GetOutputSize(width, height);
  // A zero output height falls back to an aspect of 1, which avoids a division by zero.
  float aspect = height > 0.0f ? width / height : 1.0f;
  SetProjectionMatrix(view_camera_->ProjectionMatrix(aspect));
  zVector f = view_camera_->ViewportFractions();
  // The camera gives the viewport as fractions of the output. Example: fractions (0, 0, 0.5, 1) on
  // 1280x720 give x 0, y 0, width 640, height 720.
  SetViewport(static_cast<int32_t>(f.x * width), static_cast<int32_t>(f.y * height),
              static_cast<int32_t>(f.z * width), static_cast<int32_t>(f.w * height));
}

// Only the rectangle is stored in this function.
void zRenderer::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) { StoreViewport(x, y, width, height); }

void zRenderer::ReleaseShader(zRendererShader* shader) {
  if (!shader) return;
  // The shader is removed from shaders_ before it is deleted, so the list never holds a freed
  // pointer.
  shaders_.Remove(shader);
  delete shader;
}

void zRenderer::GetOutputSize(float& width, float& height) const {
  // When rendering to a texture, its picture size replaces the stored output size.
  if (output_texture_) {
    width = static_cast<float>(output_texture_->picture.Width());
    height = static_cast<float>(output_texture_->picture.Height());
    return;
  }
  width = output_width_;
  height = output_height_;
}

void zRenderer::SetFog(bool enabled, const zRenderColor& color, float fog_near, float fog_far) {
  fog_enabled_ = enabled;
  fog_color_ = color;
  // A near distance below 0.001, or NaN, is ignored and the previous near distance stays.
  if (fog_near >= 0.001f) fog_near_ = fog_near;
  // The far distance is kept beyond the near distance in force (not only the
  // one passed in), so the fog range is never empty or reversed. NaN fails
  // every comparison and is replaced too.
  float minimum_far = fog_near_ + 0.001f;
  // Example: near 10 and far 5 give a far distance of 10.001.
  fog_far_ = (fog_far >= minimum_far) ? fog_far : minimum_far;
}

void zRenderer::ReadConfiguration(const zMetaFile& document) {
  for (const WordKey& k : kWordKeys) {
    // Keys that are missing or not integers leave their flag as it was. Any nonzero integer sets
    // the flag.
    zMetaTag* tag = document.GetTypedTag((zString(k.key) + ";").CStr(), TagType_Integer);
    if (!tag) continue;
    if (k.system) SetSystemFlag(k.bit, tag->Integer() != 0);
    else SetControlFlag(k.bit, tag->Integer() != 0);
  }
  // DebugChannel is set to -1 when absent, so a previous channel does not survive a reading
  // without it.
  debug_channel_ = document.GetInteger("DebugChannel;", -1);
}

void zRenderer::WriteConfiguration(zMetaFile& document) const {
  // Only the keys of kWrittenKeys are emitted. EnableDebug, OptimizeVideoRam and
  // DisableMultipleRenderTarget are read but not written back.
  for (const WordKey& k : kWrittenKeys) {
    bool value = k.system ? GetSystemFlag(k.bit) : GetControlFlag(k.bit);
    // A tag that cannot be allocated is left out without any message.
    if (zMetaTag* tag = new (std::nothrow) zMetaTag(k.key, value)) document.AddRoot(tag);
  }
  // -1 is the value read when the key is absent, so not writing it keeps a write followed by a
  // read unchanged.
  if (debug_channel_ != -1) {
    if (zMetaTag* tag = new (std::nothrow) zMetaTag("DebugChannel", debug_channel_)) document.AddRoot(tag);
  }
}

bool zRenderer::AllocateItemStack(int32_t capacity) {
  // The old arrays are freed and all counters cleared before allocating, so any failure leaves an
  // empty stack.
  delete[] items_;
  delete[] sort_keys_;
  items_ = nullptr;
  sort_keys_ = nullptr;
  item_capacity_ = 0;
  item_count_ = 0;
  item_overflow_ = false;
  // A capacity of zero is a valid empty stack and answers true. A negative capacity answers false.
  if (capacity <= 0) return capacity == 0;
  items_ = new (std::nothrow) zRenderStackItem[capacity];
  sort_keys_ = new (std::nothrow) zRenderSortKey[capacity];
  // If either array fails to allocate, both are freed, so the two arrays always exist together.
  if (!items_ || !sort_keys_) {
    delete[] items_;
    delete[] sort_keys_;
    items_ = nullptr;
    sort_keys_ = nullptr;
    ZLOG_ERROR("zRenderer::AllocateItemStack") << "could not allocate " << capacity << " item stack entries.\n";
    return false;
  }
  item_capacity_ = capacity;
  return true;
}

void zRenderer::SetItemCount(int32_t count) {
  // The count is clamped to the range 0 to capacity. Example: 50 with a capacity of 32 gives 32.
  item_count_ = count < 0 ? 0 : (count > item_capacity_ ? item_capacity_ : count);
}

bool zRenderer::PushStackItem(zRenderObject* object, bool visible, float depth) {
  if (item_count_ >= item_capacity_) {
    ZLOG_ERROR("zRenderer::PushObject")
        << "Item stack is full! Make more frequent call to CommitDisplay() or increase the display stack size.\n";
    // Within this code, the overflow flag is cleared only by AllocateItemStack.
    item_overflow_ = true;
    return false;
  }
  items_[item_count_] = {object, visible};
  // The index is the push position, which SortItemStack uses to break ties between equal depths.
  sort_keys_[item_count_] = {depth, item_count_};
  ++item_count_;
  return true;
}

bool zRenderer::PushObject(zRenderObject* object) {
  // Every call is counted, rejected objects included, so "Object sent" can exceed what is queued.
  ++statistics_.objects_sent;
  if (!object || object->RenderInvisible()) return false;
  zGeometry* geometry = object->RenderGeometry();
  // The geometry must have renderer data or a box tree to be drawable.
  if (!geometry || (!geometry->renderer_data && !geometry->tree)) return false;
  if (!view_camera_) {
    ZLOG_ERROR("zRenderer::PushObject") << "No view camera, the object is not queued.\n";
    return false;
  }
  zVector centre = zTxTransformPoint(object->RenderWorldMatrix(), geometry->centroid);
  // The sort depth is the view-space z of the geometry centroid, placed in the world by the
  // object's matrix.
  float depth = zTxTransformPoint(view_camera_->ViewMatrix(), centre).z;
  return PushStackItem(object, true, depth);
}

void zRenderer::SortItemStack() {
  if (!sort_keys_ || item_count_ <= 1) return;
  // Equal depths keep push order (the index is the push position), so frames
  // do not flicker; an in-place sort, so a frame allocates nothing.
  std::sort(sort_keys_, sort_keys_ + item_count_, [](const zRenderSortKey& a, const zRenderSortKey& b) {
    // This comparison is a strict ordering on (depth, index), and indices are unique, so no two
    // keys compare equal.
    return a.depth < b.depth || (a.depth == b.depth && a.index < b.index);
  });
}

namespace {

// Marks the nodes of a box tree: a node under a fully inside parent is
// inside without a test; the children of an outside node are not visited
// (the drawing walk does not enter it).
void CullNode(zGeometryNode* node, const zMatrix4& world, const float planes[6][4], bool inside) {
  if (!node) return;
  // Result codes are 0 outside, 1 fully inside, and 2 crossing a plane. A node reached with inside
  // set skips the test and keeps 1.
  int32_t result = 1;
  if (!inside) {
    zVector lo, hi;
    zRenderTransformBox(world, node->min, node->max, lo, hi);
    result = zRenderCullBox(planes, lo, hi);
  }
  node->visible = result != 0;
  // Children of a culled node keep whatever visible flag they had before.
  if (!node->visible) return;
  CullNode(node->left, world, planes, result == 1);
  // Only a fully inside node passes inside on, so its whole subtree is marked visible without
  // further tests.
  CullNode(node->right, world, planes, result == 1);
}

}  // namespace

void zRenderer::CullItemStack(const float planes[6][4]) {
  for (int32_t i = 0; i < item_count_; ++i) {
    zRenderStackItem& item = items_[i];
    zGeometry* geometry = item.object ? item.object->RenderGeometry() : nullptr;
    // Items without an object or geometry keep their previous visible flag.
    if (!geometry) continue;
    const zMatrix4& world = item.object->RenderWorldMatrix();
    zVector lo, hi;
    zRenderTransformBox(world, geometry->bounds.min, geometry->bounds.max, lo, hi);
    const int32_t result = zRenderCullBox(planes, lo, hi);
    item.visible = result != 0;
    // The box tree is walked only for visible items. A fully inside object marks its whole tree
    // visible.
    if (item.visible && geometry->tree) CullNode(geometry->tree, world, planes, result == 1);
  }
}

int32_t zRenderCullBox(const float planes[6][4], const zVector& min, const zVector& max) {
  bool clipped = false;
  // A point is inside a plane when a*x + b*y + c*z + d is 0 or more. The box is outside if its
  // farthest corner along the normal is behind any plane.
  for (int32_t i = 0; i < 6; ++i) {
    const float* pl = planes[i];
    // Corner farthest along the normal (p) and the nearest one (n).
    float px = pl[0] >= 0 ? max.x : min.x, py = pl[1] >= 0 ? max.y : min.y, pz = pl[2] >= 0 ? max.z : min.z;
    float nx = pl[0] >= 0 ? min.x : max.x, ny = pl[1] >= 0 ? min.y : max.y, nz = pl[2] >= 0 ? min.z : max.z;
    if (pl[0] * px + pl[1] * py + pl[2] * pz + pl[3] < 0.0f) return 0;
    // Example: the plane x >= 0 is (1, 0, 0, 0). For x from -1 to 2, the far corner gives 2, so
    // the box is not outside. The near corner gives -1, so the box is clipped and the result is 2.
    if (pl[0] * nx + pl[1] * ny + pl[2] * nz + pl[3] < 0.0f) clipped = true;
  }
  return clipped ? 2 : 1;
}

void zRenderTransformBox(const zMatrix4& matrix, const zVector& min, const zVector& max, zVector& out_min,
                         zVector& out_max) {
  for (int32_t c = 0; c < 8; ++c) {
    // Bits 0, 1 and 2 of c choose max or min for x, y and z, so c from 0 to 7 visits all eight
    // corners.
    zVector corner{(c & 1) ? max.x : min.x, (c & 2) ? max.y : min.y, (c & 4) ? max.z : min.z, 1.0f};
    zVector p = zTxTransformPoint(matrix, corner);
    if (c == 0) {
      out_min = out_max = p;
      continue;
    }
    // The result is an axis-aligned box around the transformed corners, which is larger than a
    // rotated box.
    out_min = zVector{std::min(out_min.x, p.x), std::min(out_min.y, p.y), std::min(out_min.z, p.z), 1.0f};
    out_max = zVector{std::max(out_max.x, p.x), std::max(out_max.y, p.y), std::max(out_max.z, p.z), 1.0f};
  }
  // w is forced back to 1, whatever the transform gave for corner 0.
  out_min.w = out_max.w = 1.0f;
}

// --- drawing helpers -------------------------------------------------------------------

void zRenderer::DrawCross(const zVector& p, const zRenderColor* color) {
  zRenderColor white;
  // A default-constructed color is used when none is given.
  const zRenderColor* c = color ? color : &white;
  // Each axis line is 2 units long and centred on p.
  Line3D({p.x - 1.0f, p.y, p.z, 1.0f}, {p.x + 1.0f, p.y, p.z, 1.0f}, c);
  Line3D({p.x, p.y - 1.0f, p.z, 1.0f}, {p.x, p.y + 1.0f, p.z, 1.0f}, c);
  Line3D({p.x, p.y, p.z - 1.0f, 1.0f}, {p.x, p.y, p.z + 1.0f, 1.0f}, c);
}

void zRenderer::DrawCircle(const zMatrix4& m, float radius, const zRenderColor* color) {
  const int kSegments = 12;  // 30 degrees each
  // The circle lies in the local XY plane around the matrix origin, and the radius is scaled by
  // the matrix.
  for (int i = 0; i < kSegments; ++i) {
    float a0 = 2.0f * kPi * static_cast<float>(i) / kSegments;
    float a1 = 2.0f * kPi * static_cast<float>(i + 1) / kSegments;
    Line3D(Transform(m, std::cos(a0) * radius, std::sin(a0) * radius, 0.0f),
           Transform(m, std::cos(a1) * radius, std::sin(a1) * radius, 0.0f), color);
  }
}

void zRenderer::DrawSphere(const zMatrix4& m, float radius, const zRenderColor* color) {
  const int kSegments = 24;  // 15 degrees each
  // Three circles are drawn, in the local XY, YZ and ZX planes.
  for (int plane = 0; plane < 3; ++plane) {
    for (int i = 0; i < kSegments; ++i) {
      float a0 = 2.0f * kPi * static_cast<float>(i) / kSegments;
      float a1 = 2.0f * kPi * static_cast<float>(i + 1) / kSegments;
      float c0 = std::cos(a0) * radius, s0 = std::sin(a0) * radius;
      float c1 = std::cos(a1) * radius, s1 = std::sin(a1) * radius;
      if (plane == 0) Line3D(Transform(m, c0, s0, 0.0f), Transform(m, c1, s1, 0.0f), color);
      else if (plane == 1) Line3D(Transform(m, 0.0f, c0, s0), Transform(m, 0.0f, c1, s1), color);
      else Line3D(Transform(m, s0, 0.0f, c0), Transform(m, s1, 0.0f, c1), color);
    }
  }
}

void zRenderer::DrawSquare(const zMatrix4& m, const zRenderColor* color) {
  // A unit square centred on the origin in the local XY plane.
  const float c[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    int j = (i + 1) % 4;
    Line3D(Transform(m, c[i][0], c[i][1], 0.0f), Transform(m, c[j][0], c[j][1], 0.0f), color);
  }
}

namespace {
// Unit cube corners: bit 0 x, bit 1 y, bit 2 z.
zVector CubeCorner(const zMatrix4& m, int i) {
  return Transform(m, (i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
}
}  // namespace

void zRenderer::DrawBox(const zMatrix4& m, const zRenderColor* color) {
  for (int i = 0; i < 8; ++i) {
    // Each edge is drawn once, from a corner to the neighbour that sets one of its clear bits: 8
    // corners with 3 bits each is 24, and half of those is 12 edges.
    for (int bit = 1; bit < 8; bit <<= 1) {
      if (i & bit) continue;
      Line3D(CubeCorner(m, i), CubeCorner(m, i | bit), color);
    }
  }
}

void zRenderer::DrawSolidBox(const zMatrix4& m, const zRenderColor* color) {
  // Six faces, two triangles each, counter-clockwise seen from outside.
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) {
    // Each quad is split along the diagonal from f[0] to f[2] into two triangles.
    zVector a[3] = {CubeCorner(m, f[0]), CubeCorner(m, f[1]), CubeCorner(m, f[2])};
    zVector b[3] = {CubeCorner(m, f[0]), CubeCorner(m, f[2]), CubeCorner(m, f[3])};
    DrawTriangle(a, color, nullptr, nullptr, 0);
    DrawTriangle(b, color, nullptr, nullptr, 0);
  }
}

void zRenderer::DrawStatistics(zRasterFont* font, float x, float y, const zRenderColor& color) {
  const zRendererStatistics& s = statistics_;
  uint32_t passes = s.queue_passes;
  char lines[9][160];
  std::snprintf(lines[0], sizeof lines[0], "Renderer:");
  std::snprintf(lines[1], sizeof lines[1], "Render queue = %0.02f ms", queue_meter_.AverageMs());
  std::snprintf(lines[2], sizeof lines[2], "Queue pass = %d", static_cast<int>(passes));
  std::snprintf(lines[3], sizeof lines[3], "Culling = %0.02f ms", culling_meter_.AverageMs());
  std::snprintf(lines[4], sizeof lines[4], "Light processed = %d", static_cast<int>(s.lights_processed));
  std::snprintf(lines[5], sizeof lines[5], "Object sent = %d", static_cast<int>(s.objects_sent));
  std::snprintf(lines[6], sizeof lines[6], "Object drawn = %d (pass avg. = %d)", static_cast<int>(s.objects_drawn),
                passes ? static_cast<int>(s.objects_drawn / passes) : 0);
  std::snprintf(lines[7], sizeof lines[7], "Triangle drawn = %d (pass avg. = %d)", static_cast<int>(s.triangles_drawn),
                passes ? static_cast<int>(s.triangles_drawn / passes) : 0);
  std::snprintf(lines[8], sizeof lines[8], "List drawn = %d (avg. list length = %.02f, efficiency = %.04f)",
                static_cast<int>(s.lists_drawn), passes ? static_cast<double>(s.lists_drawn) / passes : 0.0,
                s.lists_drawn ? static_cast<double>(passes) / s.lists_drawn : 1.0);
  float width = 0.0f, height = 0.0f;
  GetOutputSize(width, height);
  // One pixel expressed as a fraction of the output. Example: a width of 1280 gives about 0.00078,
  // which offsets the shadow copy.
  float px = width > 0.0f ? 1.0f / width : 0.0f;
  float py = height > 0.0f ? 1.0f / height : 0.0f;
  zRenderColor shadow{0.0f, 0.0f, 0.0f, color.a};
  const float kStep = 0.0225f, kSize = 0.375f;
  float cx = x, cy = y;
  for (const char* line : lines) {
    // When the next line would pass 0.955 of the height, writing moves half the output width to
    // the right and starts again at 0.05.
    if (cy + kStep > 0.955f) {
      cx += 0.5f;
      cy = 0.05f;
    }
    // The black shadow is written first, so the colored text is drawn on top of it.
    Write(font, line, cx + px, cy + py, kSize, true, kWriterAlignLeft, shadow);
    Write(font, line, cx, cy, kSize, true, kWriterAlignLeft, color);
    cy += kStep;
  }
}
