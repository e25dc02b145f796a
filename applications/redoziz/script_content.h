#pragma once
// zScriptContent: the viewer content with the script host. It holds the
// project (zProject), which owns the script master: OpenProject opens the
// project over a new machine, registers every script family and publishes
// the script globals (g_engine, g_project, g_mixer, g_render, g_width,
// g_height, g_dt_frame, g_raw_dt_frame, g_clock, g_context_project); the
// start scripts run once through its master; in project mode the project is
// read from the start file, set up, evaluated and rendered every frame; in
// single-scene mode the clock globals are republished every frame. The
// viewer reads the machine's state to end a run whose machine was suspended;
// closing the project releases the machine. Search directories also reach
// the file layer, so "scriptlib/zad.nut" resolves below the data directory.

#include "applications/redoziz/viewer_content.h"
#include "framework/filesystem/zioarchivefs.h"
#include "project/zproject.h"
#include "script/zscriptmaster.h"

class zIOBaseFS;
class zScene;

// The script machine's memory limit when none is given: 1 GiB.
inline constexpr int64_t kDefaultScriptMemoryLimit = int64_t(1) << 30;

class zScriptContent : public zViewerContent {
 public:
  zScriptContent();
  ~zScriptContent() override;

  void SetEngine(Korvane* engine) override;
  void AddSearchDirectory(const zString& directory) override;
  bool CanMountArchives() const override { return true; }
  // Connects the archive (scanning it) and makes it the current file system.
  bool MountArchive(const zString& path, bool keep_previous) override;
  void RestoreFileSystem() override;

  // --- project -----------------------------------------------------------------------
  // Reads the "Environment" file (project mode).
  bool ReadProject(const zString& file) override;
  // A project still open from an earlier run is closed first (with its
  // machine), so every run starts with a fresh machine.
  bool OpenProject(bool project_context) override;
  void RunScriptFile(const zString& file) override;
  // The layer knows the name, but loading the whole file fails.
  bool DataFileUnreadable(const zString& file) const override;
  void SetupProject() override;
  void EvaluateProject(int32_t flags) override;
  void RenderProject(int32_t flags) override;
  int32_t ProjectEndRequest() const override;
  void UpdateClockGlobals() override;
  void CloseProject(bool release_script_master) override;
  bool VirtualMachineSuspended() const override;
  // The machine is open and its running flag fell.
  bool ScriptsFailed() const override;
  void InterruptScripts() override;
  void SetScriptMemoryLimit(int64_t bytes) override { script_memory_limit_ = bytes; }
  // A named value becomes a root-table slot of the open machine.
  void RegisterProperty(zProperty* property) override;

  // The start scene, read from ZML and driven with the script master.
  bool CreateScene() override;
  bool HasScene() const override { return scene_ != nullptr; }
  bool ReadScene(const zString& file) override;
  void AttachSceneToRenderer(zRenderer* renderer) override;
  void SetSceneGlobal() override;
  void ResetScene() override;
  void SetupScene(int32_t mode, int32_t capacity) override;
  void SceneRenderSetup(int32_t flags) override;
  void SceneUpdate(int32_t flags) override;
  void SceneRenderUI(int32_t flags) override;
  int32_t SceneEndRequest() const override;
  // Fonts (default.ttf of the data) and the mouse of the game window.
  bool StartWindowSystem() override;
  void StopWindowSystem() override;
  // Destroys the start scene; g_scene no longer names it.
  void DestroyScene() override;
  zScene* Scene() const { return scene_; }

  zProject& Project() { return project_; }
  zScriptMaster& Master() { return project_.ScriptMaster(); }
  // Runs a script file every time it is called (the developer viewer's
  // --exec). The name is a path on disk (relative to the working
  // directory), never looked up in the mounted archive. false when it cannot be read, does not compile or raised an
  // error, or when scripts no longer run.
  bool ExecuteScriptFile(const zString& file);

 private:
  Korvane* engine_ = nullptr;
  zProject project_;
  zScene* scene_ = nullptr;
  zIOArchiveFS archive_;
  zIOBaseFS* previous_fs_ = nullptr;
  bool mounted_ = false;
  int64_t script_memory_limit_ = 0;  // bytes; 0: kDefaultScriptMemoryLimit
};
