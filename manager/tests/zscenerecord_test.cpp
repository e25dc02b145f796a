// zSceneRecord: snapshots, interpolated replay between samples, clamping,
// finalize, position switches, deleted items, dropping, footprint.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <memory>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"
#include "manager/zlight.h"
#include "manager/zobject.h"
#include "manager/zscene.h"
#include "manager/zscenerecord.h"
#include "manager/zscenerecordfile.h"
#include "script/zscriptmaster.h"
#include "ui/zscene2d.h"
#include "ui/zwindow.h"

namespace {

class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Korvane::ResetState();
    scene = new zScene(&engine, nullptr);
    scene->AddCamera(zString("cam"));
  }
  void TearDown() override { delete scene; }
  // Sets the engine clock (seconds) and takes a snapshot.
  void SnapAt(zSceneRecord& record, double seconds) {
    Korvane::State().total_clock = static_cast<int64_t>(seconds * 10000.0 + 0.5);
    ASSERT_TRUE(record.Snapshot(*scene));
  }
  zMItem* Object(const char* name, zVector at) {
    zMItem* item = scene->AddObject(zString(name), nullptr);
    item->Core()->SetPosition(at);
    return item;
  }
  static zVector At(zMItem* item) { return item->Core()->WorldPosition(); }

  zLogCapture capture;
  Korvane engine;
  std::unique_ptr<zGeometry> geometry_;  // goes after the scene, before the engine
  zScene* scene = nullptr;
};

TEST_F(RecordTest, ReplayInterpolatesBetweenTheSamplesAroundTheTime) {
  zMItem* box = Object("box", zVector{0, 0, 0, 1});
  zSceneRecord record;
  SnapAt(record, 1.0);
  box->Core()->SetPosition(zVector{10, 4, 0, 1});
  box->Core()->SetRotation(zVector{0, 1.0f, 0, 0});
  SnapAt(record, 3.0);
  box->Core()->SetPosition(zVector{10, 8, 0, 1});
  SnapAt(record, 4.0);
  EXPECT_FLOAT_EQ(record.Duration(), 3.0f);
  EXPECT_EQ(record.Samples().size(), 3u);
  ASSERT_TRUE(record.StartReplay(*scene));
  EXPECT_TRUE(box->Core()->IsFrozen());
  struct Case {
    float time;
    zVector expected;
  } cases[] = {
      {2.0f, {5, 2, 0, 1}},   // the middle of the first two samples
      {1.5f, {2.5f, 1, 0, 1}},
      {0.0f, {0, 0, 0, 1}},   // before the first: the first (no extrapolation)
      {3.5f, {10, 6, 0, 1}},
      {9.0f, {10, 8, 0, 1}},  // after the last: the last
  };
  for (const Case& c : cases) {
    record.Replay(*scene, c.time);
    const zVector p = At(box);
    EXPECT_NEAR(p.x, c.expected.x, 1e-4f) << c.time;
    EXPECT_NEAR(p.y, c.expected.y, 1e-4f) << c.time;
  }
  // The rotation is interpolated too: half of one radian about y.
  record.Replay(*scene, 2.0f);
  zVector pos, scale;
  zMatrix3 rot;
  zTxDecompose(box->Core()->WorldMatrix(), pos, rot, scale);
  EXPECT_NEAR(zTxEulerFromRotation(rot, kItemRotationOrderDefault).y, 0.5f, 1e-4f);
  // Ending leaves the item at the last sample, no longer driven.
  EXPECT_TRUE(record.EndReplay(*scene));
  EXPECT_FALSE(box->Core()->IsFrozen());
  EXPECT_NEAR(box->Core()->Position().y, 8.0f, 1e-4f);
  EXPECT_EQ(scene->replay_record, nullptr);
  EXPECT_FALSE(record.EndReplay(*scene));
}

TEST_F(RecordTest, ItemsCreatedLaterAreInactiveEarlierOnceFinalized) {
  Object("first", zVector{0, 0, 0, 1});
  zSceneRecord record;
  SnapAt(record, 0.0);
  SnapAt(record, 1.0);
  zMItem* late = Object("late", zVector{1, 0, 0, 1});
  SnapAt(record, 2.0);
  ASSERT_TRUE(record.Finalize(*scene));
  EXPECT_TRUE(capture.Contains("[H] Finalizing scene record..."));
  EXPECT_TRUE(capture.Contains("[|] Propagating (probably) runtime created item 'late' to record."));
  record.StartReplay(*scene);
  record.Replay(*scene, 0.5f);  // between the first two samples
  EXPECT_FALSE(late->IsActive());
  record.Replay(*scene, 2.0f);
  EXPECT_TRUE(late->IsActive());
  record.Replay(*scene, -1.0f);  // before the first: the first sample alone
  EXPECT_FALSE(late->IsActive());
}

TEST_F(RecordTest, PositionSwitchJumpsForTheRestOfThatReplayOnly) {
  zMItem* far = Object("far", zVector{0, 0, 0, 1});
  zMItem* near = Object("near", zVector{0, 0, 0, 1});
  zSceneRecord record;
  SnapAt(record, 0.0);
  far->Core()->SetPosition(zVector{500, 0, 0, 1});
  near->Core()->SetPosition(zVector{10, 0, 0, 1});
  SnapAt(record, 1.0);
  near->Core()->SetPosition(zVector{20, 0, 0, 1});
  SnapAt(record, 2.0);
  record.StartReplay(*scene);
  record.Replay(*scene, 0.5f);
  EXPECT_TRUE(capture.Contains("[|] Position switch detected."));
  // Both jump to A's placement (the later item too).
  EXPECT_NEAR(At(far).x, 0.0f, 1e-4f);
  EXPECT_NEAR(At(near).x, 0.0f, 1e-4f);
  // The next replay slides again.
  record.Replay(*scene, 1.5f);
  EXPECT_NEAR(At(far).x, 500.0f, 1e-3f);
  EXPECT_NEAR(At(near).x, 15.0f, 1e-4f);
}

TEST_F(RecordTest, DeletedItemsAreSkippedAndLoggedOnce) {
  zMItem* gone = Object("gone", zVector{0, 0, 0, 1});
  zMItem* kept = Object("kept", zVector{0, 0, 0, 1});
  scene->AddLight(zString("excluded"))->exclude_from_record = true;
  zSceneRecord record;
  SnapAt(record, 0.0);
  kept->Core()->SetPosition(zVector{2, 0, 0, 1});
  SnapAt(record, 1.0);
  // Camera, two objects; the trigger-less scene holds no excluded entry.
  int entries = 0;
  record.Samples()[0]->ForEach([&](int32_t type, const uint8_t*, uint32_t size) {
    EXPECT_EQ(type, kRecordEntryItem);
    EXPECT_EQ(size, kRecordItemEntrySize);
    ++entries;
  });
  EXPECT_EQ(entries, 3);
  scene->DeleteItem(gone);
  scene->SetFrameTimeOverride(0.0f);
  scene->Update();
  record.StartReplay(*scene);
  record.Replay(*scene, 0.5f);
  record.Replay(*scene, 0.7f);
  EXPECT_NEAR(At(kept).x, 1.4f, 1e-4f);
  int logged = 0;
  for (const std::string& line : capture.Lines()) logged += line.find("is no longer in the scene") != std::string::npos;
  EXPECT_EQ(logged, 1);
}

TEST_F(RecordTest, DropFootprintAndEntries) {
  Object("a", zVector{0, 0, 0, 1});
  zSceneRecord record;
  EXPECT_EQ(record.Duration(), 0.0f);
  EXPECT_EQ(record.MemoryFootprint(), 24);
  SnapAt(record, 0.0);
  SnapAt(record, 1.0);
  SnapAt(record, 2.0);
  // Two items of 208 bytes fit in one 4096-byte step.
  EXPECT_EQ(record.MemoryFootprint(), 24 + 3 * (4096 + 40));
  EXPECT_EQ(record.DropOlderSamples(2.5f, 1.0f), 2);
  EXPECT_EQ(record.Samples().size(), 1u);
  EXPECT_EQ(record.DropOlderSamples(8.0f, 5.0f), 1);
  EXPECT_TRUE(record.Samples().empty());
  record.Replay(*scene, 1.0f);  // no samples: nothing

  // One open entry at a time; the buffer grows in 4096-byte steps.
  zSceneRecordSample sample;
  ASSERT_NE(sample.Reserve(7, 4000), nullptr);
  EXPECT_EQ(sample.Reserve(7, 10), nullptr);
  EXPECT_TRUE(sample.Commit());
  EXPECT_FALSE(sample.Commit());
  EXPECT_EQ(sample.Capacity(), 4096u);
  const char bytes[100] = {};
  ASSERT_TRUE(sample.Append(8, bytes, 100));
  EXPECT_EQ(sample.Capacity(), 8192u);
  EXPECT_EQ(sample.Size(), 4008u + 108u);
}

TEST_F(RecordTest, MaterialColoursFollowTheReplay) {
  zMaterial material(&engine);
  zSceneRecord record;
  EXPECT_FALSE(record.MaterialSnapshot(&material));  // no sample yet
  material.diffuse = zMaterialColor{1, 0, 0, 1};
  SnapAt(record, 0.0);
  EXPECT_TRUE(record.MaterialSnapshot(&material));
  material.diffuse = zMaterialColor{0, 1, 0, 1};
  material.self_illum = zMaterialColor{0.5f, 0.5f, 0.5f, 1};
  SnapAt(record, 1.0);
  EXPECT_TRUE(record.MaterialSnapshot(&material));
  record.Replay(*scene, 0.0f);  // B = the second sample when A is the first
  EXPECT_FLOAT_EQ(material.diffuse.g, 1.0f);
  EXPECT_FLOAT_EQ(material.self_illum.r, 0.5f);
}

// Materials belong to their geometry: deleting it, or reading it again, frees
// them without the record's knowledge. The replay skips such an entry and
// says so once; the others still replay.
TEST_F(RecordTest, FreedMaterialsAreSkippedAndLoggedOnce) {
  auto* geometry = new zGeometry(&engine);
  ASSERT_TRUE(geometry->AllocateMaterials(1, true));
  zGeometry reread(&engine);
  ASSERT_TRUE(reread.AllocateMaterials(1, true));
  zMaterial kept(&engine);
  zSceneRecord record;
  SnapAt(record, 0.0);
  SnapAt(record, 1.0);
  for (zMaterial* m : {geometry->materials[0], reread.materials[0], &kept}) {
    m->diffuse = zMaterialColor{0.25f, 0.5f, 0.75f, 1};
    ASSERT_TRUE(record.MaterialSnapshot(m));
  }
  delete geometry;
  ASSERT_TRUE(reread.AllocateMaterials(2, true));  // read again: new materials
  EXPECT_EQ(record.Materials()[0], nullptr);
  EXPECT_EQ(record.Materials()[1], nullptr);
  EXPECT_EQ(record.Materials()[2], &kept);
  kept.diffuse = zMaterialColor{};
  record.Replay(*scene, 0.5f);
  record.Replay(*scene, 1.0f);
  EXPECT_FLOAT_EQ(kept.diffuse.g, 0.5f);
  EXPECT_FLOAT_EQ(reread.materials[0]->diffuse.g, 1.0f);  // the new material is not the recorded one
  int logged = 0;
  for (const std::string& line : capture.Lines()) logged += line.find("has been freed, skipped") != std::string::npos;
  EXPECT_EQ(logged, 2);
  // A material without an engine cannot say when it goes: it is not recorded.
  zMaterial loose(nullptr);
  EXPECT_FALSE(record.MaterialSnapshot(&loose));
  EXPECT_EQ(record.Materials().size(), 3u);
}

// A record may outlive the engine of its materials: it stops listening then.
TEST_F(RecordTest, RecordOutlivesTheEngineOfItsMaterials) {
  auto* other = new Korvane;
  auto* material = new zMaterial(other);
  auto record = std::make_unique<zSceneRecord>();
  SnapAt(*record, 0.0);
  ASSERT_TRUE(record->MaterialSnapshot(material));
  auto* survivor = new zMaterial(other);  // recorded, then its engine goes first
  ASSERT_TRUE(record->MaterialSnapshot(survivor));
  delete material;
  delete other;
  EXPECT_EQ(record->Materials()[0], nullptr);
  EXPECT_EQ(record->Materials()[1], nullptr);
  record->Replay(*scene, 0.0f);
  record.reset();  // must not reach the deleted engine
  ::operator delete(survivor);  // its engine is gone: only its memory is released
}

// A record read from a file binds its material names to the scene's objects'
// materials and replays their colours.
TEST_F(RecordTest, ReplayFileMaterialsBindByNameAndReplayColours) {
  geometry_ = std::make_unique<zGeometry>(&engine);
  ASSERT_TRUE(geometry_->AllocateMaterials(2, true));
  geometry_->materials[0]->name = "paint";
  geometry_->materials[1]->name = "chrome";
  scene->AddObject(zString("car"), geometry_.get());
  zMaterial* paint = geometry_->materials[0];
  zSceneRecord record;
  paint->diffuse = zMaterialColor{1, 0, 0, 1};
  SnapAt(record, 0.0);
  record.MaterialSnapshot(paint);
  paint->diffuse = zMaterialColor{0, 0, 1, 1};
  paint->self_illum = zMaterialColor{0.5f, 0.25f, 0, 1};
  SnapAt(record, 1.0);
  record.MaterialSnapshot(paint);
  zMaterial unnamed(&engine);  // an empty name binds to nothing
  record.MaterialSnapshot(&unnamed);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(zSceneRecordToBytes(record, bytes));
  zSceneRecord copy;
  std::vector<zString> names;
  ASSERT_TRUE(zSceneRecordFromBytes(bytes.data(), bytes.size(), copy, &names));
  ASSERT_EQ(names.size(), 2u);
  paint->diffuse = zMaterialColor{};
  paint->self_illum = zMaterialColor{};
  EXPECT_EQ(copy.BindMaterials(*scene, names), 1);
  EXPECT_EQ(copy.Materials()[0], paint);
  EXPECT_EQ(copy.Materials()[1], nullptr);
  copy.Replay(*scene, 1.0f);
  EXPECT_FLOAT_EQ(paint->diffuse.r, 0.0f);
  EXPECT_FLOAT_EQ(paint->diffuse.b, 1.0f);
  EXPECT_FLOAT_EQ(paint->self_illum.g, 0.25f);
  EXPECT_FALSE(capture.Contains("has been freed"));  // never bound is not freed
  EXPECT_EQ(copy.BindMaterials(*scene, names), 0);     // bound entries stay
  // The geometry read again frees the bound material: skipped from then on.
  ASSERT_TRUE(geometry_->AllocateMaterials(1, true));
  EXPECT_EQ(copy.Materials()[0], nullptr);
  copy.Replay(*scene, 0.0f);
  EXPECT_TRUE(capture.Contains("recorded material 0 has been freed, skipped"));
}

// A record written to replay-file bytes and read back replays the same
// positions; every damaged variant is refused whole.
TEST_F(RecordTest, ReplayFileRoundTripAndDamagedFiles) {
  zMItem* box = Object("box", zVector{0, 0, 0, 1});
  zMaterial material(&engine);
  material.name = "paint";
  zSceneRecord record;
  SnapAt(record, 1.0);
  record.MaterialSnapshot(&material);
  box->Core()->SetPosition(zVector{6, 2, 0, 1});
  SnapAt(record, 2.0);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(zSceneRecordToBytes(record, bytes));
  zSceneRecord copy;
  std::vector<zString> names;
  ASSERT_TRUE(zSceneRecordFromBytes(bytes.data(), bytes.size(), copy, &names));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], zString("paint"));
  EXPECT_FLOAT_EQ(copy.Duration(), 1.0f);
  for (float t : {0.5f, 1.25f, 1.5f, 3.0f}) {
    record.Replay(*scene, t);
    const zVector want = At(box);
    copy.Replay(*scene, t);  // the file's material is not bound: its entry is skipped
    EXPECT_NEAR(At(box).x, want.x, 1e-5f) << t;
    EXPECT_NEAR(At(box).y, want.y, 1e-5f) << t;
  }

  // Every truncation fails.
  for (size_t n = 0; n < bytes.size(); ++n)
    EXPECT_FALSE(zSceneRecordFromBytes(bytes.data(), n, copy)) << n;
  EXPECT_TRUE(copy.Samples().empty());
  // Offsets: magic 0, version 4, material count 8, name 12 (4 + 5), window
  // count 21, sample count 25, first sample time 29, its size 33, its first
  // entry 37.
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = bytes;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  const float nan = NAN;
  uint32_t nan_bits;
  std::memcpy(&nan_bits, &nan, 4);
  const struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"magic", patched(0, 0x50525658)},
      {"newer version", patched(4, kReplayFileVersion + 1)},
      {"version 0", patched(4, 0)},
      {"material count", patched(8, kReplayMaxMaterials + 1)},
      {"name length", patched(12, 0xFFFFFFF0u)},
      {"window count", patched(21, kReplayMaxWindows + 1)},
      {"sample count", patched(25, 3)},
      {"huge sample count", patched(25, 0xFFFFFFFFu)},
      {"time", patched(29, nan_bits)},
      {"sample size", patched(33, 0x7FFFFFFFu)},
      {"entry type", patched(37, 7)},
      {"entry size", patched(41, 199)},
      {"matrix", patched(37 + 8 + 4, nan_bits)},
      {"times out of order", patched(29, 0x40800000u)},  // 4.0 before 2.0
  };
  for (const Case& c : cases) EXPECT_FALSE(zSceneRecordFromBytes(c.file.data(), c.file.size(), copy)) << c.what;
  std::vector<uint8_t> trailing = bytes;
  trailing.push_back(0);
  EXPECT_FALSE(zSceneRecordFromBytes(trailing.data(), trailing.size(), copy));
  EXPECT_TRUE(capture.Contains("[!] zSceneRecordFromBytes"));
  EXPECT_TRUE(zSceneRecordFromBytes(bytes.data(), bytes.size(), copy));

  // A version 1 file (no window table) is still read.
  std::vector<uint8_t> v1 = patched(4, 1);
  v1.erase(v1.begin() + 21, v1.begin() + 25);
  ASSERT_TRUE(zSceneRecordFromBytes(v1.data(), v1.size(), copy));
  EXPECT_EQ(copy.WindowCount(), 0);
  EXPECT_FLOAT_EQ(copy.Duration(), 1.0f);
}

// Interface windows: recorded with their transform, alpha and visibility,
// replayed with the transforms blended; excluded windows are neither
// recorded nor driven; a deleted window is skipped; a file keeps them by id.
TEST_F(RecordTest, WindowsAreRecordedAndReplayed) {
  zScene2D* ui = scene->UI();
  ASSERT_NE(ui, nullptr);
  zWindow* panel = ui->AddWindow(7, 100.0f, 50.0f, 320.0f, 200.0f);
  zWindow* hud = ui->AddWindow(8, 10.0f, 10.0f, 64.0f, 64.0f);
  ASSERT_TRUE(panel && hud);
  hud->exclude_from_record = true;
  zSceneRecord record;
  SnapAt(record, 1.0);
  panel->x = 300.0f;
  panel->angle = 0.5f;
  panel->scale_x = 2.0f;
  panel->SetOpacity(0.25f);
  panel->Show(false);
  hud->x = 99.0f;
  SnapAt(record, 3.0);
  int windows = 0;
  record.Samples()[0]->ForEach([&](int32_t type, const uint8_t*, uint32_t size) {
    if (type != kRecordEntryWindow) return;
    ++windows;
    EXPECT_EQ(size, kRecordWindowEntrySize);
  });
  EXPECT_EQ(windows, 1);  // the hud is excluded

  ASSERT_TRUE(record.StartReplay(*scene));
  EXPECT_TRUE(panel->replay_driven);
  EXPECT_FALSE(hud->replay_driven);
  record.Replay(*scene, 2.0f);
  EXPECT_NEAR(panel->x, 200.0f, 1e-3f);
  EXPECT_NEAR(panel->y, 50.0f, 1e-3f);
  EXPECT_NEAR(panel->Opacity(), 0.25f, 1e-6f);  // B's alpha and visibility
  EXPECT_FALSE(panel->IsShown());
  EXPECT_FLOAT_EQ(hud->x, 99.0f);
  record.Replay(*scene, 0.0f);  // before the first sample: the first
  EXPECT_NEAR(panel->x, 100.0f, 1e-3f);
  EXPECT_NEAR(panel->angle, 0.0f, 1e-5f);
  EXPECT_NEAR(panel->scale_x, 1.0f, 1e-5f);
  EXPECT_TRUE(panel->IsShown());
  record.Replay(*scene, 5.0f);  // after the last: the last
  EXPECT_NEAR(panel->x, 300.0f, 1e-3f);
  EXPECT_NEAR(panel->angle, 0.5f, 1e-5f);
  EXPECT_NEAR(panel->scale_x, 2.0f, 1e-5f);
  EXPECT_NEAR(panel->scale_y, 1.0f, 1e-5f);

  // Through a file: the windows are bound again by id.
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(zSceneRecordToBytes(record, bytes));
  ASSERT_TRUE(record.EndReplay(*scene));
  EXPECT_FALSE(panel->replay_driven);
  zSceneRecord copy;
  ASSERT_TRUE(zSceneRecordFromBytes(bytes.data(), bytes.size(), copy));
  ASSERT_EQ(copy.WindowCount(), 1);
  EXPECT_EQ(copy.WindowId(0), 7);
  EXPECT_EQ(copy.WindowAt(0), nullptr);
  EXPECT_EQ(copy.BindWindows(*ui), 1);
  EXPECT_EQ(copy.WindowAt(0), panel);
  copy.Replay(*scene, 2.0f);
  EXPECT_NEAR(panel->x, 200.0f, 1e-3f);

  // A window deleted before the replay is skipped, logged once.
  ui->DeleteWindow(panel);
  EXPECT_EQ(copy.WindowAt(0), nullptr);
  copy.Replay(*scene, 1.5f);
  copy.Replay(*scene, 2.5f);
  int missing = 0;
  for (const std::string& line : capture.Lines())
    if (line.find("recorded window 7 is no longer in the interface") != std::string::npos) ++missing;
  EXPECT_EQ(missing, 1);

  // A window entry whose index is outside the window table is refused.
  std::vector<uint8_t> bad = bytes;
  uint32_t index = 5;
  // window count 21 (empty name table: 12), one id, sample count, time,
  // size, then the first entry: item entries come first, the window last.
  const size_t first_sample = 12 + 4 + 4 + 4 + 4 + 4;
  uint32_t sample_size;
  std::memcpy(&sample_size, bad.data() + first_sample - 4, 4);
  const size_t window_entry = first_sample + sample_size - kRecordWindowEntrySize;
  std::memcpy(bad.data() + window_entry + kRecordWindowIndex, &index, 4);
  EXPECT_FALSE(zSceneRecordFromBytes(bad.data(), bad.size(), copy));
  EXPECT_TRUE(capture.Contains("window index out of range"));
}

}  // namespace
