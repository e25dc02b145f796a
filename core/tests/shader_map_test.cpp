/*
 * Tests for shader block graphs: the output type each block kind derives from its inputs, which
 * connections are refused, ZML write/read round trips, how the reader handles bad entries and
 * cycles, and the maps a material builds from its texture stages. The fixture wraps the ZML
 * plumbing. Read adds a header when needed, parses, and hands the first root to
 * zShaderMap::FromMetaTag with the engine. Write does the reverse through AsMetaTag and
 * SaveToText. Global engine state is reset before the engine is built and again after each test.
 * Blocks owns loose blocks for the tests that need no map.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/korvane.h"
#include "core/zmaterial.h"
#include "core/zresources.h"
#include "core/zshadermap.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"

namespace {

class ShaderMapTest : public ::testing::Test {
 protected:
  void TearDown() override { Korvane::ResetState(); }

  bool Read(zShaderMap& map, const std::string& body) {
    // The rfind with position 0 is a prefix test, so text that already starts with a header is
    // left unchanged. A bare "<ShaderMap=..." body becomes "<ZML=1.0>\n<ShaderMap=...".
    const std::string text = body.rfind("<ZML", 0) == 0 ? body : "<ZML=1.0>\n" + body;
    zMetaFile doc;
    // A parse failure records a non-fatal failure showing the full text and returns false. The
    // calling ASSERT_TRUE then stops the test instead of reading an empty document.
    if (!doc.Parse(text.data(), text.size(), "map.zml")) {
      ADD_FAILURE() << "bad ZML: " << text;
      return false;
    }
    // Only the first root reaches the map, so each body must put its ShaderMap tag first.
    return map.FromMetaTag(&engine_, doc.Roots().First());
  }
  // Static because it uses no fixture state. Round-trip tests compare its output as text, so the
  // writer must produce the same bytes for equal maps.
  static std::string Write(const zShaderMap& map) {
    zMetaFile doc;
    zMetaTag* tag = map.AsMetaTag();
    EXPECT_NE(tag, nullptr);
    doc.AddRoot(tag);
    std::string text;
    EXPECT_TRUE(doc.SaveToText(text));
    return text;
  }
  // Unlike Read, this always prepends the header and reports no failure itself. The && stops the
  // material from reading when parsing fails.
  bool ReadMaterial(zMaterial& m, const std::string& body) {
    const std::string text = "<ZML=1.0>\n" + body;
    zMetaFile doc;
    return doc.Parse(text.data(), text.size(), "material.zml") && m.FromMetaTag(doc.Roots().First());
  }

  // Members are built in declaration order, so this reset runs before engine_ is constructed and
  // the engine starts on clean global state.
  struct FreshState {
    FreshState() { Korvane::ResetState(); }
  } fresh_;
  Korvane engine_;
  // Captures log output for the whole test. Several tests search it for exact messages.
  zLogCapture log_;
};

// Owned blocks for type-rule cases.
struct Blocks {
  // Blocks point at each other through raw pointers. Keeping every one here holds them all alive
  // until the Blocks value is destroyed.
  std::vector<std::unique_ptr<zShaderBlock>> owned;
  zShaderBlock* Make(int32_t kind) {
    owned.emplace_back(zShaderBlock::Create(kind));
    return owned.back().get();
  }
  // A constant whose output type is set directly. It serves as a typed leaf input.
  zShaderBlock* Constant(int32_t type) {
    zShaderBlock* c = Make(kShaderBlockConstant);
    c->constant_type = type;
    return c;
  }
};

TEST_F(ShaderMapTest, OutputTypesFollowTheKindRules) {
  struct Case {
    const char* what;
    int32_t kind;
    int32_t inputs[4];  // input types as constants; 0 leaves the input unset,
                        // kShaderTypeMat3 a Normal Matrix, kShaderTypeMat4 a skinning matrix
    const char* mask;   // swizzle/build codes as digits, or null
    int32_t expected;
  };
  // Input numbers are type values, and each case name spells the types they stand for. Masks are
  // read digit by digit, and the names show how. In "swizzle xynn" the mask "1200" yields a vec2,
  // so a zero component ends the output. "build x 1 then unset y" gives a vec2: the component that
  // reads an unset input ends it. Constant components need no input ("build constants" is a vec4).
  // Reading a component the input lacks ("build w of vec2") makes the type invalid.
  const Case cases[] = {
      {"vec3 x float", kShaderBlockMultiply, {16, 4}, nullptr, kShaderTypeInvalid},
      {"mat3 x vec3", kShaderBlockMultiply, {64, 16}, nullptr, kShaderTypeVec3},
      {"vec4 x mat4", kShaderBlockMultiply, {32, 128}, nullptr, kShaderTypeVec4},
      {"mat3 x mat3", kShaderBlockMultiply, {64, 64}, nullptr, kShaderTypeInvalid},
      {"add vec2", kShaderBlockAdd, {8, 8}, nullptr, kShaderTypeVec2},
      {"add mixed", kShaderBlockAdd, {8, 16}, nullptr, kShaderTypeInvalid},
      {"add one unset", kShaderBlockAdd, {8, 0}, nullptr, kShaderTypeInvalid},
      {"mix vec4 by float", kShaderBlockMix, {32, 32, 4}, nullptr, kShaderTypeVec4},
      {"dot vec3", kShaderBlockDot, {16, 16}, nullptr, kShaderTypeFloat},
      {"clamp all vec2", kShaderBlockClamp, {8, 8, 8}, nullptr, kShaderTypeVec2},
      {"clamp min float", kShaderBlockClamp, {8, 4, 8}, nullptr, kShaderTypeInvalid},
      {"normalize vec3", kShaderBlockNormalize, {16}, nullptr, kShaderTypeVec3},
      {"swizzle xynn", kShaderBlockSwizzle, {32}, "1200", kShaderTypeVec2},
      {"swizzle nnnn", kShaderBlockSwizzle, {32}, "0000", kShaderTypeInvalid},
      {"swizzle z of vec2", kShaderBlockSwizzle, {8}, "3000", kShaderTypeInvalid},
      {"swizzle float xxx", kShaderBlockSwizzle, {4}, "1110", kShaderTypeVec3},
      {"build x 1 then unset y", kShaderBlockBuild, {16, 0, 0, 0}, "2134", kShaderTypeVec2},
      {"build stops at unset y", kShaderBlockBuild, {16, 0, 16, 0}, "2345", kShaderTypeFloat},
      {"build constants", kShaderBlockBuild, {0, 0, 0, 0}, "0101", kShaderTypeVec4},
      {"build w of vec2", kShaderBlockBuild, {8, 0, 0, 0}, "5000", kShaderTypeInvalid},
      {"pow floats", kShaderBlockPow, {4, 4}, nullptr, kShaderTypeFloat},
      {"unpack vec4", kShaderBlockUnpackColor, {32}, nullptr, kShaderTypeVec4},
      {"sampler without UV", kShaderBlockSampler2D, {256, 0}, nullptr, kShaderTypeInvalid},
      {"sampler", kShaderBlockSampler2D, {256, 8}, nullptr, kShaderTypeVec4},
  };
  for (const Case& c : cases) {
    // A fresh owner for each case, so blocks from one case are never wired into another.
    Blocks b;
    zShaderBlock* block = b.Make(c.kind);
    // Converts the digit characters to raw codes: "1200" becomes {1, 2, 0, 0}.
    if (c.mask)
      for (int i = 0; i < 4; ++i) block->mask[i] = static_cast<uint8_t>(c.mask[i] - '0');
    // Only as many inputs as the kind has are wired. Unused array slots are ignored, and zeros
    // stay unset.
    for (int i = 0; i < block->InputCount(); ++i) {
      const int32_t t = c.inputs[i];
      zShaderBlock* in = nullptr;
      // Matrix and texture inputs come from blocks of those kinds instead of from typed constants.
      if (t == kShaderTypeMat3) in = b.Make(kShaderBlockNormalMatrix);
      else if (t == kShaderTypeMat4) in = b.Make(kShaderBlockGeometrySkinning);
      else if (t == kShaderTypeTexture) in = b.Make(kShaderBlockTexture);
      else if (t) in = b.Constant(t);
      if (in) {
        // Every connection in the table is accepted. "add mixed" connects vec2 and vec3 without
        // complaint, so invalid results come from OutputType alone, not from a refused SetInput.
        EXPECT_TRUE(block->SetInput(i, in)) << c.what << " input " << i;
      }
    }
    EXPECT_EQ(block->OutputType(), c.expected) << c.what;
  }
}

TEST_F(ShaderMapTest, SetInputRefusesWrongTypesIndicesAndCycles) {
  Blocks b;
  zShaderBlock* add = b.Make(kShaderBlockAdd);
  zShaderBlock* normalize = b.Make(kShaderBlockNormalize);
  zShaderBlock* vec3 = b.Constant(kShaderTypeVec3);
  // A Texture block is refused as an Add operand.
  EXPECT_FALSE(add->SetInput(0, b.Make(kShaderBlockTexture)));
  // Index 2 is past Add's two inputs.
  EXPECT_FALSE(add->SetInput(2, vec3));
  // Feeding a block to itself is the smallest cycle.
  EXPECT_FALSE(add->SetInput(0, add));
  ASSERT_TRUE(add->SetInput(0, vec3));
  ASSERT_TRUE(add->SetInput(1, vec3));
  ASSERT_TRUE(normalize->SetInput(0, add));
  // add -> normalize -> add would close a cycle.
  EXPECT_FALSE(add->SetInput(1, normalize));
  // A refused connection leaves the earlier input in place.
  EXPECT_EQ(add->Input(1), vec3);
  // Clearing with nullptr is accepted. It leaves Add with one unset input, which makes the type
  // invalid, as in "add one unset".
  EXPECT_TRUE(add->SetInput(1, nullptr));
  EXPECT_EQ(add->OutputType(), kShaderTypeInvalid);
}

// A diamond of depth 60: each type query visits every block once.
TEST_F(ShaderMapTest, SharedInputsAreVisitedOnce) {
  Blocks b;
  zShaderBlock* top = b.Constant(kShaderTypeVec2);
  // Each Add takes the previous top on both inputs, so the graph has 2^60 paths from top to
  // bottom. A query that walked every path would not finish. Visiting each block once keeps it to
  // 61 blocks.
  for (int i = 0; i < 60; ++i) {
    zShaderBlock* add = b.Make(kShaderBlockAdd);
    add->SetInput(0, top);
    add->SetInput(1, top);
    top = add;
  }
  EXPECT_EQ(top->OutputType(), kShaderTypeVec2);
  // Reaches follows inputs only. The bottom constant has none, so it reaches nothing, while the
  // top reaches the constant through its inputs.
  EXPECT_FALSE(b.owned[0]->Reaches(top));
  EXPECT_TRUE(top->Reaches(b.owned[0].get()));
}

// Every kind once; Clamp has an unset Min before a set Max, Build an unset
// Input X before a set Input Y: both must read back in place.
TEST_F(ShaderMapTest, EveryKindSurvivesWriteAndRead) {
  zShaderMap map;
  map.x = 3.0f, map.y = -2.0f;
  // Each block's x is set to its kind number, so every written entry differs and the textual
  // round-trip comparison catches any mix-up of entries.
  auto make = [&map](int32_t kind) {
    zShaderBlock* b = map.NewBlock(kind);
    b->x = static_cast<float>(kind);
    b->y = 0.5f;
    return b;
  };
  zShaderBlock* tex = make(kShaderBlockTexture);
  // After reading, the sampler's texture is compared by pointer at the end of the test. Reading
  // must therefore resolve the texture to the same engine object.
  tex->texture = engine_.LoadTexture("wall.tga", true, true, 0.5f, false);
  zShaderBlock* uv = make(kShaderBlockGeometryUV);
  uv->uv_set = 2;
  zShaderBlock* spl = make(kShaderBlockSampler2D);
  spl->wrap_v = false;
  spl->SetInput(0, tex);
  spl->SetInput(1, uv);
  zShaderBlock* color = make(kShaderBlockColor);
  color->value[1] = 0.25f;
  zShaderBlock* param = make(kShaderBlockMaterialParameter);
  param->param_index = 3;
  zShaderBlock* clock = make(kShaderBlockClock);
  zShaderBlock* sin = make(kShaderBlockSinus);
  sin->SetInput(0, clock);
  zShaderBlock* cos = make(kShaderBlockCosinus);
  cos->SetInput(0, sin);
  zShaderBlock* pow = make(kShaderBlockPow);
  pow->SetInput(0, cos);
  pow->SetInput(1, clock);
  zShaderBlock* mix = make(kShaderBlockMix);
  mix->SetInput(0, spl);
  mix->SetInput(1, color);
  mix->SetInput(2, pow);
  zShaderBlock* mul = make(kShaderBlockMultiply);
  mul->SetInput(0, mix);
  mul->SetInput(1, param);
  zShaderBlock* sub = make(kShaderBlockSubtract);
  sub->SetInput(0, mul);
  sub->SetInput(1, color);
  zShaderBlock* div = make(kShaderBlockDivide);
  div->SetInput(0, sub);
  div->SetInput(1, color);
  zShaderBlock* konst = make(kShaderBlockConstant);
  konst->constant_type = kShaderTypeVec4;
  konst->value[0] = 0.5f, konst->value[3] = -1.0f;
  zShaderBlock* clamp = make(kShaderBlockClamp);
  clamp->SetInput(0, div);
  clamp->SetInput(2, konst);  // Min unset
  zShaderBlock* add = make(kShaderBlockAdd);
  add->SetInput(0, div);
  add->SetInput(1, konst);
  // Modulate gets the Clamp with its unset Min. Diffuse gets the Add, whose type is checked after
  // reading.
  map.SetSlot(kShaderSlotDiffuse, add);
  map.SetSlot(kShaderSlotModulate, clamp);

  zShaderBlock* normal = make(kShaderBlockGeometryNormal);
  normal->smoothed = true;
  zShaderBlock* nmat = make(kShaderBlockNormalMatrix);
  zShaderBlock* nmul = make(kShaderBlockMultiply);
  nmul->SetInput(0, nmat);
  nmul->SetInput(1, normal);
  zShaderBlock* tangent = make(kShaderBlockGeometryTangentFrame);
  zShaderBlock* tmul = make(kShaderBlockMultiply);
  tmul->SetInput(0, tangent);
  tmul->SetInput(1, nmul);
  zShaderBlock* view = make(kShaderBlockViewVector);
  zShaderBlock* cross = make(kShaderBlockCross);
  cross->SetInput(0, tmul);
  cross->SetInput(1, view);
  zShaderBlock* pack = make(kShaderBlockPackVector);
  pack->SetInput(0, cross);
  zShaderBlock* unpack = make(kShaderBlockUnpackColor);
  unpack->SetInput(0, pack);
  zShaderBlock* nrmz = make(kShaderBlockNormalize);
  nrmz->SetInput(0, unpack);
  map.SetSlot(kShaderSlotNormal, nrmz);

  zShaderBlock* rgb = make(kShaderBlockGeometryRGB);
  zShaderBlock* screen = make(kShaderBlockScreenUV);
  zShaderBlock* build = make(kShaderBlockBuild);
  build->mask[0] = kBuildOne, build->mask[1] = kBuildX, build->mask[2] = kBuildZero, build->mask[3] = kBuildX + 1;
  build->SetInput(1, screen);  // Input X unset
  build->SetInput(3, rgb);
  zShaderBlock* dot = make(kShaderBlockDot);
  dot->SetInput(0, build);
  dot->SetInput(1, build);
  map.SetSlot(kShaderSlotGlossiness, dot);
  zShaderBlock* swz = make(kShaderBlockSwizzle);
  // The swizzle's Prefix spells these codes back ("Swz4020_"), which is checked after reading.
  swz->mask[0] = 4, swz->mask[1] = 0, swz->mask[2] = 2, swz->mask[3] = 0;
  swz->SetInput(0, konst);
  map.SetSlot(kShaderSlotOpacity, swz);
  zShaderBlock* vertex = make(kShaderBlockVertexStream);
  zShaderBlock* skin = make(kShaderBlockGeometrySkinning);
  zShaderBlock* smul = make(kShaderBlockMultiply);
  smul->SetInput(0, skin);
  smul->SetInput(1, vertex);
  map.SetSlot(kShaderSlotSpecular, smul);
  // color already feeds mix, sub and div. Using it as a slot as well shares one block among
  // several references.
  map.SetSlot(kShaderSlotConstant, color);
  ASSERT_EQ(map.BlockCount(), kShaderBlockKindCount - 1 + 3);  // every kind, four Multiply blocks

  // Writing the read map must reproduce the same text. This checks that entry order, parameters,
  // shared references and holes all survive.
  const std::string text = Write(map);
  zShaderMap back;
  ASSERT_TRUE(Read(back, text)) << log_.Text();
  EXPECT_EQ(Write(back), text);
  EXPECT_EQ(back.BlockCount(), map.BlockCount());
  EXPECT_FLOAT_EQ(back.x, 3.0f);

  // Unset inputs must come back as holes in the same positions, not shifted down over the set
  // ones.
  const zShaderBlock* c = back.Slot(kShaderSlotModulate);
  ASSERT_EQ(c->Kind(), kShaderBlockClamp);
  EXPECT_EQ(c->Input(1), nullptr);
  ASSERT_NE(c->Input(2), nullptr);
  EXPECT_EQ(c->Input(2)->Kind(), kShaderBlockConstant);
  EXPECT_FLOAT_EQ(c->Input(2)->value[3], -1.0f);
  const zShaderBlock* bl = back.Slot(kShaderSlotGlossiness)->Input(0);
  ASSERT_EQ(bl->Kind(), kShaderBlockBuild);
  EXPECT_EQ(bl->Input(0), nullptr);
  ASSERT_NE(bl->Input(1), nullptr);
  EXPECT_EQ(bl->Input(1)->Kind(), kShaderBlockScreenUV);
  EXPECT_EQ(bl->Input(3)->Kind(), kShaderBlockGeometryRGB);
  EXPECT_EQ(bl->OutputType(), kShaderTypeVec4);  // 1, Input Y's x, 0, Input W's y
  const zShaderBlock* d = back.Slot(kShaderSlotDiffuse);
  EXPECT_EQ(d->OutputType(), kShaderTypeVec4);
  const zShaderBlock* s = d->Input(0)->Input(0)->Input(0)->Input(0)->Input(0);  // div sub mul mix spl
  ASSERT_EQ(s->Kind(), kShaderBlockSampler2D);
  EXPECT_FALSE(s->wrap_v);
  EXPECT_EQ(s->Input(1)->uv_set, 2);
  EXPECT_EQ(s->Input(0)->texture, tex->texture);
  // The path is nrmz, unpack, pack, cross, tmul, then input 1 to nmul and input 1 again to the
  // Geometry Normal block.
  EXPECT_TRUE(back.Slot(kShaderSlotNormal)->Input(0)->Input(0)->Input(0)->Input(0)->Input(1)->Input(1)->smoothed);
  EXPECT_EQ(back.Slot(kShaderSlotOpacity)->Prefix(), zString("Swz4020_"));
}

TEST_F(ShaderMapTest, ReaderLeavesHolesForBadEntriesAndReferences) {
  zShaderMap map;
  // The unknown "Fancy" entry takes index 1, and "Bogus" takes none. The Specular reference to
  // index 1 therefore finds the hole, and Diffuse's index 7 lies past the list.
  ASSERT_TRUE(Read(map,
                   "<ShaderMap=<Map=<Entry=<Type=\"Color\">><Bogus><Entry=<Type=\"Fancy\">>"
                   "<Entry=<Type=\"Build\"><Param=<Build=\"x1nn\">>>"
                   "<Entry=<Type=\"Geometry RGB\">><Entry=<Type=\"Geometry RGB\">>>"
                   "<Diffuse=<Block=<Index=7>>><Specular=<Block=<Index=1>>>"
                   "<Constant=<Block=<Index=0>>><Opacity=<Block=<Index=0>>>"
                   "<Glossiness=<Block=<Index=2><Input=<Block=<Index=3>>>>>>"));
  // Reader problems are logged under one "[*]" header line from zShaderBlock::BlockMapFromMetaTag,
  // followed by a line for each problem.
  EXPECT_NE(log_.Text().find("[*] zShaderBlock::BlockMapFromMetaTag"), std::string::npos);
  EXPECT_NE(log_.Text().find("Unexpected tag 'Bogus' in shader map.\n"), std::string::npos);
  EXPECT_NE(log_.Text().find("Invalid block type 'Fancy'.\n"), std::string::npos);
  EXPECT_NE(log_.Text().find("Unexpected end of build mask.\n"), std::string::npos);
  EXPECT_EQ(map.Slot(kShaderSlotDiffuse), nullptr);   // past the list
  EXPECT_EQ(map.Slot(kShaderSlotSpecular), nullptr);  // the unknown type's hole
  ASSERT_NE(map.Slot(kShaderSlotConstant), nullptr);
  EXPECT_EQ(map.Slot(kShaderSlotConstant), map.Slot(kShaderSlotOpacity));
  const zShaderBlock* build = map.Slot(kShaderSlotGlossiness);
  EXPECT_EQ(build->mask[0], kBuildX);
  EXPECT_EQ(build->mask[1], kBuildOne);
  // The mask reads Input X's x and then the constant 1, giving two components.
  EXPECT_EQ(build->OutputType(), kShaderTypeVec2);
  // The second Geometry RGB entry is reached by no slot and is released.
  EXPECT_EQ(map.BlockCount(), 3);

  // The shared colour block is written once and referenced twice.
  const std::string text = Write(map);
  size_t entries = 0;
  // Counts occurrences of "<Entry". Searching from at + 1 moves past each match.
  for (size_t at = text.find("<Entry"); at != std::string::npos; at = text.find("<Entry", at + 1)) ++entries;
  // Three entries: the shared Color, the Build and the referenced Geometry RGB. Only reachable
  // blocks are written, and a shared block is written once.
  EXPECT_EQ(entries, 3u);
}

TEST_F(ShaderMapTest, CycleIsRefusedWithALogLine) {
  const char* const maps[] = {
      // A reference inside its own inputs.
      "<ShaderMap=<Map=<Entry=<Type=\"Normalize\">><Entry=<Type=\"Add\">>>"
      "<Normal=<Block=<Index=0><Input=<Block=<Index=1><Input=<Block=<Index=0>><None>>>>>>>",
      // A Build of constants has a type without inputs, so it could feed itself.
      "<ShaderMap=<Map=<Entry=<Type=\"Build\"><Param=<Build=\"0101\">>>>"
      "<Diffuse=<Block=<Index=0><Input=<Block=<Index=0>>>>>>",
      // Through a connection made by an earlier reference: 1 feeds 2, then 2 is given to 1.
      "<ShaderMap=<Map=<Entry=<Type=\"Constant\"><Param=<Type=8>>><Entry=<Type=\"Add\">>"
      "<Entry=<Type=\"Normalize\">>>"
      "<Diffuse=<Block=<Index=2><Input=<Block=<Index=1><Input=<Block=<Index=0>><Block=<Index=0>>>>>>>"
      "<Specular=<Block=<Index=1><Input=<Block=<Index=2>><Block=<Index=0>>>>>>",
  };
  for (const char* text : maps) {
    // Each map's log lines are checked on their own.
    log_.Clear();
    zShaderMap map;
    EXPECT_FALSE(Read(map, text)) << text;
    EXPECT_NE(log_.Text().find("[!] zShaderMap::FromMetaTag"), std::string::npos) << text;
    EXPECT_NE(log_.Text().find("(a cycle); map refused.\n"), std::string::npos) << text;
    // A cycle rejects the whole map: no blocks and no slots remain, not a partial graph.
    EXPECT_EQ(map.BlockCount(), 0);
    EXPECT_EQ(map.Slot(kShaderSlotNormal), nullptr);
  }
}

TEST_F(ShaderMapTest, MaterialWithACyclicMapFallsBackToItsStages) {
  zMaterial m(&engine_);
  // The material still reads successfully. Its refused map is replaced by the one built from its
  // stages.
  ASSERT_TRUE(ReadMaterial(m,
                           "<Material=<Id=\"loop\"><ShaderMap=<Map=<Entry=<Type=\"Normalize\">>>"
                           "<Normal=<Block=<Index=0><Input=<Block=<Index=0>>>>>>>"));
  EXPECT_NE(log_.Text().find("(a cycle); map refused.\n"), std::string::npos);
  ASSERT_NE(m.ShaderMap(), nullptr);
  // With no stages, the built map matches the "no stages" cases below: Normal is Geometry Normal
  // and Diffuse a material parameter.
  EXPECT_EQ(m.ShaderMap()->Slot(kShaderSlotNormal)->Kind(), kShaderBlockGeometryNormal);
  EXPECT_EQ(m.ShaderMap()->Slot(kShaderSlotDiffuse)->Kind(), kShaderBlockMaterialParameter);
}

// Renders a block tree as prefixes with inputs in parentheses and "-" for an unset input. A shared
// block is printed at each reference, and the recursion relies on the graph having no cycle. An
// Add of parameter 2 and an unset input gives "Add_(MatParm2_,-)".
std::string Shape(const zShaderBlock* b) {
  if (!b) return "-";
  std::string s = b->Prefix().CStr();
  if (b->InputCount() == 0) return s;
  s += "(";
  for (int i = 0; i < b->InputCount(); ++i) s += (i ? "," : "") + Shape(b->Input(i));
  return s + ")";
}

TEST_F(ShaderMapTest, BuilderFollowsTheStages) {
  struct Case {
    const char* what;
    const char* material;
    int32_t slot;
    const char* shape;
  };
  // With no stages, Diffuse, Glossiness and Opacity come from material parameters 0, 4 and 5,
  // Normal from Geometry Normal, and Modulate stays empty.
  const Case cases[] = {
      {"no stages", "<Material=<Id=\"a\">>", kShaderSlotDiffuse, "MatParm0_"},
      {"no stages", "<Material=<Id=\"a\">>", kShaderSlotNormal, "Nrm_"},
      {"no stages", "<Material=<Id=\"a\">>", kShaderSlotGlossiness, "MatParm4_"},
      {"no stages", "<Material=<Id=\"a\">>", kShaderSlotOpacity, "MatParm5_"},
      {"no stages", "<Material=<Id=\"a\">>", kShaderSlotModulate, "-"},
      {"diffuse and vertex colour",
       "<Material=<Id=\"b\"><RenderMask=<VertexColor>><TextureStage=<Index=0><Active><Texture=\"d.tga\"><UV=1>>>",
       kShaderSlotDiffuse, "Mul_(Spl2dTT_(Tex_,UV1_),Bld2341_(VtxClr_,VtxClr_,VtxClr_,-))"},
      {"blend over diffuse",
       "<Material=<Id=\"c\"><TextureStage=<Index=1><Channel=\"BlendRGB\"><Active><Texture=\"b.tga\"><NoWrapU>>>",
       kShaderSlotDiffuse, "Mix_(Spl2dFT_(Tex_,UV0_),MatParm0_,Swz1000_(VtxClr_))"},
      {"decal then light",
       "<Material=<Id=\"d\"><TextureStage=<Index=0><Channel=\"Decal\"><Active><Texture=\"e.tga\">>"
       "<TextureStage=<Index=1><Channel=\"Light\"><Active><Texture=\"l.tga\">>>",
       kShaderSlotDiffuse, "Mul_(Mix_(Spl2dTT_(Tex_,UV0_),MatParm0_,Swz4000_(Spl2dTT_(Tex_,UV0_))),Spl2dTT_(Tex_,UV0_))"},
      {"tangent normal map",
       "<Material=<Id=\"e\"><RenderMask=<NormalMapTangent>>"
       "<TextureStage=<Index=0><Channel=\"Normal\"><Active><Texture=\"n.tga\">>>",
       kShaderSlotNormal, "Nrmz_(Mul_(TngFrm_,CToV_(Swz1230_(Spl2dTT_(Tex_,UV0_)))))"},
      {"sphere-mapped reflection added",
       "<Material=<Id=\"f\"><TextureStage=<Index=0><Channel=\"Reflection\"><Active><Texture=\"r.tga\">"
       "<UVSource=\"LSNormal\">>>",
       kShaderSlotConstant, "Add_(MatParm2_,Spl2dTT_(Tex_,Swz1200_(VToC_(Mul_(NormalMatrix_,Nrm_)))))"},
      {"front-projected opacity",
       "<Material=<Id=\"g\"><TextureStage=<Index=0><Channel=\"Opacity\"><Active><Texture=\"o.tga\">"
       "<UVSource=\"FrontMap\">>>",
       kShaderSlotOpacity, "Swz4000_(-)"},  // a sampler without UV has no type
      // An active stage without a texture (not UV-mapped, so the validation
      // keeps it active) counts as inactive.
      {"active stage without texture",
       "<Material=<Id=\"h\"><TextureStage=<Index=0><Channel=\"Specular\"><Active><UVSource=\"LSNormal\">>>",
       kShaderSlotSpecular, "MatParm1_"},
  };
  for (const Case& c : cases) {
    // A fresh material for each case, so no map carries over.
    zMaterial m(&engine_);
    ASSERT_TRUE(ReadMaterial(m, c.material)) << c.what;
    ASSERT_NE(m.ShaderMap(), nullptr) << c.what;
    EXPECT_EQ(Shape(m.ShaderMap()->Slot(c.slot)), c.shape) << c.what;
  }
}

TEST_F(ShaderMapTest, BuiltMapIsNotWrittenButAReadOneIs) {
  zMaterial built(&engine_);
  ASSERT_TRUE(ReadMaterial(built, "<Material=<Id=\"a\">>"));
  std::unique_ptr<zMetaTag> tag(built.AsMetaTag());
  // A map the material built itself is left out of its tag.
  EXPECT_EQ(tag->Children().Find("ShaderMap"), nullptr);
  zMaterial read(&engine_);
  ASSERT_TRUE(ReadMaterial(read, "<Material=<Id=\"b\"><ShaderMap=<Map=<Entry=<Type=\"Clock\">>>"
                                 "<Glossiness=<Block=<Index=0>>>>>"));
  tag.reset(read.AsMetaTag());
  EXPECT_NE(tag->Children().Find("ShaderMap"), nullptr);
  // Rebuilding from the stages replaces the map that was read. With no stages, Glossiness becomes
  // a material parameter again instead of the Clock.
  EXPECT_TRUE(read.BuildShaderTreeFromFixedFunction());
  EXPECT_EQ(read.ShaderMap()->Slot(kShaderSlotGlossiness)->Kind(), kShaderBlockMaterialParameter);
}

}  // namespace
