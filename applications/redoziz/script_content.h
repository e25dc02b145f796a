#pragma once
// zScriptContent: the viewer content with the script host. It owns the
// script master (the project object will own it once projects exist):
// OpenProject opens the master over a new machine and registers every
// script family; the start scripts run once through it; the viewer reads
// the machine's state to end a run whose machine was suspended; closing the
// project releases the machine. Search directories also reach the file
// layer, so "scriptlib/zad.nut" resolves below the data directory.

#include "applications/redoziz/viewer_content.h"
#include "framework/filesystem/zioarchivefs.h"
#include "script/zscriptmaster.h"

class zIOBaseFS;
class zScene;

class zScriptContent : public zViewerContent {
 public:
  zScriptContent() = default;
  ~zScriptContent() override;

  void SetEngine(Korvane* engine) override { engine_ = engine; }
  void AddSearchDirectory(const zString& directory) override;
  bool CanMountArchives() const override { return true; }
  // Connects the archive (scanning it) and makes it the current file system.
  bool MountArchive(const zString& path, bool keep_previous) override;
  void RestoreFileSystem() override;
  bool OpenProject(bool project_context) override;
  void RunScriptFile(const zString& file) override;
  void CloseProject(bool release_script_master) override;
  bool VirtualMachineSuspended() const override;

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
  void DestroyScene() override;
  zScene* Scene() const { return scene_; }

  zScriptMaster& Master() { return master_; }
  // Runs a script file every time it is called (the developer viewer's
  // --exec). false when it cannot be read, does not compile or raised an
  // error, or when scripts no longer run.
  bool ExecuteScriptFile(const zString& file);

 private:
  zScriptMaster master_;
  Korvane* engine_ = nullptr;
  zScene* scene_ = nullptr;
  zIOArchiveFS archive_;
  zIOBaseFS* previous_fs_ = nullptr;
  bool mounted_ = false;
};
