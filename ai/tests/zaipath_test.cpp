// AI paths: building the polyline from the position channels, positions,
// closest-point queries (projection, ends, degenerate segments, ties), and
// reading paths from a "Paths" block and from files.
#include "ai/zaipath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "testsupport/testsupport.h"

namespace {

// Adds a channel of the given id to the path's motion and gives it one linear key per (time,
// value) pair, in the order listed.
void Linear(zAIPath& path, int32_t id, std::initializer_list<std::pair<float, float>> keys) {
  zChannel* c = path.Motion().Add(id);
  for (const auto& k : keys) c->curve.AddKey(zCurveKey{kCurveShapeLinear, k.first, k.second});
}

TEST(AIPathTest, PointsAtTheUnionOfKeyTimes) {
  zAIPath path;
  // X runs 0 to 4 over times 0 to 2, Y 1 to 3 over 0 to 1, and Z gets its later key first; the
  // union of key times is 0, 1, 2, so three points.
  Linear(path, kMotionChannelPositionX, {{0, 0}, {2, 4}});
  Linear(path, kMotionChannelPositionY, {{0, 1}, {1, 3}});
  Linear(path, kMotionChannelPositionZ, {{2, 5}, {0, -1}});
  path.BuildPoints();
  ASSERT_EQ(path.Points().size(), 3u);
  // Each row is time, x, y, z. At time 1 Z is halfway from -1 to 5, giving 2; at time 2 Y is 3,
  // its last key held past its end.
  const float want[3][4] = {{0, 0, 1, -1}, {1, 2, 3, 2}, {2, 4, 3, 5}};
  for (int i = 0; i < 3; ++i) {
    const zAIPathPoint& p = path.Points()[i];
    EXPECT_FLOAT_EQ(p.time, want[i][0]);
    EXPECT_FLOAT_EQ(p.x, want[i][1]);
    EXPECT_FLOAT_EQ(p.y, want[i][2]);
    EXPECT_FLOAT_EQ(p.z, want[i][3]);
  }
  // Position reads the curves, not the points: at 0.5 X gives 4 × 0.25 = 1 and Y gives 1 + 2 × 0.5
  // = 2.
  const zVector at = path.Position(0.5f);
  EXPECT_FLOAT_EQ(at.x, 1.0f);
  EXPECT_FLOAT_EQ(at.y, 2.0f);

  // Without a Z channel there are no points and no position.
  zAIPath flat;
  // Only X and Y exist, so BuildPoints stops early and Position answers the zero vector.
  Linear(flat, kMotionChannelPositionX, {{0, 0}, {1, 1}});
  Linear(flat, kMotionChannelPositionY, {{0, 0}, {1, 1}});
  flat.BuildPoints();
  EXPECT_TRUE(flat.Points().empty());
  EXPECT_FLOAT_EQ(flat.Position(0.5f).x, 0.0f);
  zLogCapture log;
  zVector point;
  float time = 7.0f;
  // With no points the query fails and logs under its own name; both the prefix and the ended
  // message are checked.
  EXPECT_FALSE(flat.GetClosestPoint(zVector{}, point, time));
  EXPECT_TRUE(log.Contains("[!] zAIPath::GetClosestPoint"));
  EXPECT_TRUE(log.Contains("Failed to query closest point to path.\n"));
}

TEST(AIPathTest, ClosestPointProjectsOntoTheNearestSegment) {
  // An L: (0,0,0) at t 0, (10,0,0) at t 1, (10,0,10) at t 3.
  zAIPath path;
  Linear(path, kMotionChannelPositionX, {{0, 0}, {1, 10}, {3, 10}});
  Linear(path, kMotionChannelPositionY, {{0, 0}, {3, 0}});
  Linear(path, kMotionChannelPositionZ, {{0, 0}, {1, 0}, {3, 10}});
  path.BuildPoints();
  // Each row holds a query point, the expected closest point and the expected path time; the
  // points are at times 0, 1 and 3.
  struct Row {
    zVector p;
    zVector want;
    float time;
  } rows[] = {
      {{4, 3, -2, 0}, {4, 0, 0, 0}, 0.4f},     // beside the first segment: its projection
      {{12, -1, 5, 0}, {10, 0, 5, 0}, 2.0f},   // beside the second
      {{-5, 0, 0, 0}, {0, 0, 0, 0}, 0.0f},     // before the start: the first point
      {{10, 0, 30, 0}, {10, 0, 10, 0}, 3.0f},  // beyond the end: the end point, last time
      {{13, 0, -3, 0}, {10, 0, 0, 0}, 1.0f},   // outside the corner
  };
  // The second row traced: on the first segment u = 120/100 clamps to 1 at distance² 30; on the
  // second u = 50/100 = 0.5 gives (10,0,5) at distance² 5 and time 1 + 2 × 0.5 = 2.
  for (const Row& r : rows) {
    zVector point;
    float time = -1.0f;
    ASSERT_TRUE(path.GetClosestPoint(r.p, point, time));
    EXPECT_NEAR(point.x, r.want.x, 1e-5f);
    EXPECT_NEAR(point.y, r.want.y, 1e-5f);
    EXPECT_NEAR(point.z, r.want.z, 1e-5f);
    // In the corner row both segments answer (10,0,0) at distance² 18 and time 1, so the tie does
    // not change the expected values.
    EXPECT_NEAR(time, r.time, 1e-5f);
  }
}

TEST(AIPathTest, CoincidentPointsAnswerTheFirstPointNeverNaN) {
  zAIPath path;
  // All three points sit at (2,3,4), at times 0, 1 and 2, so both segments have zero length.
  Linear(path, kMotionChannelPositionX, {{0, 2}, {1, 2}, {2, 2}});
  Linear(path, kMotionChannelPositionY, {{0, 3}, {2, 3}});
  Linear(path, kMotionChannelPositionZ, {{0, 4}, {2, 4}});
  path.BuildPoints();
  ASSERT_EQ(path.Points().size(), 3u);
  zVector point;
  float time = -1.0f;
  // Each zero-length segment answers its first point with u = 0 at the same distance, so the first
  // segment's answer stands.
  ASSERT_TRUE(path.GetClosestPoint(zVector{9, 9, 9, 0}, point, time));
  EXPECT_FLOAT_EQ(point.x, 2.0f);
  EXPECT_FLOAT_EQ(point.y, 3.0f);
  EXPECT_FLOAT_EQ(point.z, 4.0f);
  EXPECT_FLOAT_EQ(time, 0.0f);  // the first segment wins the tie
}

// Prepends the ZML header so the body can be written as bare tags; null when parsing fails, else
// the first root.
zMetaTag* ParseRoot(zMetaFile& doc, const std::string& body) {
  const std::string text = "<ZML=1.0>\n" + body;
  if (!doc.Parse(text.data(), text.size(), "paths.zml")) return nullptr;
  return doc.Roots().First();
}

// Two Motion children with a stray Track between them: "road" has keys at times 0 and 1, giving
// two points; the second has no Id and only an X channel, so it is "Unnamed" with no points.
const char* kPaths = R"(<Paths=
  <Motion=<Id="road">
    <Channel=<Id="PositionX"><Curve=<Knot=<Count=2><Knot="0:0"><Knot="1:10">>>>
    <Channel=<Id="PositionY"><Curve=<Knot=<Count=1><Knot="0:0">>>>
    <Channel=<Id="PositionZ"><Curve=<Knot=<Count=1><Knot="0:0">>>>>
  <Track=1>
  <Motion=
    <Channel=<Id="PositionX"><Curve=<Knot=<Count=1><Knot="0:1">>>>>>)";

TEST(AIWorldTest, ReadsPathsBlocksAndWritesThemBack) {
  zMetaFile doc;
  zMetaTag* root = ParseRoot(doc, kPaths);
  ASSERT_NE(root, nullptr);
  zLogCapture log;
  zAIWorld world;
  // Track only causes a warning, so reading still succeeds.
  ASSERT_TRUE(world.FromMetaTag(&doc, root));
  ASSERT_EQ(world.Paths().size(), 2u);
  EXPECT_EQ(world.Find("road"), world.Paths()[0]);
  EXPECT_EQ(world.Find("Unnamed"), world.Paths()[1]);
  EXPECT_EQ(world.Find("lane"), nullptr);
  EXPECT_EQ(world.Paths()[0]->Points().size(), 2u);
  EXPECT_TRUE(world.Paths()[1]->Points().empty());
  EXPECT_TRUE(log.Contains("[*] zAIWorld::FromMetaTag"));
  EXPECT_TRUE(log.Contains("Unexpected tag 'Track' in <Paths>."));

  // Round trip: the world is written as a Paths tag, saved to text, parsed and read into a new
  // world, which must keep both paths, the default name and the points.
  zMetaFile out;
  out.AddRoot(world.AsMetaTag());
  std::string text;
  ASSERT_TRUE(out.SaveToText(text));
  zMetaFile back;
  ASSERT_TRUE(back.Parse(text.data(), text.size(), "back.zml"));
  zAIWorld again;
  ASSERT_TRUE(again.FromMetaTag(&back, back.Roots().First()));
  ASSERT_EQ(again.Paths().size(), 2u);
  EXPECT_EQ(again.Paths()[1]->Name(), "Unnamed");
  EXPECT_EQ(again.Paths()[0]->Points().size(), 2u);
}

TEST(AIWorldTest, LoadsFilesTwiceAndFallsBackToMotions) {
  kvtest::TempDir dir;
  const std::string body = kPaths;
  // The same Paths block wrapped in a Scene tag, the form LoadPathFromScene looks up.
  ASSERT_TRUE(dir.Write("paths.zms", "<ZML=1.0>\n<Scene=" + body + ">\n"));
  // No Paths block here, so the Motions block is read instead.
  ASSERT_TRUE(dir.Write("motions.zms", "<ZML=1.0>\n<Scene=<Motions=<Motion=<Id=\"m\">>>>\n"));
  ASSERT_TRUE(dir.Write("none.zms", "<ZML=1.0>\n<Scene=<Items>>\n"));
  zLogCapture log;
  zAIWorld world;
  world.LoadPathFromScene(zString(dir.File("paths.zms").c_str()));
  // A second load appends rather than replaces, giving four paths, and Find answers the first
  // "road".
  world.LoadPathFromScene(zString(dir.File("paths.zms").c_str()));
  ASSERT_EQ(world.Paths().size(), 4u);
  EXPECT_EQ(world.Find("road"), world.Paths()[0]);  // the earlier one
  EXPECT_TRUE(log.Contains("4 AI path(s) in world.\n"));
  world.LoadPathFromScene(zString(dir.File("motions.zms").c_str()));
  EXPECT_EQ(world.Paths().size(), 5u);
  EXPECT_NE(world.Find("m"), nullptr);
  // Neither a file without either block nor a missing file changes the world.
  world.LoadPathFromScene(zString(dir.File("none.zms").c_str()));
  world.LoadPathFromScene(zString(dir.File("absent.zms").c_str()));
  EXPECT_EQ(world.Paths().size(), 5u);
  // Clear deletes every owned path.
  world.Clear();
  EXPECT_TRUE(world.Paths().empty());
}

}  // namespace
