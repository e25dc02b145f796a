#pragma once
#include <csignal>
// A viewer content layer that records its calls and can be told to fail or
// to ask for the end of the run; it never touches SDL.

#include <string>
#include <vector>

#include "applications/redoziz/viewer_content.h"
#include "core/korvane.h"

class FakeContent : public zViewerContent {
 public:
  void AddSearchDirectory(const zString& d) override { Note("dir:" + std::string(d.CStr())); }
  bool CanMountArchives() const override { return true; }
  bool MountArchive(const zString& path, bool keep) override {
    Note("mount:" + std::string(path.CStr()) + (keep ? ":keep" : ""));
    return mount_ok;
  }
  bool ReadProject(const zString& f) override {
    Note("project:" + std::string(f.CStr()));
    return project_ok;
  }
  bool OpenProject(bool context) override {
    Note(context ? "open:project" : "open:scene");
    return open_ok;
  }
  void RunScriptFile(const zString& f) override { Note("script:" + std::string(f.CStr())); }
  // Only the one name stored in unreadable counts as unreadable; while unreadable is null, every
  // file reads.
  bool DataFileUnreadable(const zString& f) const override { return unreadable && f == unreadable; }
  // "property", or "property:name=text" for a string property.
  void RegisterProperty(zProperty* p) override {
    if (p && p->kind == zProperty::kString)
      Note((std::string("property:") + p->name.CStr() + "=" + p->text.CStr()).c_str());
    else
      Note("property");
  }
  void SetupProject() override { Note("setup-project"); }
  // A negative end_after_frames never ends the run; with 3, the end is asked for once the third
  // evaluated frame has been counted.
  int32_t ProjectEndRequest() const override { return end_after_frames >= 0 && frames >= end_after_frames ? 1 : 0; }
  void EvaluateProject(int32_t flags) override { ++frames; }
  void CloseProject(bool release) override { Note("close-project"); }
  bool VirtualMachineSuspended() const override { return vm_suspended; }
  bool ScriptsFailed() const override { return scripts_failed_after >= 0 && frames >= scripts_failed_after; }
  bool CreateScene() override {
    Note("create-scene");
    // When create_scene_ok is false, the base CreateScene is skipped, so no scene is made.
    return create_scene_ok && zViewerContent::CreateScene();
  }
  bool ReadScene(const zString& f) override {
    Note("read-scene:" + std::string(f.CStr()));
    // A texture loaded here, through the engine set by the test, lands inside the scene read.
    if (engine && load_during_read) engine->LoadTexture(load_during_read);
    return read_scene_ok;
  }
  void SetSceneGlobal() override { Note("scene-global"); }
  void ResetScene() override { Note("reset-scene"); }
  void SetupScene(int32_t mode, int32_t capacity) override {
    Note("setup-scene:" + std::to_string(mode) + ":" + std::to_string(capacity));
  }
  void SceneUpdate(int32_t flags) override {
    ++frames;
    // The comparison is for equality, so the signal is raised in that one frame only, from inside
    // the update.
    if (raise_at_frame > 0 && frames == raise_at_frame) raise(raise_signal);
  }
  void InterruptScripts() override { ++script_interrupts; }
  int32_t SceneEndRequest() const override { return end_after_frames >= 0 && frames >= end_after_frames ? 1 : 0; }
  void DestroyScene() override {
    Note("destroy-scene");
    zViewerContent::DestroyScene();
  }
  bool StartWindowSystem() override {
    Note("start-ui");
    return true;
  }
  void StopWindowSystem() override { Note("stop-ui"); }
  void StartInput(void* window) override { Note("start-input"); }
  void OpenJoypads() override { Note("open-joypads"); }
  void PollJoypads() override { ++polls; }
  bool EscapeDown() const override { return escape_down; }

  std::string Calls() const {
    std::string s;
    // The calls {"dir:a", "open:scene"} give "dir:a,open:scene"; no calls give an empty string.
    for (const auto& c : calls) s += (s.empty() ? "" : ",") + c;
    return s;
  }

  bool mount_ok = true, project_ok = true, open_ok = true, create_scene_ok = true, read_scene_ok = true;
  bool vm_suspended = false, escape_down = false;
  int end_after_frames = -1;
  // A negative value never reports a failure.
  int scripts_failed_after = -1;  // frames after which a script error has stopped the scripts
  int frames = 0, polls = 0;
  int raise_at_frame = 0;  // above 0: raise raise_signal during that frame's update
  int raise_signal = 0;
  int script_interrupts = 0;
  Korvane* engine = nullptr;
  const char* load_during_read = nullptr;
  const char* unreadable = nullptr;  // a data file present but unreadable
  std::vector<std::string> calls;

 private:
  void Note(const std::string& c) { calls.push_back(c); }
};
