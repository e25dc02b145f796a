/*
 * Tests for reading zMaterial from ZML and writing it back. Read parses text with zMetaFile and
 * hands the first root to FromMetaTag. Write serializes AsMetaTag output with SaveToText, so a
 * Write followed by a Read behaves like a save and reload. Each case then checks field values, log
 * lines or stage lookups. The fixture's members are built in declaration order, so the shared
 * engine state is reset before the engine that every material is bound to is created.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/korvane.h"
#include "core/zmaterial.h"
#include "core/zresources.h"
#include "core/zshadermap.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "framework/system/ztime.h"

namespace {

class MaterialTest : public ::testing::Test {
 protected:
  void TearDown() override { Korvane::ResetState(); }

  // Parses ZML text and reads its first root into m.
  bool Read(zMaterial& m, const std::string& body) {
    // rfind with position 0 tests for a prefix. Text that already starts with a ZML header is used
    // as it is; any other body gets the header put in front.
    std::string text = body.rfind("<ZML", 0) == 0 ? body : "<ZML=1.0>\n";
    if (body.rfind("<ZML", 0) != 0) text += body;
    zMetaFile doc;
    if (!doc.Parse(text.data(), text.size(), "material.zml")) {
      ADD_FAILURE() << "bad ZML: " << text;
      return false;
    }
    // Only the first root is read. FromMetaTag's result is returned, so a wrong root tag makes
    // Read return false.
    return m.FromMetaTag(doc.Roots().First());
  }
  // Writes m and parses the text back, as a save and reload would.
  std::string Write(const zMaterial& m) {
    zMetaFile doc;
    zMetaTag* tag = m.AsMetaTag();
    EXPECT_NE(tag, nullptr);
    doc.AddRoot(tag);
    std::string text;
    EXPECT_TRUE(doc.SaveToText(text));
    return text;
  }
  static std::string ChildNames(const zMetaTag* tag) {
    std::string names;
    for (zMetaTag* c : tag->Children()) names += std::string(c->Name()) + " ";
    return names;
  }

  // Declared before time_ and engine_, so its constructor resets Korvane's state before either of
  // them is constructed.
  struct FreshState {
    FreshState() { Korvane::ResetState(); }
  } fresh_;
  zManualTime time_;
  Korvane engine_;
  zLogCapture log_;
};

TEST_F(MaterialTest, DefaultsWriteOnlyIdPhysicMaterialAndStages) {
  zMaterial m(&engine_);
  ASSERT_TRUE(Read(m, "<Material=<Id=\"plain\"><TextureStage=<Index=0><Texture=\"wall.tga\"><Active>>>"));
  // The tag returned by AsMetaTag is owned by the caller here.
  std::unique_ptr<zMetaTag> tag(m.AsMetaTag());
  ASSERT_NE(tag, nullptr);
  // Only the Id, PhysicMaterial and stage tags are expected; other fields left at their defaults
  // are not written. Inside a stage, UV is written even when the input did not give it.
  EXPECT_EQ(ChildNames(tag.get()), "Id PhysicMaterial TextureStage ");
  EXPECT_EQ(ChildNames(tag->Children().Find("PhysicMaterial")), "StaticFriction DynamicFriction Restitution ");
  EXPECT_EQ(ChildNames(tag->Children().Find("TextureStage")), "Index Active Texture UV ");
}

TEST_F(MaterialTest, EveryFieldSurvivesWriteAndRead) {
  zMaterial a(&engine_);
  ASSERT_TRUE(Read(a,
                   "<Material=<Id=\"full\">"
                   "<Diffuse=<x=0.5><y=0.25><z=0.125><w=0.75>>"
                   "<Specular=<x=0.1><y=0.2><z=0.3>>"
                   "<Self=<x=1.0><y=0.0><z=0.5>>"
                   "<Ambient=<x=0.0><y=0.0><z=0.0>>"
                   "<Glossiness=2><Opacity=0.5><Reflection=0.25><IOR=1.5><AlphaThreshold=0.3>"
                   "<MaxSmoothingAngle=0.7><Shader=\"glass\">"
                   "<PhysicMaterial=<Mass=2.0><Damping=0.5><Stiffness=3><StaticFriction=0.1>"
                   "<DynamicFriction=0.2><Restitution=0.9><Torsion=0>>"
                   "<RenderMask=<Shadeless><Smoothing><DoubleSided><Wireframe><RGB><SoftBody><Substractive>"
                   "<ForceVertexNormal><NormalMapTangent><ParralaxDisp><NoZWrite><NoZTest><NoFog>"
                   "<FixedFunction><Toon><Additive>>"
                   "<ShaderMap=<Map=<Entry=<Type=\"Color\">>><Diffuse=<Block=<Index=0>>>>"
                   "<TextureStage=<Index=0><Active><Texture=\"a.tga\"><UV=1><Operator=\"Multiply\">>"
                   "<TextureStage=<Index=2><Channel=\"Normal\"><Active><Texture=\"n.tga\"><NoWrapU><NoWrapV>"
                   "<UVSource=\"LSNormal\"><Operator=\"Add\">>"
                   "<TextureStage=<Index=5><Channel=\"Detail\"><Texture=\"d.tga\"><UVSource=\"FrontMap\">>"
                   ">"));
  // Every kind of tag is given a value other than its default, so a round trip that drops or
  // changes any field would show up below.
  const std::string text = Write(a);
  zMaterial b(&engine_);
  ASSERT_TRUE(Read(b, text));
  // Writing the reread material must give exactly the same text: the format is a fixed point after
  // one round trip.
  EXPECT_EQ(Write(b), text);

  EXPECT_STREQ(b.name.CStr(), "full");
  EXPECT_FLOAT_EQ(b.diffuse.g, 0.25f);
  EXPECT_FLOAT_EQ(b.diffuse.a, 0.75f);
  EXPECT_FLOAT_EQ(b.specular.b, 0.3f);
  EXPECT_FLOAT_EQ(b.self_illum.r, 1.0f);
  EXPECT_FLOAT_EQ(b.ambient.r, 0.0f);
  EXPECT_FLOAT_EQ(b.glossiness, 2.0f);
  EXPECT_FLOAT_EQ(b.opacity, 0.5f);
  EXPECT_FLOAT_EQ(b.ior, 1.5f);
  EXPECT_FLOAT_EQ(b.alpha_threshold, 0.3f);
  EXPECT_FLOAT_EQ(b.max_smoothing_angle, 0.7f);
  EXPECT_STREQ(b.shader.CStr(), "glass");
  EXPECT_FLOAT_EQ(b.physic.mass, 2.0f);
  EXPECT_FLOAT_EQ(b.physic.stiffness, 3.0f);
  EXPECT_FLOAT_EQ(b.physic.restitution, 0.9f);
  EXPECT_FLOAT_EQ(b.physic.torsion, 0.0f);
  // The sixteen RenderMask tags together are expected to set exactly these sixteen bits.
  EXPECT_EQ(b.render_flags, 1u | 2u | 4u | 8u | 16u | 32u | 64u | 128u | 256u | 1024u | 4096u | 8192u | 16384u |
                                65536u | 131072u | 262144u);
  // Expected from the opacity of 0.5 and the blending flags given.
  EXPECT_TRUE(b.transparent);
  ASSERT_NE(b.ShaderMap(), nullptr);
  ASSERT_NE(b.ShaderMap()->Slot(kShaderSlotDiffuse), nullptr);
  EXPECT_EQ(b.ShaderMap()->Slot(kShaderSlotDiffuse)->Kind(), kShaderBlockColor);
  // Counts the stages given (indices 0, 2 and 5), not the highest index plus one.
  EXPECT_EQ(b.stage_count, 3);
  EXPECT_EQ(b.stages[0].channel, kChannelDiffuse);
  EXPECT_TRUE(b.stages[0].active);
  EXPECT_EQ(b.stages[0].uv_index, 1);
  EXPECT_EQ(b.stages[0].op, kStageOperatorMultiply);
  EXPECT_EQ(b.stages[2].channel, kChannelNormal);
  EXPECT_FALSE(b.stages[2].wrap_u);
  EXPECT_FALSE(b.stages[2].wrap_v);
  EXPECT_EQ(b.stages[2].uv_source, kUVSourceLSNormal);
  EXPECT_EQ(b.stages[2].op, kStageOperatorAdd);
  // A texture loaded for the Normal channel is marked as a normal map.
  EXPECT_NE(b.stages[2].texture->flags & kTextureNormalMap, 0u);
  // The "Detail" channel name reads as kChannelDecal.
  EXPECT_EQ(b.stages[5].channel, kChannelDecal);
  EXPECT_FALSE(b.stages[5].active);
  EXPECT_EQ(b.stages[5].uv_source, kUVSourceFrontMap);
  EXPECT_EQ(b.ChannelStageIndex(kChannelNormal), 2);
  // No stage feeds the opacity channel, so the lookup gives -1.
  EXPECT_EQ(b.ChannelStageIndex(kChannelOpacity), -1);
  EXPECT_EQ(a.ComparisonKey(), b.ComparisonKey());
}

TEST_F(MaterialTest, BadInputIsLoggedAndSkipped) {
  struct Case {
    // Each body is wrapped in a Material tag that already has Id "m", so messages can name the
    // material.
    const char* body;   // children of <Material>, after <Id="m">
    const char* line;   // expected log line part
  };
  const Case cases[] = {
      {"<Colour=1>", "[*] zMaterial::FromMetaTag"},
      {"<Colour=1>", "Unknown tag 'Colour' in <Material>.\n"},
      {"<RenderMask=<Shiny>>", "Unknown tag 'Shiny' in material 'm'.\n"},
      {"<TextureStage=<Texture=\"a.tga\">>", "Illegal index tag type in material 'm'.\n"},
      {"<TextureStage=<Index=\"0\">>", "Illegal index tag type in material 'm'.\n"},
      {"<TextureStage=<Index=6>>", "Illegal texture stage index 6 in material 'm'.\n"},
      {"<TextureStage=<Index=-1>>", "Illegal texture stage index -1 in material 'm'.\n"},
      {"<TextureStage=<Index=1><Channel=\"Bump\">>", "Unknown channel for texture stage 1 of material 'm'.\n"},
      {"<TextureStage=<Index=1><UVSource=\"Sphere\">>", "Unknown UV source for texture stage 1 of material 'm'.\n"},
      {"<TextureStage=<Index=0><Active><Texture=\"a.tga\"><UV=3>>",
       "Invalid UVmap index in material 'm', 'Diffuse' stage deactivated.\n"},
      {"<TextureStage=<Index=0><Active><Texture=\"a.tga\"><UV=\"two\">>",
       "Invalid UVmap index in material 'm', 'Diffuse' stage deactivated.\n"},
      {"<TextureStage=<Index=0><Active><Texture=\"a.tga\"><UV=256>>",
       "Invalid UVmap index in material 'm', 'Diffuse' stage deactivated.\n"},
      {"<TextureStage=<Index=3><Channel=\"SelfIllum\"><Active>>",
       "No stage texture in material 'm', 'Self-Illum (Emissive)' stage deactivated.\n"},
  };
  for (const Case& c : cases) {
    log_.Clear();
    zMaterial m(&engine_);
    std::string text = "<Material=<Id=\"m\">";
    text += c.body;
    text += ">";
    // Bad input is logged and skipped, but the read as a whole still succeeds.
    EXPECT_TRUE(Read(m, text)) << c.body;
    EXPECT_TRUE(log_.Contains(c.line)) << c.body << "\n" << log_.Text();
    // Whatever was refused, no stage may be left active.
    for (const zTextureStage& s : m.stages) EXPECT_FALSE(s.active) << c.body;
  }
}

TEST_F(MaterialTest, WrongRootFailsWithoutChange) {
  zMaterial m(&engine_);
  m.name = "kept";
  m.glossiness = 3.0f;
  // A root tag other than Material makes the read fail and leaves the material's fields as they
  // were.
  EXPECT_FALSE(Read(m, "<Texture=<Id=\"other\">>"));
  EXPECT_FALSE(m.FromMetaTag(nullptr));
  EXPECT_STREQ(m.name.CStr(), "kept");
  EXPECT_FLOAT_EQ(m.glossiness, 3.0f);
}

TEST_F(MaterialTest, ReadingValuesAndValidation) {
  zMaterial m(&engine_);
  // Glossiness is clamped; "Subtractive" and "Substractive" share one bit; the
  // lower stage of two on one channel feeds it; an LSNormal stage without a
  // texture stays active.
  ASSERT_TRUE(Read(m,
                   "<Material=<Id=\"v\"><Glossiness=100><RenderMask=<Subtractive><Substractive>>"
                   "<TextureStage=<Index=4><Channel=\"Specular\"><Texture=\"s1.tga\">>"
                   "<TextureStage=<Index=1><Channel=\"Specular\"><Texture=\"s2.tga\">>"
                   "<TextureStage=<Index=2><Channel=\"Reflection\"><Active><UVSource=\"LSNormal\">>>"));
  // Glossiness is clamped: 100 becomes 16 and, below, -5 becomes 0.01.
  EXPECT_FLOAT_EQ(m.glossiness, 16.0f);
  EXPECT_EQ(m.render_flags, kMaterialRenderSub);
  EXPECT_TRUE(m.transparent);
  // Stages 4 and 1 both name Specular, and the lower index, 1, is the one reported for the
  // channel.
  EXPECT_EQ(m.ChannelStageIndex(kChannelSpecular), 1);
  EXPECT_TRUE(m.stages[2].active);
  // Stage 0 was never given a channel, so it is the first stage found for kChannelNone.
  EXPECT_EQ(m.ChannelStageIndex(kChannelNone), 0);

  zMaterial low(&engine_);
  ASSERT_TRUE(Read(low, "<Material=<Glossiness=-5><Opacity=\"half\">>"));
  EXPECT_FLOAT_EQ(low.glossiness, 0.01f);
  // An opacity that is not a number is left at 1.0, so the material is not transparent.
  EXPECT_FLOAT_EQ(low.opacity, 1.0f);
  EXPECT_FALSE(low.transparent);
}

TEST_F(MaterialTest, OpacityStageMakesTransparentAndStageForChannel) {
  zMaterial m(&engine_);
  ASSERT_TRUE(Read(m, "<Material=<Id=\"o\"><TextureStage=<Index=3><Channel=\"Opacity\"><Active><Texture=\"o.tga\">>>"));
  EXPECT_TRUE(m.transparent);
  // An active Opacity stage with a texture makes the material transparent. The lookup returns that
  // stage itself, not a copy.
  EXPECT_EQ(m.ChannelStage(kChannelOpacity), &m.stages[3]);
  // An active textured stage is answered as is; a new channel takes stage 0.
  EXPECT_EQ(m.StageForChannel(kChannelOpacity, nullptr, kUVSourceUVMap, 0), &m.stages[3]);
  EXPECT_EQ(m.StageForChannel(kChannelNone, nullptr, kUVSourceUVMap, 0), nullptr);
  // kChannelNone, kChannelCount and negative values are not real channels, so no stage is handed
  // out for them.
  EXPECT_EQ(m.StageForChannel(kChannelCount, nullptr, kUVSourceUVMap, 0), nullptr);
  EXPECT_EQ(m.StageForChannel(-1, nullptr, kUVSourceUVMap, 0), nullptr);
  zTexture* t = m.stages[3].texture;
  // Light has no stage yet, so it takes the first free slot, stage 0. Its channel and UV index are
  // set, but it stays inactive.
  zTextureStage* s = m.StageForChannel(kChannelLight, t, kUVSourceFrontMap, 2);
  ASSERT_EQ(s, &m.stages[0]);
  EXPECT_EQ(s->channel, kChannelLight);
  EXPECT_EQ(s->uv_index, 2);
  EXPECT_FALSE(s->active);
  EXPECT_EQ(m.ChannelStageIndex(kChannelLight), 0);
  // Requests the remaining channels until the free slots run out. One more request then gets null.
  for (int c = kChannelDecal; c <= kChannelBlendRGB; ++c) m.StageForChannel(c, t, kUVSourceUVMap, 0);
  EXPECT_EQ(m.StageForChannel(kChannelBlendRGB, t, kUVSourceUVMap, 0), nullptr);
}

TEST_F(MaterialTest, DebugChannelShowsThatStageAlone) {
  const char* zml =
      "<Material=<Id=\"d\"><Shader=\"fancy\"><Diffuse=<x=0.5><y=0.5><z=0.5>>"
      "<TextureStage=<Index=0><Active><Texture=\"a.tga\">>"
      "<TextureStage=<Index=3><Channel=\"Normal\"><Active><Texture=\"n.tga\"><UV=2>>>";
  zMaterial plain(&engine_);
  ASSERT_TRUE(Read(plain, zml));
  // With no debug channel set, Setup leaves the shader, the stages and their channels as they were
  // read.
  plain.Setup();  // no debug channel: unchanged
  EXPECT_STREQ(plain.shader.CStr(), "fancy");
  EXPECT_EQ(plain.stages[0].channel, kChannelDiffuse);
  EXPECT_TRUE(plain.stages[3].active);

  engine_.Renderer()->SetDebugChannel(kChannelNormal);
  zMaterial m(&engine_);
  ASSERT_TRUE(Read(m, zml));
  zTexture* normal = m.stages[3].texture;
  // With the Normal debug channel, Setup moves stage 3's texture and UV index into stage 0 as the
  // diffuse stage and turns stage 3 off. It also clears the shader and sets diffuse to white and
  // specular to black, so that only that map shows.
  m.Setup();
  EXPECT_TRUE(m.stages[0].active);
  EXPECT_EQ(m.stages[0].texture, normal);
  EXPECT_EQ(m.stages[0].uv_index, 2);
  EXPECT_EQ(m.ChannelStageIndex(kChannelDiffuse), 0);
  EXPECT_FALSE(m.stages[3].active);
  EXPECT_TRUE(m.shader.IsEmpty());
  EXPECT_EQ(m.diffuse, (zMaterialColor{1.0f, 1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(m.specular, (zMaterialColor{0.0f, 0.0f, 0.0f, 1.0f}));
  // Turns the debug channel off again, so later materials set up with this engine are not
  // affected.
  engine_.Renderer()->SetDebugChannel(-1);
}

TEST_F(MaterialTest, ChannelNames) {
  EXPECT_STREQ(zMaterialChannelName(kChannelSelfIllum), "Self-Illum (Emissive)");
  EXPECT_STREQ(zMaterialChannelName(kChannelLight), "Lightmap");
  EXPECT_STREQ(zMaterialChannelName(kChannelBlendRGB), "Blend RGB");
  // Indices past the last channel, and negative ones, both give "Invalid" instead of reading out
  // of range.
  EXPECT_STREQ(zMaterialChannelName(11), "Invalid");
  EXPECT_STREQ(zMaterialChannelName(-1), "Invalid");
}

}  // namespace
