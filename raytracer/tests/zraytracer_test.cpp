// The tracer's set-up, its refusals and the image loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/korvane.h"
#include "framework/math/ztransform.h"
#include "raytracer/tests/rt_fixture.h"

namespace rttest {
namespace {

bool SameBytes(const zPicture& a, const zPicture& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && a.HasPixels() && b.HasPixels() &&
         std::memcmp(a.Pixels(), b.Pixels(), a.ByteSize()) == 0;
}

TEST_F(TracerTest, RefusesWithoutSceneOrCameraAndBadSizes) {
  zPicture picture;
  EXPECT_FALSE(tracer->Trace(&picture, 8, 8));
  EXPECT_TRUE(capture.Contains("zRaytracer::Trace"));
  EXPECT_FALSE(tracer->SetScene(nullptr));

  Add(Sphere(&engine, 1.0f, 8, 6, 1, 1, 1), zVector{0, 0, 0, 1});
  ASSERT_TRUE(tracer->SetScene(scene));
  for (auto [w, h] : {std::pair{0, 8}, {8, 0}, {-4, 8}, {8, -1}, {20000, 4}, {16384, 16384}}) {
    capture.Clear();
    EXPECT_FALSE(tracer->Trace(&picture, w, h)) << w << " x " << h;
    EXPECT_FALSE(picture.HasPixels());
    EXPECT_TRUE(capture.Contains("[!] zRaytracer::Trace")) << w << " x " << h;
  }
  zRaytracerSettings s = tracer->Settings();
  s.interlace_on = 1;
  tracer->ApplySettings(s);
  EXPECT_FALSE(tracer->Trace(&picture, 8, 7));

  scene->DestroyItem(camera);
  capture.Clear();
  s.interlace_on = 0;
  tracer->ApplySettings(s);
  EXPECT_FALSE(tracer->Trace(&picture, 8, 8));
  EXPECT_TRUE(capture.Contains("no current camera"));
}

TEST_F(TracerTest, ObjectsDeletedAfterSetSceneAreNeverTraced) {
  zMObject* a = Add(Sphere(&engine, 1.0f, 8, 6, 1, 0, 0), zVector{-1.5f, 0, 0, 1});
  Add(Sphere(&engine, 1.0f, 8, 6, 0, 1, 0), zVector{1.5f, 0, 0, 1});
  ASSERT_TRUE(tracer->SetScene(scene));
  EXPECT_EQ(tracer->ObjectCount(), 2u);
  scene->DestroyItem(a);
  zPicture picture;
  capture.Clear();
  ASSERT_TRUE(tracer->Trace(&picture, 16, 12));
  EXPECT_TRUE(capture.Contains("rebuilding"));
  EXPECT_EQ(tracer->ObjectCount(), 1u);
  // The scene itself goes: Trace refuses.
  delete scene;
  scene = nullptr;
  EXPECT_FALSE(tracer->Trace(&picture, 16, 12));
}

TEST_F(TracerTest, UnlitSceneShowsAmbientTimesDiffusePlusEmissionOverBackground) {
  auto sphere = Sphere(&engine, 1.0f, 16, 12, 0.5f, 0.25f, 1.0f);
  sphere->materials[0]->self_illum = {0.1f, 0.1f, 0.0f, 0.0f};
  Add(std::move(sphere), zVector{0, 0, 0, 1});
  scene->ambient_color = {0.8f, 0.8f, 0.8f, 1.0f};
  scene->ambient_intensity = 0.5f;
  scene->background_color = {0.0f, 0.2f, 0.0f, 1.0f};
  zRaytracerSettings s;
  s.aa_on = 0;
  tracer->ApplySettings(s);
  zPicture picture;
  ASSERT_TRUE(Render(picture, 16, 16));
  ASSERT_EQ(picture.Width(), 16);
  const uint8_t* centre = Px(picture, 8, 8);  // b, g, r, a
  EXPECT_EQ(centre[2], static_cast<int>((0.1f + 0.4f * 0.5f) * 255.0f));
  EXPECT_EQ(centre[1], static_cast<int>((0.1f + 0.4f * 0.25f) * 255.0f));
  EXPECT_EQ(centre[0], static_cast<int>((0.0f + 0.4f * 1.0f) * 255.0f));
  const uint8_t* corner = Px(picture, 0, 0);
  EXPECT_EQ(corner[0], 0);
  EXPECT_EQ(corner[1], 51);
  EXPECT_EQ(corner[2], 0);
  EXPECT_EQ(corner[3], 255);
}

TEST_F(TracerTest, ChannelsAreTruncatedAndNaNBecomesZero) {
  auto wall = Wall(&engine, 40.0f, 0, 0, 0);
  wall->materials[0]->self_illum = {0.999f, NAN, 2.0f, -1.0f};
  Add(std::move(wall), zVector{0, 0, 0, 1});
  zPicture picture;
  ASSERT_TRUE(Render(picture, 2, 2));
  for (int i = 0; i < 4; ++i) {
    const uint8_t* p = Px(picture, i % 2, i / 2);
    EXPECT_EQ(p[2], 254);  // red 0.999
    EXPECT_EQ(p[1], 0);    // NaN
    EXPECT_EQ(p[0], 255);  // 2 clamped
    EXPECT_EQ(p[3], 255);  // the light sums start opaque: 3 x 1 - 1
  }
}

TEST_F(TracerTest, OutputIsTheSameWhateverTheThreadCount) {
  SphereOverFloor(0.6f, 0.6f, 0.6f);
  scene->ambient_color = {0.2f, 0.2f, 0.3f, 1.0f};
  zRaytracerSettings s;
  s.gi_on = 1;
  s.gi_samples = 3;
  s.aa_jitter = 1;
  s.aa_grid = 2;
  zPicture reference;
  for (int threads : {1, 2, 3, 5}) {
    zSystemRandom().Seed(77);
    tracer->ApplySettings(s);
    tracer->SetThreadCount(threads);
    zPicture picture;
    ASSERT_TRUE(Render(picture, 40, 30));
    if (threads == 1) {
      ASSERT_TRUE(reference.CopyFrom(picture));
      EXPECT_GT(tracer->RaysCast(), 1200u);
    } else {
      EXPECT_TRUE(SameBytes(reference, picture)) << threads << " threads";
    }
  }
}

TEST_F(TracerTest, InterlacedCallsWeaveTwoFields) {
  SphereOverFloor(0.6f, 0.6f, 0.6f);
  zRaytracerSettings s;
  s.aa_on = 0;
  tracer->ApplySettings(s);
  zPicture full;
  ASSERT_TRUE(Render(full, 32, 24));

  s.interlace_on = 1;
  tracer->ApplySettings(s);
  tracer->StartInterlacedSequence();
  zPicture first, second;
  ASSERT_TRUE(tracer->Trace(&first, 32, 24));
  EXPECT_EQ(first.Width(), 32);
  EXPECT_EQ(first.Height(), 12);
  ASSERT_TRUE(tracer->Trace(&second, 32, 24));
  ASSERT_EQ(second.Height(), 24);
  // The woven frame is the full frame, line for line.
  EXPECT_TRUE(SameBytes(full, second));
  // A size change inside the sequence keeps the field as rendered.
  zPicture other;
  capture.Clear();
  ASSERT_TRUE(tracer->Trace(&other, 16, 12));
  EXPECT_EQ(other.Height(), 6);
  EXPECT_TRUE(capture.Contains("Unexpected frame dimension change during interlaced sequence rendering.\n"));
}

TEST_F(TracerTest, SampleSetsLieOnTheHemisphereAwayFromPoleAndHorizon) {
  zRaytracerSettings s;
  s.gi_samples = 4;
  tracer->ApplySettings(s);
  const float step = 3.14159265f / 2.0f / 6.0f;
  for (int i = 0; i < kRtSampleSetCount; ++i) {
    ASSERT_EQ(tracer->SampleSet(i).size(), 16u);
    for (const zVector& d : tracer->SampleSet(i)) {
      EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0f, 1e-5f);
      const float elevation = std::acos(d.z);
      EXPECT_GE(elevation, step - 1e-5f);
      EXPECT_LE(elevation, 5.0f * step + 1e-5f);
    }
  }
}

}  // namespace
}  // namespace rttest

namespace rttest {
namespace {

// A skinned geometry is traced through a posed copy the tracer owns alone:
// made again by every SetScene, released with the tracer, never given to
// the engine's sets. Bones outside the palette count as the identity, so
// the copy sits where the mesh does.
TEST_F(TracerTest, SkinnedGeometriesAreTracedThroughOwnedPosedCopies) {
  auto sphere = Sphere(&engine, 1.0f, 12, 8, 1, 1, 1);
  sphere->bone_names = {zString("root"), zString("tip")};
  sphere->skin.resize(sphere->vertices.size());
  for (zSkinWeight& w : sphere->skin) {
    w.weight[0] = 0.5f;
    w.weight[1] = 0.5f;
    w.bone[0] = 0;
    w.bone[1] = 7;  // outside every palette
  }
  zGeometry* geometry = sphere.get();
  Add(std::move(sphere), zVector{0, 0, 0, 1});
  scene->ambient_color = {1.0f, 1.0f, 1.0f, 1.0f};
  zPicture picture;
  ASSERT_TRUE(Render(picture, 16, 16));
  EXPECT_EQ(tracer->PosedCount(), 1u);
  EXPECT_EQ(geometry->ray_data, nullptr);  // the shared mesh is not built for a skinned geometry
  EXPECT_GT(Px(picture, 8, 8)[1], 200);
  ASSERT_TRUE(tracer->SetScene(scene));
  EXPECT_EQ(tracer->PosedCount(), 1u);
  tracer.reset();  // frees the copy once
}

// A skinned wall at z = 1, every vertex on one bone standing at the wall's
// centre at bind time. Moving the bone moves the posed copy; turning it
// turns the wall about its centre (the skin matrices work in world space)
// and turns its normals too, so a light along the view lights it less.
TEST_F(TracerTest, PosedCopiesFollowTheSkinBones) {
  auto wall = Wall(&engine, 2.0f, 1, 1, 1);
  wall->bone_names = {zString("root")};
  wall->skin.resize(wall->vertices.size());
  for (zSkinWeight& w : wall->skin) w.weight[0] = 1.0f;
  zMObject* object = Add(std::move(wall), zVector{0, 0, 1, 1});
  zMCamera* bone = scene->AddCamera("bone");
  bone->Camera()->SetPosition(zVector{0, 0, 1, 1});
  zMatrix4 bind;
  ASSERT_TRUE(zTxInverse(bone->Camera()->WorldMatrix(), bind));
  ASSERT_TRUE(object->Object()->BindSkinBone(0, bone, bind));
  zMLight* light = Light(kLightParallel, zVector{0, 0, -5, 1}, false);
  (void)light;

  auto cast = [&](float x, zRtHit& hit) {
    return tracer->Cast(zVector{x, 0.0f, -5.0f, 1.0f}, zVector{0, 0, 1, 0}, 1e30f, false, false, hit);
  };
  zPicture bind_pose, moved, turned;
  ASSERT_TRUE(Render(bind_pose, 16, 16));
  zRtHit hit;
  ASSERT_TRUE(cast(0.0f, hit));
  EXPECT_NEAR(hit.t, 6.0f, 1e-4f);

  bone->Camera()->SetPosition(zVector{3, 0, 1, 1});
  ASSERT_TRUE(Render(moved, 16, 16));
  EXPECT_FALSE(cast(0.0f, hit));
  ASSERT_TRUE(cast(3.5f, hit));
  EXPECT_NEAR(hit.t, 6.0f, 1e-4f);

  bone->Camera()->SetPosition(zVector{0, 0, 1, 1});
  bone->Camera()->SetRotation(zVector{0.0f, 1.0471976f, 0.0f, 0.0f});  // 60 degrees about y
  ASSERT_TRUE(Render(turned, 16, 16));
  ASSERT_TRUE(cast(0.0f, hit));
  EXPECT_NEAR(hit.t, 6.0f, 1e-3f);  // the centre stays
  ASSERT_TRUE(cast(0.4f, hit));
  EXPECT_GT(std::fabs(hit.t - 6.0f), 0.5f);  // beside it the wall slants
  // Lit at 60 degrees: about half as bright as facing the light.
  const int facing = Px(bind_pose, 8, 8)[1], slanted = Px(turned, 8, 8)[1];
  EXPECT_GT(facing, 60);
  EXPECT_NEAR(slanted, facing / 2, 3);
}

}  // namespace
}  // namespace rttest
