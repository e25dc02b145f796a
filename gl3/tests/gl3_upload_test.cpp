// Geometry and texture uploads on the OpenGL renderer, headless: the size
// fitting table, the storage formats, the error texture, the video memory
// counters and the vertex buffer of a skinned list.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "core/zresources.h"
#include "gl3/gl/zgl3api.h"
#include "gl3/gl/zgl3geometry.h"
#include "gl3/gl/zgl3texture.h"
#include "gl3/tests/gl3_test_support.h"

namespace {

using gl3test::GL3Test;

// Each case sets flags, priority and sizing mode on a fresh texture, then checks what
// zGL3FitTextureSize makes of the size, given the system word and the driver's largest side. The
// downscalable rows expect the nearest power of two, with a midpoint going down: 192 lies halfway
// between 128 and 256 and gives 128, while 193 gives 256. 48 gives 32 and 49 gives 64 the same
// way.
TEST(GL3TextureFit, SizeTable) {
  struct Case {
    const char* what;
    int32_t width, height;
    uint32_t flags;
    float priority;
    int32_t sizing_mode;
    uint32_t system;
    int32_t max_side;
    int32_t want_width, want_height;
  } cases[] = {
      {"downscalable 300x200", 300, 200, 0, 0.5f, 0, 0, 16384, 256, 256},
      {"192 rounds down, 193 up", 192, 193, 0, 0.5f, 0, 0, 16384, 128, 256},
      {"48 gives 32, 49 gives 64", 48, 49, 0, 0.5f, 0, 0, 16384, 32, 64},
      {"OptimizeVideoRam halves first", 300, 200, 0, 0.5f, 0, kSystemOptimizeVideoRam, 16384, 128, 128},
      {"full size rounds up", 300, 200, kTextureFullSize, 0.5f, 0, 0, 16384, 512, 256},
      {"full size, square", 300, 200, kTextureFullSize, 0.5f, 0, kSystemTextureForceSquare, 16384, 512, 512},
      {"downscalable, square", 300, 100, 0, 0.5f, 0, kSystemTextureForceSquare, 16384, 128, 128},
      {"5000 capped at 4096", 5000, 5000, 0, 0.5f, 0, 0, 16384, 4096, 4096},
      {"5000 full size", 5000, 5000, kTextureFullSize, 0.5f, 0, 0, 16384, 8192, 8192},
      {"the driver's limit", 5000, 300, kTextureFullSize, 0.5f, 0, 0, 2048, 2048, 512},
      {"normal map priority", 300, 200, 0, 0.75f, 0, 0, 16384, 512, 256},
      {"kept pixels", 300, 200, kTextureKeepPixels, 0.5f, 0, 0, 16384, 512, 256},
      {"TextureNoDownscale", 300, 200, 0, 0.5f, 0, kSystemTextureNoDownscale, 16384, 512, 256},
      {"sizing mode 1 keeps", 300, 200, 0, 0.5f, 1, 0, 16384, 300, 200},
      {"sizing mode 1 with bit 64", 300, 200, 0, 0.5f, 1, kSystemPowerOfTwoTargets, 16384, 256, 256},
      {"one texel", 1, 1, 0, 0.5f, 0, 0, 16384, 1, 1},
  };
  // No renderer is opened here, so the fitting is checked as a plain calculation on the texture's
  // fields, with no OpenGL context.
  Korvane engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zTexture t(&engine);
    t.flags = c.flags;
    t.priority = c.priority;
    t.sizing_mode = c.sizing_mode;
    // Width and height are passed in and fitted in place.
    int32_t w = c.width, h = c.height;
    zGL3FitTextureSize(t, c.system, c.max_side, w, h);
    EXPECT_EQ(w, c.want_width);
    EXPECT_EQ(h, c.want_height);
  }
}

// The renderer's per-texture record. It is null until SetupTexture succeeds and again after
// ReleaseTexture.
zGL3TextureData* Data(const zTexture& t) { return static_cast<zGL3TextureData*>(t.renderer_data); }

// Every case uploads the same 300 x 200 picture. The flags and the system word alone decide the
// fitted size, the storage format and the byte count.
TEST_F(GL3Test, TextureUploadsAreFittedStoredAndCounted) {
  ASSERT_NO_FATAL_FAILURE(Open(32, 32));
  // The counter is compared against this starting value, so earlier uploads in the fixture do not
  // matter.
  const int64_t start = renderer_->TextureMemory();
  struct Case {
    const char* what;
    uint32_t flags;
    uint32_t system;
    int32_t width, height;
    int64_t bytes;  // -1: the driver's compressed size
  } cases[] = {
      {"downscalable, 4 bits per channel", 0, 0, 256, 256, 256 * 256 * 2},
      {"full size, RGBA8", kTextureFullSize, 0, 512, 256, 512 * 256 * 4},
      {"no compression, RGBA8", 0, kSystemTextureNoCompression, 256, 256, 256 * 256 * 4},
      {"true colour, compressed", 0, kSystemTextureForceTrueColor, 256, 256, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both bits are cleared before each case, so the system flag of one case cannot carry over
    // into the next.
    renderer_->SetSystemWord(renderer_->SystemWord() & ~(kSystemTextureNoCompression | kSystemTextureForceTrueColor));
    renderer_->SetSystemFlag(c.system, true);
    zTexture t(&engine_);
    t.storage_format = kTextureRGBA8;
    t.flags = c.flags;
    ASSERT_TRUE(t.picture.Allocate(300, 200));
    // A fresh capture for each case, so the log checks see only this upload's lines.
    zLogCapture log;
    ASSERT_TRUE(renderer_->SetupTexture(&t));
    ASSERT_NE(Data(t), nullptr);
    EXPECT_EQ(Data(t)->width, c.width);
    EXPECT_EQ(Data(t)->height, c.height);
    // A compressed size depends on the driver, so it is only bounded: above zero and at most the
    // RGBA8 size of 256 * 256 * 4 = 262144 bytes.
    if (c.bytes >= 0) {
      EXPECT_EQ(Data(t)->bytes, c.bytes);
    } else {
      EXPECT_GT(Data(t)->bytes, 0);
      EXPECT_LE(Data(t)->bytes, 256 * 256 * 4);
    }
    // The video memory counter grows by exactly the bytes the texture record reports.
    EXPECT_EQ(renderer_->TextureMemory(), start + Data(t)->bytes);
    EXPECT_TRUE(log.Contains("    Setup '")) << log.Text();
    EXPECT_TRUE(log.Contains("    Total video RAM usage: ")) << log.Text();
    EXPECT_FALSE(t.picture.HasPixels()) << "the memory copy is discarded after the upload";
    renderer_->ReleaseTexture(&t);
    // Releasing the texture gives its bytes back, so the next case starts from the same total.
    EXPECT_EQ(renderer_->TextureMemory(), start);
  }
}

// The kept picture is 3 x 5 and its upload is 4 x 8, so each side rounds up to a power of two. The
// empty texture has no pixels allocated at all.
TEST_F(GL3Test, AKeptPictureIsNotResizedAndAZeroWidthOneIsTheErrorTexture) {
  ASSERT_NO_FATAL_FAILURE(Open(32, 32));
  zTexture kept(&engine_);
  kept.storage_format = kTextureRGBA8;
  kept.flags = kTextureKeepPixels;
  ASSERT_TRUE(kept.picture.Allocate(3, 5));
  ASSERT_TRUE(renderer_->SetupTexture(&kept));
  // 3 rounds up to 4 and 5 rounds up to 8, even though the texture is not downscalable.
  EXPECT_EQ(Data(kept)->width, 4);
  EXPECT_EQ(Data(kept)->height, 8);
  EXPECT_EQ(kept.picture.Width(), 3) << "uploaded from a copy";
  EXPECT_TRUE(kept.picture.HasPixels());

  zTexture empty(&engine_);
  empty.storage_format = kTextureRGBA8;
  empty.picture.name = "blank";
  const int64_t before = renderer_->TextureMemory();
  // This capture stays open through the last block, so the unsupported-format check below also
  // sees it.
  zLogCapture log;
  ASSERT_TRUE(renderer_->SetupTexture(&empty));
  EXPECT_TRUE(log.Contains("[*] zGL3Renderer::UploadTextureData")) << log.Text();
  EXPECT_TRUE(log.Contains("Invalid texture 'blank'. Uploading error bitmap.\n"));
  EXPECT_EQ(Data(empty)->width, 1);
  EXPECT_EQ(Data(empty)->bytes, 4);
  // The error texture is a single RGBA8 texel, so the counter grows by 4 bytes.
  EXPECT_EQ(renderer_->TextureMemory(), before + 4);
  renderer_->ReleaseTexture(&empty);
  renderer_->ReleaseTexture(&kept);

  // An unknown storage format is reported and stored as format 0.
  zTexture odd(&engine_);
  // No storage format is set here, so the texture keeps its default value.
  ASSERT_TRUE(odd.picture.Allocate(4, 4));
  ASSERT_TRUE(renderer_->SetupTexture(&odd));
  EXPECT_TRUE(log.Contains("Unsupported texture format.\n"));
  EXPECT_EQ(Data(odd)->storage_format, kTextureRGBA8);
  renderer_->ReleaseTexture(&odd);
}

// Open is never called, so the renderer has no context. The texture must come back untouched: no
// record, and its pixels kept.
TEST_F(GL3Test, TextureSetupWhileClosedLeavesTheTextureAlone) {
  zTexture t(&engine_);
  ASSERT_TRUE(t.picture.Allocate(8, 8));
  EXPECT_FALSE(renderer_->SetupTexture(&t));
  EXPECT_EQ(t.renderer_data, nullptr);
  EXPECT_TRUE(t.picture.HasPixels());
}

// A skinned quad: two triangles, four vertices, weights over two bones.
void SkinnedQuad(zGeometry& g) {
  // The name appears in the renderer's log lines checked in a later test.
  g.name = "quad";
  // Four corners of a unit square in the z = 0 plane.
  g.vertices = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
  g.polygons = {zPolygon{3, 0}, zPolygon{3, 0}};
  // Both triangles share corners 0 and 2.
  g.bindings = {0, 1, 2, 0, 2, 3};
  g.uv_set_count = 1;
  // One UV per binding, six in all. Bindings 3 and 4 repeat the UVs of bindings 0 and 2, so the
  // four vertices can be shared; the test below expects that.
  g.uvs[0] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  g.bone_names = {"root", "tip"};
  g.skin.resize(4);
  for (int v = 0; v < 4; ++v) {
    g.skin[v].bone[0] = 0;
    g.skin[v].bone[1] = 1;
    // The two weights of vertex v are 0.25v and 1 - 0.25v, so each pair sums to 1. For example,
    // vertex 2 gets 0.5 and 0.5.
    g.skin[v].weight[0] = 0.25f * v;
    g.skin[v].weight[1] = 1.0f - 0.25f * v;
  }
  g.AllocateMaterials(1, true);
  g.materials[0]->render_flags = kMaterialRenderSmooth;
}

// Uploads the skinned quad and reads its vertex buffer back, checking where each attribute block
// starts and how the weights are stored.
TEST_F(GL3Test, GeometryUploadLaysOutTheListAndCountsItsBytes) {
  ASSERT_NO_FATAL_FAILURE(Open(32, 32));
  const int64_t start = renderer_->GeometryMemory();
  zGeometry g(&engine_);
  SkinnedQuad(g);
  // Setup fills renderer_data, which is read back below.
  ASSERT_TRUE(g.Setup());
  auto* data = static_cast<zGL3GeometryData*>(g.renderer_data);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->lists.size(), 1u);
  const zGL3GeometryList& list = data->lists[0];
  EXPECT_EQ(list.index_count, 6);
  EXPECT_EQ(list.palette, (std::vector<uint16_t>{0, 1}));
  // Positions, normals, palette slots, weights, one UV set; 4 shared vertices.
  EXPECT_EQ(list.normal_offset, 4 * 12);
  EXPECT_EQ(list.tangent_offset, -1);
  // The blocks follow one another for all 4 vertices: positions of 12 bytes end at 48, normals of
  // 12 bytes end at 96, palette slots of 4 bytes end at 112, weights of 16 bytes end at 176, and
  // one UV set of 8 bytes ends at 208.
  EXPECT_EQ(list.palette_offset, 4 * 24);
  EXPECT_EQ(list.weight_offset, 4 * 28);
  EXPECT_EQ(list.color_offset, -1);
  EXPECT_EQ(list.uv_offset[0], 4 * 44);
  EXPECT_EQ(list.uv_offset[1], -1);
  EXPECT_EQ(list.vertex_bytes, 4 * 52);
  // The geometry counter grows by the vertex block alone, 208 bytes here.
  EXPECT_EQ(renderer_->GeometryMemory(), start + list.vertex_bytes);

  // The weights are stored multiplied by 255.
  zgl.BindBuffer(GL_ARRAY_BUFFER_ARB, list.vertex_buffer);
  // The buffer is mapped read-only to see the bytes as stored.
  const auto* bytes = static_cast<const uint8_t*>(zgl.MapBuffer(GL_ARRAY_BUFFER_ARB, GL_READ_ONLY_ARB));
  ASSERT_NE(bytes, nullptr);
  // 4 vertices times 4 weight slots, and likewise 4 times 4 palette slot bytes.
  float weights[16];
  std::memcpy(weights, bytes + list.weight_offset, sizeof weights);
  uint8_t slots[16];
  std::memcpy(slots, bytes + list.palette_offset, sizeof slots);
  zgl.UnmapBuffer(GL_ARRAY_BUFFER_ARB);
  zgl.BindBuffer(GL_ARRAY_BUFFER_ARB, 0);
  float sums[4] = {};
  // Only the first two weight slots are used by each vertex. Their sum is 1 * 255, and they point
  // at palette slots 0 and 1, the root and tip bones.
  for (int v = 0; v < 4; ++v) {
    sums[v] = weights[4 * v] + weights[4 * v + 1];
    EXPECT_FLOAT_EQ(sums[v], 255.0f);
    EXPECT_EQ(slots[4 * v], 0);
    EXPECT_EQ(slots[4 * v + 1], 1);
  }
  // Vertex 2's root weight of 0.5 is stored as 127.5.
  EXPECT_FLOAT_EQ(weights[4 * 2], 0.5f * 255.0f);

  // The upload discarded the memory copy; the materials stay.
  EXPECT_EQ(g.VertexCount(), 0);
  EXPECT_EQ(g.MaterialCount(), 1);
  // Releasing the data clears the record and returns the counter to its starting value.
  g.ReleaseData(0);
  EXPECT_EQ(g.renderer_data, nullptr);
  EXPECT_EQ(renderer_->GeometryMemory(), start);
}

// First the renderer is closed, then an empty geometry meets an open one. Neither may leave a
// record or count any bytes.
TEST_F(GL3Test, GeometryUploadRefusesEmptyGeometriesAndAClosedRenderer) {
  zGeometry g(&engine_);
  SkinnedQuad(g);
  zLogCapture log;
  EXPECT_FALSE(renderer_->SetupGeometry(&g));
  EXPECT_TRUE(log.Contains("cannot setup geometry 'quad', system not ready.\n"));
  // The capture started before Open, so the log checks below also see the closed-renderer message.
  ASSERT_NO_FATAL_FAILURE(Open(32, 32));
  zGeometry empty(&engine_);
  empty.name = "nothing";
  EXPECT_FALSE(renderer_->SetupGeometry(&empty));
  EXPECT_TRUE(log.Contains("[!] zGL3Renderer::SetupGeometry"));
  EXPECT_TRUE(log.Contains("cannot setup geometry 'nothing', geometry is empty.\n"));
  EXPECT_EQ(empty.renderer_data, nullptr);
  // The counter is compared to zero rather than to a starting value: nothing has been uploaded in
  // this fixture.
  EXPECT_EQ(renderer_->GeometryMemory(), 0);
}

}  // namespace
