// Motions and motion players: the ZML form (reading, bad tags, the write ->
// read round trip), slot rules, blending, propagation up the link chain,
// motions destroyed while they play, and the scene's motion phase.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "framework/geometry/zmotion.h"
#include "framework/math/ztransform.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"
#include "manager/zitemio.h"
#include "manager/zmitem.h"
#include "manager/zmotionplayer.h"
#include "manager/zobject.h"
#include "manager/zscene.h"
#include "manager/zsceneio.h"
#include "script/zscriptmaster.h"

namespace {

// Prepends the ZML version header the parser expects. Returns null if the parse fails, or else the
// first root tag.
zMetaTag* ParseRoot(zMetaFile& doc, const std::string& body) {
  const std::string text = "<ZML=1.0>\n" + body;
  if (!doc.Parse(text.data(), text.size(), "motion.zml")) return nullptr;
  return doc.Roots().First();
}

// A motion whose channel id runs linearly through the keys (time, value).
zMotion* Linear(const char* name, int32_t id, std::initializer_list<std::pair<float, float>> keys,
                int32_t post = kCurveConstant) {
  // Builds one channel with linear keys and the given post behaviour (constant by default). The
  // tests hand the result straight to AddMotion.
  zMotion* m = new zMotion;
  m->SetName(name);
  zChannel* c = m->Add(id);
  for (const auto& k : keys) c->curve.AddKey(zCurveKey{kCurveShapeLinear, k.first, k.second});
  c->curve.SetPostBehavior(post);
  return m;
}

// The first motion has one channel with an unknown id and an extra Width tag. The second has no Id
// and a QChannel whose Count=2 is backed by only one key. The third has a quaternion key with no
// time:quaternion form.
TEST(MotionTest, ReadsThePlayerAndNamesEveryBadTag) {
  zMetaFile doc;
  zMetaTag* root = ParseRoot(doc, R"(<MotionPlayer=<Flag=<PropagatePosition>><Speed=2>
    <Motions=<Clip=1>
      <Motion=<Id="walk"><Loop=1>
        <Channel=<Id="PositionX"><Curve=<Knot=<Count=2><Knot="0:0"><Knot="1:10">>>>
        <Channel=<Id="Bogus"><Width=3><Curve=<Knot=<Count=1><Knot="0:1">>>>
        <QChannel=<Kf=<Count=1><Key="0.5:0,0,0,1">>>>
      <Motion=<Channel=<Id="Alpha"><Curve=<Knot=<Count=1><Knot="0:0.5">>>>
        <QChannel=<Kf=<Count=2><Key="0:0,0,0,1">>>>
      <Motion=<QChannel=<Kf=<Count=1><Key=4>>>>>>)");
  ASSERT_NE(root, nullptr);
  zLogCapture log;
  zMotionPlayer player;
  ASSERT_TRUE(player.FromMetaTag(&doc, root));
  // The unknown Speed tag is skipped, so the flags hold only PropagatePosition.
  EXPECT_EQ(player.Flags(), static_cast<uint32_t>(kMotionPropagatePosition));
  ASSERT_EQ(player.Motions().size(), 3u);
  const zMotion* walk = player.Find("walk");
  ASSERT_NE(walk, nullptr);
  ASSERT_EQ(walk->Channels().size(), 2u);
  // The Bogus channel is kept, with id kMotionChannelNone, rather than dropped.
  EXPECT_EQ(walk->Channels()[1].id, kMotionChannelNone);
  EXPECT_TRUE(walk->HasQuaternion());
  // The length comes from the last knot time, 1. The quaternion key at 0.5 does not extend it.
  EXPECT_FLOAT_EQ(walk->Length(), 1.0f);
  // A motion without an Id is named "NewMotion".
  EXPECT_EQ(player.At(1)->Name(), "NewMotion");
  // The QChannel declares two keys but has one, so it is discarded as corrupted, and the motion
  // reports no quaternion.
  EXPECT_FALSE(player.At(1)->HasQuaternion());
  EXPECT_FALSE(player.At(2)->HasQuaternion());
  // Index 3 is past the three motions read, so At returns null.
  EXPECT_EQ(player.At(3), nullptr);
  const char* expected[] = {
      "[*] zMotionPlayer::FromMetaTag", "Unknown tag 'Speed' in <MotionPlayer>.\n",
      "Unknown tag 'Clip' in <Motions>.\n", "Unknown tag 'Loop' in <Motion>.\n",
      "Unknown channel id 'Bogus'.\n", "Unknown tag 'Width' in <Channel>.\n",
      "[!] zQuaternionChannel::FromMetaTag", "<QChannel> is corrupted, discarding.\n",
      "Invalid keyframe tag while parsing quaternion channel.\n",
  };
  // On a failure, the missing line and the whole log are printed.
  for (const char* line : expected) EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text();
}

TEST(MotionTest, PlayerWriteReadRoundTripKeepsMotionsShapesAndFlags) {
  zMotionPlayer player;
  player.SetFlag(kMotionPropagatePosition | kMotionPropagateRotation, true);
  // The Oscillate post behaviour on PositionY must survive the round trip.
  zMotion* m = player.AddMotion(Linear("run", kMotionChannelPositionY, {{0, 1}, {2, 5}}, kCurveOscillate));
  zChannel* tcb = m->Add(kMotionChannelRotationY);
  // One key for every shape, with distinct times and values and nonzero extra parameters, so the
  // writer must emit each shape's fields for the shapes to read back equal.
  for (int shape = 0; shape < kCurveShapeCount; ++shape)
    tcb->curve.AddKey(zCurveKey{shape, 0.25f * shape, 0.5f * shape, 0.1f, 0.2f, -0.3f, {1, 2, 3, 4}});
  m->QuaternionChannel().AddKey(0.0f, zQuaternion{0, 0, 0, 1});
  m->QuaternionChannel().AddKey(1.5f, zQuaternion{0, 1, 0, 0});
  m->SetHasQuaternion(true);
  player.AddMotion(Linear("idle", kMotionChannelAlpha, {{0, 1}}));

  zMetaFile doc;
  zMetaTag* tag = player.AsMetaTag();
  ASSERT_NE(tag, nullptr);
  doc.AddRoot(tag);
  std::string text;
  ASSERT_TRUE(doc.SaveToText(text));
  zMetaFile back;
  ASSERT_TRUE(back.Parse(text.data(), text.size(), "back.zml"));
  zMotionPlayer read;
  zLogCapture log;
  ASSERT_TRUE(read.FromMetaTag(&back, back.Roots().First()));
  // An empty log means the reader met no tag it did not know in what the writer produced.
  EXPECT_EQ(log.Text(), "");
  EXPECT_EQ(read.Flags(), player.Flags());
  ASSERT_EQ(read.Motions().size(), 2u);
  const zMotion* run = read.Find("run");
  ASSERT_NE(run, nullptr);
  ASSERT_NE(run->Find(kMotionChannelRotationY), nullptr);
  const zCurve& curve = run->Find(kMotionChannelRotationY)->curve;
  ASSERT_EQ(curve.KeyCount(), kCurveShapeCount);
  for (int i = 0; i < kCurveShapeCount; ++i) EXPECT_EQ(curve.Keys()[i].shape, tcb->curve.Keys()[i].shape);
  EXPECT_EQ(run->Find(kMotionChannelPositionY)->curve.PostBehavior(), kCurveOscillate);
  ASSERT_TRUE(run->HasQuaternion());
  ASSERT_EQ(run->QuaternionChannel().KeyCount(), 2);
  EXPECT_FLOAT_EQ(run->QuaternionChannel().Keys()[1].q.y, 1.0f);
  EXPECT_FLOAT_EQ(run->QuaternionChannel().Keys()[1].time, 1.5f);

  // A channel without a ZML name is left out with a warning.
  zMotion odd;
  // kMotionChannelNone has no ZML name, so the writer omits that channel. The motion's tag then
  // holds only its Id and a warning is logged.
  odd.Add(kMotionChannelNone);
  zLogCapture write_log;
  zMetaTag* odd_tag = odd.AsMetaTag();
  ASSERT_NE(odd_tag, nullptr);
  EXPECT_EQ(odd_tag->Children().Count(), 1);  // the Id only
  delete odd_tag;
  EXPECT_TRUE(write_log.Contains("Unknown motion channel type ("));
}

// Skinned objects keep their hierarchy motions (one motion per bone) and
// write them back; bad entries are logged and skipped.
TEST(HierarchyMotionTest, ObjectsReadAndWriteTheirSkinMotions) {
  zMetaFile doc;
  // The hierarchy declares Count=3. Index 3 is out of bounds, and the Index 1 entry has no Motion.
  // One HierarchyMotion has no Id and another has no Count.
  zMetaTag* root = ParseRoot(doc, R"(<MObject=<MItem=<Id="body"><UId=4>>
    <SkinMotion=<Bogus=1>
      <HierarchyMotion=<Id="wave"><Count=3>
        <Entry=<Index=0><Motion=<Id="shoulder"><Channel=<Id="RotationZ"><Curve=<Knot=<Count=2><Knot="0:0"><Knot="1:1">>>>>>
        <Entry=<Index=2><Motion=<Id="hand">>>
        <Entry=<Index=3><Motion=<Id="beyond">>>
        <Entry=<Index=1>>>
      <HierarchyMotion=<Count=1>>
      <HierarchyMotion=<Id="broken">>>>)");
  ASSERT_NE(root, nullptr);
  zLogCapture log;
  zMObject object(nullptr, nullptr);
  int32_t uid = -1;
  // zMItemKindFromMetaTag reports the UId read through the last argument.
  ASSERT_TRUE(zMItemKindFromMetaTag(object, &doc, root, &uid));
  // Only two of the three HierarchyMotion tags become skin motions.
  ASSERT_EQ(object.SkinMotions().size(), 2u);
  zHierarchyMotion* wave = object.FindSkinMotion("wave");
  ASSERT_NE(wave, nullptr);
  ASSERT_EQ(wave->Count(), 3);
  EXPECT_EQ(wave->At(0)->Name(), "shoulder");
  // Slots with a rejected entry, or with none, stay null. Index 3 lies beyond Count, so it is null
  // as well.
  EXPECT_EQ(wave->At(1), nullptr);
  EXPECT_EQ(wave->At(2)->Name(), "hand");
  EXPECT_EQ(wave->At(3), nullptr);
  const char* expected[] = {
      "Unexpected tag 'Bogus' in <SkinMotion>.\n", "Motion index out of bound.\n",
      "Incomplete hierarchy entry tag.\n", "[*] zHierarchyMotion::FromMetaTag", "Motion has no id.\n",
  };
  for (const char* line : expected) EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text();

  zMetaFile out;
  // Writing and reading again must keep the count of 3, the empty slot 1 and the channels of the
  // entries that are set.
  out.AddRoot(zMItemKindAsMetaTag(object));
  std::string text;
  ASSERT_TRUE(out.SaveToText(text));
  zMetaFile back;
  ASSERT_TRUE(back.Parse(text.data(), text.size(), "back.zml"));
  zMObject copy(nullptr, nullptr);
  ASSERT_TRUE(zMItemKindFromMetaTag(copy, &back, back.Roots().First(), &uid));
  ASSERT_EQ(copy.SkinMotions().size(), 2u);
  const zHierarchyMotion* again = copy.FindSkinMotion("wave");
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->Count(), 3);
  ASSERT_NE(again->At(0), nullptr);
  EXPECT_NE(again->At(0)->Find(kMotionChannelRotationZ), nullptr);
  EXPECT_EQ(again->At(1), nullptr);
  EXPECT_EQ(again->At(2)->Name(), "hand");
}

// Each test gets a trigger item, and a reference to the motion player that the item holds.
class PlayerTest : public ::testing::Test {
 protected:
  zMItem item{nullptr, kItemTypeTrigger};
  zMotionPlayer& player = item.MotionPlayer();
};

TEST_F(PlayerTest, WeightsOneAndThreeBlendTwentyFiveSeventyFive) {
  zMotion* a = player.AddMotion(Linear("a", kMotionChannelPositionX, {{0, 10}, {5, 10}}));
  zMotion* b = player.AddMotion(Linear("b", kMotionChannelPositionX, {{0, 20}, {5, 20}}));
  item.Core()->SetPosition(zVector{100, 0, 0, 0});
  // From the tests, SetSlot takes the slot, the motion, a blend-in time, a weight, a start time
  // and a slot clock scale.
  player.SetSlot(0, a, 0.0f, 1.0f, 0.0f, 1.0f);
  player.SetSlot(1, b, 0.0f, 3.0f, 0.0f, 1.0f);
  player.Step(item, 0.1f);
  // The weighted mean is (1 x 10 + 3 x 20) / 4 = 17.5. The starting 100 takes no part, because the
  // blend replaces the property.
  EXPECT_FLOAT_EQ(item.Core()->Position().x, 17.5f);
  // A second step gives 17.5 again, so each step writes the blend afresh instead of adding to the
  // last value.
  player.Step(item, 0.1f);  // stable: the property does not drift
  EXPECT_FLOAT_EQ(item.Core()->Position().x, 17.5f);
}

// With a 1 s blend-in, the ramp fraction is the slot time before the step divided by 1. Going from
// 0 towards the sample 10, this gives 0, 5 and then 10.
TEST_F(PlayerTest, BlendInRampsFromThePropertyToTheSample) {
  zMotion* a = player.AddMotion(Linear("a", kMotionChannelScaleY, {{0, 10}, {5, 10}}));
  item.Core()->SetScale(zVector{1, 0, 1, 0});
  player.SetSlot(2, a, 1.0f, 1.0f, 0.0f, 1.0f);
  player.Step(item, 0.5f);  // ramp 0
  EXPECT_FLOAT_EQ(item.Core()->Scale().y, 0.0f);
  player.Step(item, 0.5f);  // ramp 0.5
  EXPECT_FLOAT_EQ(item.Core()->Scale().y, 5.0f);
  player.Step(item, 0.5f);  // ramp 1
  EXPECT_FLOAT_EQ(item.Core()->Scale().y, 10.0f);
  player.Step(item, 0.5f);  // the blend has ended
  EXPECT_FLOAT_EQ(item.Core()->Scale().y, 10.0f);
}

TEST_F(PlayerTest, SlotRulesTimesAndEnds) {
  zMotion* a = player.AddMotion(Linear("a", kMotionChannelPositionX, {{0, 0}, {1, 10}}));
  zMotion* loop = player.AddMotion(Linear("loop", kMotionChannelPositionY, {{0, 0}, {1, 10}}, kCurveRepeat));
  player.SetSlot(0, a, 0.0f, 1.0f, 0.25f, 1.0f);
  // Slot time goes from the start time 0.25 to 0.5.
  player.Step(item, 0.25f);
  EXPECT_FLOAT_EQ(player.SlotTime(0), 0.5f);
  // SetSlot on a slot that already plays the same motion changes neither its time nor its clock
  // scale.
  player.SetSlot(0, a, 0.0f, 2.0f, 0.0f, 3.0f);  // already playing: not restarted
  EXPECT_FLOAT_EQ(player.SlotTime(0), 0.5f);
  EXPECT_FLOAT_EQ(player.SlotClockScale(0), 1.0f);

  player.SetPaused(true);
  player.Step(item, 0.25f);
  EXPECT_FLOAT_EQ(player.SlotTime(0), 0.5f);
  player.SetPaused(false);
  player.SetClockScale(0.0f);
  player.Step(item, 0.25f);
  EXPECT_FLOAT_EQ(player.SlotTime(0), 0.5f);
  player.SetClockScale(2.0f);
  player.SetSlotClockScale(0, 0.5f);
  // The step is 0.25 x global clock 2 x slot clock 0.5 = 0.25, so the time goes 0.5 -> 0.75. The
  // position, 5, is the sample at 0.5, taken before the time advances.
  player.Step(item, 0.25f);
  EXPECT_FLOAT_EQ(player.SlotTime(0), 0.75f);
  EXPECT_FLOAT_EQ(item.Core()->Position().x, 5.0f);

  // Past the last key under Constant the slot empties; Repeat plays on.
  player.SetSlot(1, loop, 0.0f, 1.0f, 0.0f, 1.0f);
  // Both slots are set past the last key at 1, so both count as done.
  player.SetSlotTime(0, 1.5f);
  player.SetSlotTime(1, 1.5f);
  EXPECT_TRUE(player.SlotIsDone(0));
  EXPECT_TRUE(player.SlotIsDone(1));
  player.Step(item, 0.1f);
  EXPECT_EQ(player.SlotMotion(0), nullptr);
  // The emptied Constant slot is reset to weight 1 and time 0.
  EXPECT_FLOAT_EQ(player.Slot(0).weight, 1.0f);
  EXPECT_FLOAT_EQ(player.SlotTime(0), 0.0f);
  EXPECT_EQ(player.SlotMotion(1), loop);
  EXPECT_FLOAT_EQ(item.Core()->Position().x, 10.0f);  // the last sample still landed
  // The Repeat curve wraps 1.5 to 0.5, and the linear sample there is 5.
  EXPECT_FLOAT_EQ(item.Core()->Position().y, 5.0f);
  EXPECT_TRUE(player.IsPlaying());

  // Running backwards, a slot is done before the first key.
  player.SetSlotClockScale(1, -1.0f);
  player.SetSlotTime(1, 0.5f);
  EXPECT_FALSE(player.SlotIsDone(1));
  EXPECT_FALSE(player.IsDone());
  player.SetSlotTime(1, -0.1f);
  EXPECT_TRUE(player.SlotIsDone(1));
  EXPECT_TRUE(player.IsDone());

  // Bad slot indices are ignored.
  player.SetSlot(4, a, 0, 1, 0, 1);
  player.SetSlotTime(-1, 3.0f);
  EXPECT_FLOAT_EQ(player.SlotTime(7), -1.0f);
  EXPECT_EQ(player.SlotMotion(4), nullptr);
  player.StopAll();
  EXPECT_FALSE(player.IsPlaying());
}

TEST_F(PlayerTest, QuaternionChannelSlerpsTheOrientation) {
  zMotion* m = player.AddMotion(new zMotion);
  m->QuaternionChannel().AddKey(0.0f, zQuaternion{0, 0, 0, 1});
  m->QuaternionChannel().AddKey(1.0f, zQuaternion{0, 1, 0, 0});
  m->SetHasQuaternion(true);
  // Starts at 0.5, halfway between the identity and a half turn about y.
  player.SetSlot(0, m, 0.0f, 1.0f, 0.5f, 1.0f);
  player.Step(item, 0.25f);
  const zQuaternion q = item.Core()->Quaternion();
  // Halfway between the two keys is a quarter turn about y, with y = w = sqrt(0.5).
  EXPECT_NEAR(q.y, std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-5f);
  player.SetSlotTime(0, 2.0f);
  player.Step(item, 0.25f);  // ended: the last key lands and the slot empties
  // The absolute value is taken because q and -q give the same orientation.
  EXPECT_NEAR(std::fabs(item.Core()->Quaternion().y), 1.0f, 1e-5f);
  EXPECT_FALSE(player.IsPlaying());
}

// With propagation, a child's position channels move the top of its link
// chain, turned by that item's rotation; the child itself stays put.
TEST(MotionPropagationTest, MovesTheTopOfTheLinkChain) {
  // Chain top <- middle <- child. The top is at (1, 2, 3) and turned 90 degrees about y.
  zMItem top(nullptr, kItemTypeTrigger), middle(nullptr, kItemTypeTrigger), child(nullptr, kItemTypeTrigger);
  middle.Core()->SetLink(top.Core());
  child.Core()->SetLink(middle.Core());
  top.Core()->SetPosition(zVector{1, 2, 3, 0});
  top.Core()->SetRotation(zVector{0, static_cast<float>(M_PI / 2), 0, 0});
  zMotionPlayer& player = child.MotionPlayer();
  zMotion* m = player.AddMotion(Linear("step", kMotionChannelPositionX, {{0, 0}, {1, 2}}));
  player.SetFlag(kMotionPropagatePosition, true);
  player.SetSlot(0, m, 0.0f, 1.0f, 0.0f, 1.0f);
  player.Step(child, 0.5f);  // sample 0: no change yet
  // The sample goes from 0 to 1, and the change of +1 along x is applied to the top after its
  // rotation. Ry(90 deg) sends +x to -z, so the top's z goes 3 -> 2.
  player.Step(child, 0.5f);  // sample 1: +1 along the child's x
  const zVector p = top.Core()->Position();
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.y, 2.0f, 1e-5f);
  EXPECT_NEAR(p.z, 2.0f, 1e-5f);  // Ry(90 deg) turns +x into -z
  EXPECT_FLOAT_EQ(child.Core()->Position().x, 0.0f);
}

// A motion owned by one item and played by another: destroying the owner
// stops the slot instead of leaving it on freed memory.
TEST(MotionLifetimeTest, DestroyedMotionStopsTheSlotsPlayingIt) {
  // The owner plays the motion itself in slot 0, while player_item plays it in slot 3 without
  // owning it.
  zMItem player_item(nullptr, kItemTypeTrigger);
  zMItem* owner = new zMItem(nullptr, kItemTypeTrigger);
  zMotion* m = owner->MotionPlayer().AddMotion(Linear("m", kMotionChannelPositionX, {{0, 0}, {1, 10}}));
  player_item.MotionPlayer().SetSlot(3, m, 0.5f, 2.0f, 0.25f, 1.0f);
  owner->MotionPlayer().SetSlot(0, m, 0.0f, 1.0f, 0.0f, 1.0f);
  zMItem replica(nullptr, kItemTypeTrigger);
  // Replicate copies slot 3 with its current time of 0.25, so the replica also refers to the
  // owner's motion.
  replica.MotionPlayer().Replicate(player_item.MotionPlayer());
  EXPECT_EQ(replica.MotionPlayer().SlotMotion(3), m);
  EXPECT_FLOAT_EQ(replica.MotionPlayer().SlotTime(3), 0.25f);
  // Deleting the owner must clear every slot playing its motion, in the replica too.
  delete owner;
  EXPECT_EQ(player_item.MotionPlayer().SlotMotion(3), nullptr);
  EXPECT_EQ(replica.MotionPlayer().SlotMotion(3), nullptr);
  EXPECT_FALSE(player_item.MotionPlayer().IsPlaying());
  EXPECT_TRUE(player_item.MotionPlayer().SlotIsDone(3));
  player_item.MotionPlayer().Step(player_item, 0.1f);
  // Stepping the emptied slot resets its weight to 1 and leaves the position untouched.
  EXPECT_FLOAT_EQ(player_item.MotionPlayer().Slot(3).weight, 1.0f);
  EXPECT_FLOAT_EQ(player_item.Core()->Position().x, 0.0f);
}

// The scene's motion phase: the item read from a file follows its motion
// frame by frame; without the motions flag it stays.
TEST(SceneMotionTest, ItemFollowsItsMotionOverFrames) {
  // The engine state is reset and a script master is opened before the scene that uses it is built
  // from the fixture file.
  Korvane::ResetState();
  zScriptMaster master;
  ASSERT_TRUE(master.Open());
  Korvane engine;
  zScene scene(&engine, &master);
  ASSERT_TRUE(zSceneFromFile(scene, zString(KV_SOURCE_DIR "/manager/tests/fixtures/scene_motion.zms")));
  zMItem* mover = scene.Find("mover");
  ASSERT_NE(mover, nullptr);
  ASSERT_EQ(mover->MotionPlayer().Motions().size(), 2u);
  zMotion* slide = mover->MotionPlayer().Find("slide");
  ASSERT_NE(slide, nullptr);
  mover->MotionPlayer().SetSlot(0, slide, 0.0f, 1.0f, 0.0f, 1.0f);
  // Each Update advances exactly 0.2 s, so frame n samples the motion at t = 0.2 x n.
  scene.SetFrameTimeOverride(0.2f);
  for (int frame = 0; frame <= 10; ++frame) {
    scene.Update(kSceneUpdateAll);
    const float t = 0.2f * frame;
    EXPECT_NEAR(mover->Core()->Position().x, 2.0f * t, 1e-5f) << frame;
    // The fixture's y curve rises from 1 to 3 at t = 1 and falls back to 1 at t = 2.
    EXPECT_NEAR(mover->Core()->Position().y, t <= 1.0f ? 1.0f + 2.0f * t : 5.0f - 2.0f * t, 1e-5f) << frame;
    EXPECT_NEAR(mover->Core()->Position().z, -t, 1e-5f) << frame;
  }
  // One more frame puts the time past the last key at 2, so the slot empties and x keeps its final
  // value of 4.
  scene.Update(kSceneUpdateAll);
  EXPECT_FALSE(mover->MotionPlayer().IsPlaying());  // ended past the last key
  EXPECT_NEAR(mover->Core()->Position().x, 4.0f, 1e-5f);
  mover->MotionPlayer().SetSlot(0, slide, 0.0f, 1.0f, 0.0f, 1.0f);
  // The slot plays again, but Update runs without kSceneUpdateMotions, so the position does not
  // move.
  scene.Update(kSceneUpdateAll & ~kSceneUpdateMotions);
  EXPECT_NEAR(mover->Core()->Position().x, 4.0f, 1e-5f);

  // The paths block filled the scene's path world; deleting the content empties it.
  ASSERT_EQ(scene.AIWorld().Paths().size(), 2u);
  EXPECT_NE(scene.AIWorld().Find("road"), nullptr);
  EXPECT_NE(scene.AIWorld().Find("Unnamed"), nullptr);

  // SceneDebugPath: one line per segment and a cross at every point.
  struct LineRecorder : zNullRenderer {
    explicit LineRecorder(Korvane* engine) : zNullRenderer(engine, false) {}
    void Line3D(const zVector& from, const zVector& to, const zRenderColor*) override {
      lines.push_back({from, to});
    }
    std::vector<std::pair<zVector, zVector>> lines;
  } recorder(&engine);
  scene.AttachToRenderer(&recorder);
  scene.DebugDrawPaths();
  scene.AttachToRenderer(nullptr);
  // Each path draws one line per segment (points - 1) and three lines per point. Road gives 2 + 9
  // and the other path 1 + 6, 18 lines in all.
  ASSERT_EQ(recorder.lines.size(), (2u + 3u * 3u) + (1u + 2u * 3u));  // road: 3 points; the other: 2 at one place
  EXPECT_FLOAT_EQ(recorder.lines[3].second.x, 10.0f);      // road's first segment ends at (10, 0, 0)

  // The player is written back with the item.
  zMetaTag* tag = zMItemAsMetaTag(*mover);
  ASSERT_NE(tag, nullptr);
  EXPECT_NE(tag->Children().Find("MotionPlayer"), nullptr);
  delete tag;
  // DeleteContent also empties the scene's path world.
  scene.DeleteContent();
  EXPECT_TRUE(scene.AIWorld().Paths().empty());
}

}  // namespace
