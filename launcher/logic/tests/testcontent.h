#pragma once
// Viewer content for the launcher's start tests: the archive "mounts" (its
// files only have to exist), and the scene asks to end after a number of
// frames. Counts what the launcher's flow did.

#include "applications/redoziz/redoziz.h"

struct TestContent : zViewerContent {
  int end_after_frames = 3;
  int scripts_fail_after_frames = -1;  // -1: the scripts never fail
  int frames = 0;
  int mounts = 0;
  int restores = 0;
  int scene_resets = 0;
  bool CanMountArchives() const override { return true; }
  bool MountArchive(const zString&, bool) override {
    ++mounts;
    return true;
  }
  void RestoreFileSystem() override { ++restores; }
  void ResetScene() override { ++scene_resets; }
  void SceneUpdate(int32_t) override { ++frames; }
  int32_t SceneEndRequest() const override { return frames >= end_after_frames ? 1 : 0; }
  bool ScriptsFailed() const override { return scripts_fail_after_frames >= 0 && frames >= scripts_fail_after_frames; }
  void OpenJoypads() override {}
  void PollJoypads() override {}
  void StartInput(void*) override {}
};

// A viewer that starts headless over TestContent.
inline TestContent* MakeHeadless(KorvaneViewer& viewer) {
  auto content = std::make_unique<TestContent>();
  TestContent* raw = content.get();
  viewer.SetContent(std::move(content));
  viewer.renderer_id = "none";
  viewer.mixer_id = "none";
  return raw;
}
