#pragma once
// A scene fixture for the ray tracer: a camera at (0, 0, -5) looking along
// +z, helpers to add objects and lights, and a tracer over the scene.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "manager/zcamera.h"
#include "manager/zlight.h"
#include "manager/zobject.h"
#include "raytracer/tests/rt_scene.h"
#include "raytracer/zraytracer.h"
#include "testsupport/scene_fixture.h"

namespace rttest {

class TracerTest : public kvtest::SceneFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenScene("Trace", 1.0f / 60.0f));
    zSystemRandom().Seed(77);
    camera = scene->AddCamera("camera");
    camera->Camera()->SetPosition(zVector{0.0f, 0.0f, -5.0f, 1.0f});
    scene->SetCurrentCamera(camera);
    scene->background_color = {0.0f, 0.0f, 0.0f, 1.0f};
    scene->ambient_color = {0.0f, 0.0f, 0.0f, 1.0f};
    tracer = std::make_unique<zRaytracer>(&engine);
    tracer->SetProgress(false);
  }
  void TearDown() override {
    tracer.reset();
    kvtest::SceneFixture::TearDown();
  }

  zMObject* Add(std::unique_ptr<zGeometry> geometry, const zVector& position) {
    zMObject* object = scene->AddObject("object", geometry.get());
    object->Object()->SetPosition(position);
    geometries.push_back(std::move(geometry));
    return object;
  }
  zMLight* Light(int32_t type, const zVector& position, bool shadow) {
    zMLight* light = scene->AddLight("light", type, 0.5f);
    light->Light()->SetPosition(position);
    light->Light()->shadow_mode = shadow ? kLightShadowMap : kLightShadowNone;
    light->Setup();
    return light;
  }
  // A sphere of radius 1 at the origin over a floor at y = -1, lit from above.
  void SphereOverFloor(float floor_r, float floor_g, float floor_b) {
    Add(Sphere(&engine, 1.0f, 24, 16, 0.9f, 0.9f, 0.9f), zVector{0, 0, 0, 1});
    Add(Floor(&engine, 12.0f, floor_r, floor_g, floor_b), zVector{0, -1, 0, 1});
    Light(kLightPoint, zVector{1.5f, 6.0f, -1.0f, 1.0f}, true);
  }
  bool Render(zPicture& picture, int w, int h) {
    return tracer->SetScene(scene) && tracer->Trace(&picture, w, h);
  }

  zMCamera* camera = nullptr;
  std::unique_ptr<zRaytracer> tracer;
  std::vector<std::unique_ptr<zGeometry>> geometries;
};

inline const uint8_t* Px(const zPicture& p, int x, int y) { return p.Pixels() + (static_cast<size_t>(y) * p.Width() + x) * 4; }

}  // namespace rttest
