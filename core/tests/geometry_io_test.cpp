// The geometry ZML reader and writer: the ASCII fixture, binary and ASCII
// round trips, and damaged data refused without a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"

namespace {

// The fixture directory is built by pasting the KV_SOURCE_DIR string at compile time. The trailing
// slash lets file names be appended directly.
const std::string kFixtures = KV_SOURCE_DIR "/core/tests/fixtures/";

// Parses the text as a document named "test.zml" and reads the geometry from its first root. A
// parse failure returns false before the reader runs.
bool ReadText(zGeometry& g, const std::string& text) {
  zMetaFile doc;
  if (!doc.Parse(text.data(), text.size(), "test.zml")) return false;
  return g.FromMetaTag(&doc, doc.Roots().First());
}

// Writes g (binary or ASCII forms) to text and reads it into out.
bool RoundTrip(zGeometry& g, zGeometry& out, bool ascii) {
  zMetaFile doc;
  // ascii selects the writer's ASCII form. Both forms must parse back through the same FromMetaTag
  // reader.
  zMetaTag* tag = ascii ? g.AsMetaTagAscii(&doc) : g.AsMetaTag(&doc);
  if (!tag) return false;
  doc.AddRoot(tag);
  std::string text;
  if (!doc.SaveToText(text)) return false;
  return ReadText(out, text);
}

// Positions, materials and colours must match exactly, but skin weights only to within 1/255, as
// they pass through byte values of 0 to 255. Only the x of each colour is compared, and UV sets
// are walked by a's sizes. The ASSERTs return from this helper only, not from the calling test.
void ExpectSameMesh(const zGeometry& a, const zGeometry& b) {
  ASSERT_EQ(a.VertexCount(), b.VertexCount());
  ASSERT_EQ(a.PolygonCount(), b.PolygonCount());
  EXPECT_EQ(a.bindings, b.bindings);
  for (int32_t i = 0; i < a.VertexCount(); ++i) {
    EXPECT_EQ(a.vertices[i].x, b.vertices[i].x);
    EXPECT_EQ(a.vertices[i].y, b.vertices[i].y);
    EXPECT_EQ(a.vertices[i].z, b.vertices[i].z);
  }
  for (int32_t i = 0; i < a.PolygonCount(); ++i) EXPECT_EQ(a.polygons[i].material, b.polygons[i].material);
  ASSERT_EQ(a.colors.size(), b.colors.size());
  for (size_t i = 0; i < a.colors.size(); ++i) EXPECT_EQ(a.colors[i].x, b.colors[i].x);
  ASSERT_EQ(a.uv_set_count, b.uv_set_count);
  for (int32_t s = 0; s < a.uv_set_count; ++s)
    for (size_t i = 0; i < a.uvs[s].size(); ++i) {
      EXPECT_EQ(a.uvs[s][i].x, b.uvs[s][i].x);
      EXPECT_EQ(a.uvs[s][i].y, b.uvs[s][i].y);
    }
  ASSERT_EQ(a.bone_names.size(), b.bone_names.size());
  ASSERT_EQ(a.skin.size(), b.skin.size());
  for (size_t i = 0; i < a.skin.size(); ++i)
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(a.skin[i].bone[k], b.skin[i].bone[k]);
      EXPECT_NEAR(a.skin[i].weight[k], b.skin[i].weight[k], 1.0f / 255.0f);
    }
  ASSERT_EQ(a.MaterialCount(), b.MaterialCount());
  for (int32_t m = 0; m < a.MaterialCount(); ++m) {
    EXPECT_EQ(a.materials[m]->name, b.materials[m]->name);
    EXPECT_EQ(a.materials[m]->diffuse, b.materials[m]->diffuse);
  }
  EXPECT_EQ(a.far_distance, b.far_distance);
  EXPECT_EQ(a.render_word, b.render_word);
}

class GeometryIO : public ::testing::Test {
 protected:
  // The engine state is process-wide, so each test resets it. engine_ is already constructed when
  // SetUp runs.
  void SetUp() override { Korvane::ResetState(); }
  Korvane engine_;
  zLogCapture log_;
};

// The fixture quad is two triangles: 4 vertices, 6 bindings and one colour per binding. The log
// check matches the reader's own wording, "vertice" included.
TEST_F(GeometryIO, ReadsTheAsciiFixture) {
  zGeometry g(&engine_);
  ASSERT_TRUE(g.Load(zString((kFixtures + "quad_ascii.zml").c_str()))) << log_.Text();
  EXPECT_EQ(g.VertexCount(), 4);
  EXPECT_EQ(g.PolygonCount(), 2);
  EXPECT_EQ(g.BindingCount(), 6);
  EXPECT_EQ(g.MaterialCount(), 1);
  EXPECT_EQ(g.materials[0]->name, "red");
  EXPECT_EQ(g.render_word, kGeometryLit);
  EXPECT_EQ(g.uv_set_count, 1);
  EXPECT_EQ(g.colors.size(), 6u);
  EXPECT_EQ(g.far_distance, 250.0f);
  EXPECT_EQ(g.vertices[2].x, 1.0f);
  EXPECT_EQ(g.vertices[2].w, 1.0f);
  // Bones 0 and 1 at 255 and 255: half each.
  ASSERT_EQ(g.skin.size(), 4u);
  EXPECT_FLOAT_EQ(g.skin[0].weight[0], 0.5f);
  EXPECT_FLOAT_EQ(g.skin[0].weight[1], 0.5f);
  EXPECT_EQ(g.skin[0].bone[1], 1);
  EXPECT_TRUE(g.Validate());
  EXPECT_TRUE(log_.Contains("Loading geometry '"));
  EXPECT_TRUE(log_.Contains("ms. 4 vertice, 2 polygon(s), 1 material(s).\n")) << log_.Text();
}

// Normals are computed before the round trips, so both forms must carry them back too: one vertex
// normal per binding (6) and one per polygon (2).
TEST_F(GeometryIO, BinaryAndAsciiFormsReadBackTheSame) {
  zGeometry g(&engine_);
  ASSERT_TRUE(g.Load(zString((kFixtures + "quad_ascii.zml").c_str())));
  g.ComputeVertexNormals(false);
  g.ComputePolygonNormals();
  for (bool ascii : {false, true}) {
    SCOPED_TRACE(ascii ? "ascii" : "binary");
    zGeometry back(&engine_);
    ASSERT_TRUE(RoundTrip(g, back, ascii)) << log_.Text();
    ExpectSameMesh(g, back);
    ASSERT_EQ(back.vertex_normals.size(), 6u);
    EXPECT_NEAR(back.vertex_normals[0].z, 1.0f, 1e-6f);
    ASSERT_EQ(back.polygon_normals.size(), 2u);
  }
  // The normal form is binary (yEnc blocks).
  zMetaFile doc;
  doc.AddRoot(g.AsMetaTag(&doc));
  std::string text;
  ASSERT_TRUE(doc.SaveToText(text));
  EXPECT_NE(text.find("<Vertex="), std::string::npos);
  EXPECT_NE(text.find("@"), std::string::npos);
  EXPECT_EQ(text.find("AVertex"), std::string::npos);
}

// Each damaged ASCII fixture must fail the whole load and leave no polygons or bindings behind.
// The error must be logged from ParseAsciiPolygon.
TEST_F(GeometryIO, IndexPastTheVertexCountIsRefused) {
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"quad_bad_index.zml", "refused: an index past the vertex count"},
      {"quad_bad_binding_count.zml", "refused: more <Index> tags than BindingCount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    log_.Clear();
    zGeometry g(&engine_);
    EXPECT_FALSE(g.Load(zString((kFixtures + c.file).c_str())));
    EXPECT_EQ(g.PolygonCount(), 0);
    EXPECT_EQ(g.BindingCount(), 0);
    EXPECT_TRUE(log_.Contains(c.message)) << log_.Text();
    EXPECT_TRUE(log_.Contains("[!] zGeometry::ParseAsciiPolygon"));
  }
}

// A binary geometry whose blocks are built by hand.
std::string BinaryGeometry(int32_t vertex_count, const std::vector<uint32_t>& polygon_words, int32_t polygon_count,
                           int32_t binding_count, const std::string& extra = "") {
  // Builds a minimal binary geometry with three parts. The vertex block holds vertex_count
  // vertices, all at 0.5. The polygon words go into a yEnc block with the given counts, and one
  // material has Id "m".
  zMetaTag root("Geometry");
  zMetaTag* vertex = root.AddChild(new zMetaTag("Vertex"));
  vertex->AddChild(new zMetaTag("Count", vertex_count));
  std::vector<float> xyz(static_cast<size_t>(vertex_count) * 3, 0.5f);
  vertex->AddChild(new zMetaTag("Data", xyz.data(), static_cast<int>(xyz.size() * 4), kMetaEncodingYEnc));
  zMetaTag* polygon = root.AddChild(new zMetaTag("Polygon"));
  polygon->AddChild(new zMetaTag("Count", polygon_count));
  polygon->AddChild(new zMetaTag("BindingCount", binding_count));
  polygon->AddChild(
      new zMetaTag("Data", polygon_words.data(), static_cast<int>(polygon_words.size() * 4), kMetaEncodingYEnc));
  zMetaTag* materials = root.AddChild(new zMetaTag("Materials"));
  materials->AddChild(new zMetaTag("Material"))->AddChild(new zMetaTag("Id", "m"));
  zMetaFile doc;
  // The document gets a deep clone of the root built on the stack.
  doc.AddRoot(root.Clone(true));
  std::string text;
  doc.SaveToText(text);
  // extra goes in just before the text's last '>', so it is read as further children of the root
  // tag.
  if (!extra.empty()) text.insert(text.rfind('>'), extra);
  return text;
}

// Each polygon's words are its corner count, its corner indices and a material word. So {3, 0, 1,
// 2, 0} is one triangle over vertices 0 to 2 with material 0. A count of 2 polygons then needs ten
// words but gets five. The 0x7fffffff counts are expected to report a short block too.
TEST_F(GeometryIO, BinaryBlocksAreCheckedAgainstTheirCounts) {
  struct Case {
    const char* what;
    int32_t vertices;
    std::vector<uint32_t> words;
    int32_t polygons, bindings;
    bool ok;
    const char* message;
  } cases[] = {
      {"a good triangle", 3, {3, 0, 1, 2, 0}, 1, 3, true, nullptr},
      {"index past the vertices", 3, {3, 0, 1, 9, 0}, 1, 3, false, "an index past the vertex count"},
      {"block shorter than the counts", 3, {3, 0, 1, 2, 0}, 2, 6, false, "shorter than its counts"},
      {"corners past BindingCount", 4, {4, 0, 1, 2, 3, 0}, 1, 3, false, "more corners than BindingCount"},
      {"corner count past the block", 3, {200, 0, 1, 2, 0, 0, 0, 0}, 1, 4, false, "more corners than BindingCount"},
      {"huge counts", 3, {3, 0, 1, 2, 0}, 0x7fffffff, 0x7fffffff, false, "shorter than its counts"},
      {"negative count", 3, {3, 0, 1, 2, 0}, -4, 3, false, "Incomplete polygon chunk loading"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.Clear();
    zGeometry g(&engine_);
    EXPECT_EQ(ReadText(g, BinaryGeometry(c.vertices, c.words, c.polygons, c.bindings)), c.ok) << log_.Text();
    if (c.ok) {
      EXPECT_TRUE(g.Validate());
    } else {
      // A refused block leaves no polygons at all, not a partial list.
      EXPECT_EQ(g.PolygonCount(), 0);
      EXPECT_TRUE(log_.Contains(c.message)) << log_.Text();
    }
  }
}

// Each extra text damages one per-corner or per-polygon block of a good triangle. The read must
// still succeed, log the named message and leave out only that block.
TEST_F(GeometryIO, PerCornerBlocksMustCoverTheBindings) {
  const std::vector<uint32_t> tri = {3, 0, 1, 2, 0};
  struct Case {
    const char* what;
    std::string extra;
    const char* message;
  } cases[] = {
      {"VNormal count differs", "<VNormal=<Count=9><Data=\"x\">>", "The vertex normal chunk of"},
      {"PNormal data short", "<PNormal=<Count=1><Data=\"x\">>", "The polygon normal chunk of"},
      {"RGB without data", "<RGB=<Count=3>>", "Expected <Data> tag under <RGB> tag."},
      {"ARGB count differs", "<ARGB=<Count=40><Data=<Value=<R=1.0>>>>", "does not match its bindings"},
      {"UV without count", "<UV=<Data=\"x\">>", "Could not locate Count tag in UV tag"},
      {"UV data short", "<UV=<Count=1><Data=\"x\">>", "does not cover its bindings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.Clear();
    zGeometry g(&engine_);
    EXPECT_TRUE(ReadText(g, BinaryGeometry(3, tri, 1, 3, c.extra))) << log_.Text();
    EXPECT_TRUE(log_.Contains(c.message)) << log_.Text();
    EXPECT_TRUE(g.Validate()) << "the bad block is left out";
  }
}

// Three identical UV sets are written, then the written Count is rewritten. A count of 5 must read
// back as 3 sets with a warning, and 0 as none.
TEST_F(GeometryIO, UVCountAboveThreeReadsThreeSetsAndZeroReadsNone) {
  zGeometry g(&engine_);
  ASSERT_TRUE(g.Load(zString((kFixtures + "quad_ascii.zml").c_str())));
  g.uv_set_count = 3;
  g.uvs[1] = g.uvs[0];
  g.uvs[2] = g.uvs[0];
  zMetaFile doc;
  zMetaTag* tag = g.AsMetaTag(&doc);
  doc.AddRoot(tag);
  tag->GetTag("UV:Count;")->SetInteger(5);
  std::string text;
  doc.SaveToText(text);
  zGeometry five(&engine_);
  log_.Clear();
  ASSERT_TRUE(ReadText(five, text));
  EXPECT_EQ(five.uv_set_count, 3);
  EXPECT_TRUE(log_.Contains("requires more UV channels than this build can handle.\n"));
  EXPECT_TRUE(log_.Contains("   Please increase zUVMapCount and recompile Korvane to fully import this object.\n"));
  tag->GetTag("UV:Count;")->SetInteger(0);
  doc.SaveToText(text);
  zGeometry none(&engine_);
  ASSERT_TRUE(ReadText(none, text));
  EXPECT_EQ(none.uv_set_count, 0);
}

TEST_F(GeometryIO, SkinIsSizedByTheVerticesAndBoundedByTheBones) {
  // Five weight texts for three vertices, one naming bone 7 of 2, one unreadable.
  const std::vector<uint32_t> tri = {3, 0, 1, 2, 0};
  const std::string skin =
      "<Skin=<Bones=<Id=\"a\"><Id=\"b\">><Weights=<W=\"1,7,0,0:255,255,0,0\"><W=\"junk\">"
      "<W=\"0,0,0,0:0,0,0,0\"><W=\"0,0,0,0:255,0,0,0\"><W=\"0,0,0,0:255,0,0,0\">>>";
  zGeometry g(&engine_);
  ASSERT_TRUE(ReadText(g, BinaryGeometry(3, tri, 1, 3, skin))) << log_.Text();
  // The skin is sized by the three vertices, not by the five texts.
  ASSERT_EQ(g.skin.size(), 3u);
  EXPECT_TRUE(log_.Contains("Incoherent weight count (5 for 3 vertice"));
  // Vertex 0 keeps bone 1 in its first slot. Its 255 is the only usable weight, so it normalises
  // to 1.
  EXPECT_EQ(g.skin[0].bone[0], 1);
  EXPECT_FLOAT_EQ(g.skin[0].weight[0], 1.0f);  // bone 7 carries nothing
  EXPECT_EQ(g.skin[0].weight[1], 0.0f);
  EXPECT_EQ(g.skin[2].weight[0], 0.0f);  // all zero: left at zero
  EXPECT_TRUE(g.Validate());
}

// Two failures are checked: a root other than Geometry, and a Materials block renamed away. The
// second read reuses g.
TEST_F(GeometryIO, ReadFailsWithoutMaterialsAndOnAnotherRoot) {
  zGeometry g(&engine_);
  EXPECT_FALSE(ReadText(g, "<ZML=1.0>\n<Mesh=<Vertex=<Count=1>>>\n"));
  EXPECT_TRUE(log_.Contains("Not a <Geometry> tag."));
  const std::vector<uint32_t> tri = {3, 0, 1, 2, 0};
  std::string text = BinaryGeometry(3, tri, 1, 3);
  text.replace(text.find("<Materials="), std::string("<Materials=").size(), "<Unused=");
  EXPECT_FALSE(ReadText(g, text));
  EXPECT_EQ(g.VertexCount(), 3) << "what did load stays";
}

// Lookups name the geometry in the log, so it is named first. A missing material gives
// kGeometryNoMaterial, and indices outside 0 to count-1 give null.
TEST_F(GeometryIO, MaterialLookupByName) {
  zGeometry g(&engine_);
  ASSERT_TRUE(g.Load(zString((kFixtures + "quad_ascii.zml").c_str())));
  g.name = "quad";
  EXPECT_EQ(g.GetMaterialIndex("red"), 0);
  EXPECT_EQ(g.GetMaterialIndex("blue"), kGeometryNoMaterial);
  EXPECT_TRUE(log_.Contains("[*] zGeometry::GetMaterialIndex"));
  EXPECT_TRUE(log_.Contains("Could not find material 'blue' in geometry 'quad'.\n"));
  EXPECT_EQ(g.GetMaterial(1), nullptr);
  EXPECT_EQ(g.GetMaterial(-1), nullptr);
}

TEST_F(GeometryIO, ReleaseKeepsWhatTheMaskNames) {
  zGeometry g(&engine_);
  ASSERT_TRUE(g.Load(zString((kFixtures + "quad_ascii.zml").c_str())));
  // The mask keeps materials, proxies and renderer data. Vertex and UV data go, while far_distance
  // survives.
  g.ReleaseData(kGeometryKeepMaterials | kGeometryKeepProxies | kGeometryKeepRenderer);
  EXPECT_EQ(g.VertexCount(), 0);
  EXPECT_EQ(g.uv_set_count, 0);
  EXPECT_EQ(g.MaterialCount(), 1);
  EXPECT_EQ(g.far_distance, 250.0f);
  // Nothing to work on: every computation leaves the geometry alone.
  g.ComputeVertexNormals(true);
  g.ComputeVertexTangents(true);
  EXPECT_TRUE(g.vertex_normals.empty());
  std::vector<zVector> p;
  std::vector<uint32_t> i;
  // With no vertices there is no triangle mesh to return.
  EXPECT_FALSE(g.GetTriangleMesh(p, i));
}

}  // namespace
