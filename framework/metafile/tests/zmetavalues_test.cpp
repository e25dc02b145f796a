/*
 * Checks that the value helpers turn vectors, matrices, boxes and quaternions into named tag trees
 * whose saved text has a fixed layout and reads back to the same numbers. It also checks that the
 * readers take children by position rather than by name. Thing serializes itself through
 * zMetaSerializable, so the last test can round-trip it through a file and read a document whose
 * first root is a shortcut.
 */
#include "framework/metafile/zmetavalues.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/metafile/tests/zmetatest.h"
#include "framework/metafile/zmetaserializable.h"
#include "testsupport/testsupport.h"

namespace {

using zmltest::Parse;
using zmltest::Saved;

TEST(zMetaValues, VectorTextAndRoundTrip) {
  zMetaFile doc;
  // A vector tag with a given name saves only X, Y and Z; w is not written.
  doc.AddRoot(zMetaVectorTag(zVector{1, 2, 0, 9}, "Position"));
  EXPECT_EQ(Saved(doc), "<ZML=1.0>\n<Position=\n\t<X=1.000000>\n\t<Y=2.000000>\n\t<Z=0.000000>\n>\n");
  // With a null name the tag is called Vector, and with the last flag set it carries a fourth
  // child, which the read below returns as w = 4.
  doc.AddRoot(zMetaVectorTag(zVector{1, 2, 3, 4}, nullptr, true));
  EXPECT_STREQ(doc.Roots().Last()->Name(), "Vector");
  zVector v{0, 0, 0, 7};
  EXPECT_TRUE(zMetaReadVector(doc.GetTag("Position;"), v));
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.y, 2);
  EXPECT_EQ(v.w, 7);  // no fourth child: w kept
  EXPECT_TRUE(zMetaReadVector(doc.GetTag("Vector;"), v));
  EXPECT_EQ(v.w, 4);
}

TEST(zMetaValues, ReadersTakeChildrenByPositionAndConvert) {
  zMetaFile doc;
  ASSERT_TRUE(Parse(doc,
                    "<V=<a=1><b=2.5><c=\"s\">>\n<Short=<X=1><Y=2>>\n<V2=<P=@\"Num;\"><Q=3>>\n<Num=4.5>\n"
                    "<Q=<A=1><B=2><C=3>>\n"));
  zVector v;
  EXPECT_TRUE(zMetaReadVector(doc.GetTag("V;"), v));
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, 2.5f);
  // The third child is a string, so z gets -999 and the read still succeeds.
  EXPECT_EQ(v.z, -999.0f);
  zVector partial{5, 5, 5, 5};
  // Short has only two children, so the read fails after setting x and y.
  EXPECT_FALSE(zMetaReadVector(doc.GetTag("Short;"), partial));
  EXPECT_EQ(partial.x, 1.0f);  // components read so far stay
  EXPECT_EQ(partial.z, 5.0f);
  zVector2 v2;
  // P is a shortcut to Num; with the document passed it resolves to 4.5, and without it x falls
  // back to -999.
  EXPECT_TRUE(zMetaReadVector2(doc.GetTag("V2;"), v2, &doc));  // shortcut child resolved
  EXPECT_EQ(v2.x, 4.5f);
  EXPECT_TRUE(zMetaReadVector2(doc.GetTag("V2;"), v2));
  EXPECT_EQ(v2.x, -999.0f);
  zQuaternion q;
  // Q has three children, one short of a quaternion, so the read fails.
  EXPECT_FALSE(zMetaReadQuaternion(doc.GetTag("Q;"), q));
  EXPECT_FALSE(zMetaReadVector(nullptr, v));
}

TEST(zMetaValues, MatricesAndBoxesRoundTrip) {
  zMatrix3 m3;
  zMatrix4 m4;
  for (int i = 0; i < 9; ++i) m3.s[i] = static_cast<float>(i + 1);
  for (int i = 0; i < 16; ++i) m4.s[i] = static_cast<float>(i * 2 - 7);
  zMinMax mm{{-1, -2, -3, 0}, {1, 2, 3, 0}};
  zAABB box{{0.5f, 1, 2, 0}, {4, 4, 4, 0}};
  zOBB obb{{1, 1, 1, 0}, {2, 2, 2, 0}, m3};
  zQuaternion quat{0.25f, 0.5f, 0.75f, 1};
  zMetaFile doc;
  doc.AddRoot(zMetaMatrix3Tag(m3));
  doc.AddRoot(zMetaMatrix4Tag(m4, "World"));
  doc.AddRoot(zMetaMinMaxTag(mm));
  doc.AddRoot(zMetaAABBTag(box));
  doc.AddRoot(zMetaOBBTag(obb));
  doc.AddRoot(zMetaQuaternionTag(quat));
  std::string text = Saved(doc);
  // Rows are taken from the array by stride: R0 of Mtx3 holds s[0], s[3], s[6] (1, 4, 7), and R0
  // of World holds s[0], s[4], s[8], s[12] (-7, 1, 9, 17).
  EXPECT_NE(text.find("<Mtx3=\n\t<R0=\n\t\t<X=1.000000>\n\t\t<Y=4.000000>\n\t\t<Z=7.000000>\n\t>"), std::string::npos)
      << text;
  EXPECT_NE(text.find("<World=\n\t<R0=\n\t\t<X=-7.000000>\n\t\t<Y=1.000000>\n\t\t<Z=9.000000>\n\t\t<W=17.000000>"),
            std::string::npos);
  EXPECT_NE(text.find("<OBB=\n\t<Position=\n"), std::string::npos);
  EXPECT_NE(text.find("\t<Matrix=\n\t\t<R0=\n"), std::string::npos);
  zMetaFile back;
  ASSERT_TRUE(back.Parse(text.data(), text.size(), "m.zml"));
  zMatrix3 r3;
  zMatrix4 r4;
  zMinMax rmm;
  zAABB rbox;
  zOBB robb;
  zQuaternion rq;
  ASSERT_TRUE(zMetaReadMatrix3(back.GetTag("Mtx3;"), r3, &back));
  ASSERT_TRUE(zMetaReadMatrix4(back.GetTag("World;"), r4, &back));
  ASSERT_TRUE(zMetaReadMinMax(back.GetTag("MinMax;"), rmm, &back));
  ASSERT_TRUE(zMetaReadAABB(back.GetTag("AABB;"), rbox, &back));
  ASSERT_TRUE(zMetaReadOBB(back.GetTag("OBB;"), robb, &back));
  ASSERT_TRUE(zMetaReadQuaternion(back.GetTag("Quaternion;"), rq));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r3.s[i], m3.s[i]);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r4.s[i], m4.s[i]);
  EXPECT_EQ(rmm.max.z, 3.0f);
  EXPECT_EQ(rbox.position.x, 0.5f);
  EXPECT_EQ(robb.matrix.s[8], 9.0f);
  EXPECT_EQ(rq.z, 0.75f);
}

TEST(zMetaValues, Matrix4RowWithThreeChildrenKeepsItsLastElement) {
  zMetaFile doc;
  ASSERT_TRUE(Parse(doc, "<M=<R0=<a=1><b=2><c=3>><R1=<a=0><b=1><c=0><d=5>><R2=<a=0><b=0><c=1>><R3=<a=0><b=0><c=0>>>"));
  zMatrix4 m;
  // R0 has three children, so s[12] keeps this 42, while R1's fourth child d = 5 lands in s[13].
  m.s[12] = 42;
  ASSERT_TRUE(zMetaReadMatrix4(doc.GetTag("M;"), m));
  EXPECT_EQ(m.s[0], 1);
  EXPECT_EQ(m.s[4], 2);
  EXPECT_EQ(m.s[12], 42);
  EXPECT_EQ(m.s[13], 5);
  zMetaFile three;
  ASSERT_TRUE(Parse(three, "<M=<R0=<a=1><b=2><c=3>>>"));
  // Only one of the four rows exists, so the read fails.
  EXPECT_FALSE(zMetaReadMatrix4(three.GetTag("M;"), m));
}

class Thing : public zMetaSerializable {
 public:
  int value = 0;
  zVector position;
  // Fails unless a Value child of integer type exists; Position is looked up with the document's
  // roots given for resolving shortcuts.
  bool FromMetaTag(zMetaFile* document, zMetaTag* tag) override {
    zMetaTag* v = tag->GetTypedTag("Value;", TagType_Integer);
    if (!v) return false;
    value = v->Integer();
    return zMetaReadVector(tag->GetTag("Position;", &document->Roots()), position);
  }
  zMetaTag* AsMetaTag(zMetaFile*) override {
    zMetaTag* tag = new zMetaTag("Thing");
    tag->AddChild(new zMetaTag("Value", value));
    tag->AddChild(zMetaVectorTag(position, "Position"));
    return tag;
  }
};

TEST(zMetaSerializable, SaveToFileAndFromFile) {
  kvtest::TempDir dir;
  Thing a;
  a.value = 17;
  a.position = {1, 2, 3, 0};
  zString file = dir.File("thing.zml").c_str();
  ASSERT_TRUE(a.SaveToFile(file));
  Thing b;
  ASSERT_TRUE(b.FromFile(file));
  EXPECT_EQ(b.value, 17);
  EXPECT_EQ(b.position.z, 3.0f);
  // The first root is read with shortcuts resolved.
  zMetaFile doc;
  // First is a shortcut to Real, so FromMetaFile reads Real's Value of 5.
  ASSERT_TRUE(Parse(doc, "<First=@\"Real;\"><Real=<Value=5><Position=<X=1><Y=1><Z=1>>>"));
  Thing c;
  EXPECT_TRUE(c.FromMetaFile(&doc));
  EXPECT_EQ(c.value, 5);
  zMetaFile empty;
  // A document with no roots and a file that does not exist both fail.
  EXPECT_FALSE(c.FromMetaFile(&empty));
  EXPECT_FALSE(c.FromFile(dir.File("none.zml").c_str()));
}

}  // namespace
