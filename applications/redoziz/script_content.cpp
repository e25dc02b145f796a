#include "applications/redoziz/script_content.h"

#include <new>

#include "framework/filesystem/zdatasetup.h"
#include "framework/filesystem/zfilesystem.h"
#include "framework/data_structure/zlog.h"
#include "manager/zscene.h"
#include "manager/zsceneio.h"
#include "manager_binding/zbindregistry.h"

zScriptContent::~zScriptContent() {
  DestroyScene();
  master_.Close();
  RestoreFileSystem();
}

bool zScriptContent::MountArchive(const zString& path, bool keep_previous) {
  zDataSetup setup;
  setup.data_mode = 1;
  setup.data_path = path;
  setup.keep_previous_fs = keep_previous;
  zIOBaseFS* previous = nullptr;
  if (!zSetupDataFiles(setup, archive_, &previous)) return false;
  // A second start finds the archive still current: keep the file system
  // remembered at the first mount.
  if (!mounted_) previous_fs_ = previous;
  mounted_ = true;
  return true;
}

void zScriptContent::RestoreFileSystem() {
  if (!mounted_) return;
  zRestoreDataFiles(archive_, previous_fs_);
  previous_fs_ = nullptr;
  mounted_ = false;
}

void zScriptContent::AddSearchDirectory(const zString& directory) {
  zViewerContent::AddSearchDirectory(directory);
  zAddSearchDirectory(directory);
}

bool zScriptContent::OpenProject(bool project_context) {
  master_.Close();  // a second run starts with a fresh machine
  if (!master_.Open()) return false;
  zBindRegisterAll(master_.VM());
  return true;
}

void zScriptContent::RunScriptFile(const zString& file) { master_.RunScriptFileOnce(file); }

void zScriptContent::CloseProject(bool release_script_master) {
  if (release_script_master) master_.Close();
}

bool zScriptContent::VirtualMachineSuspended() const { return master_.IsSuspended(); }

bool zScriptContent::ExecuteScriptFile(const zString& file) {
  if (!master_.IsOpen() || !master_.IsRunning()) return false;
  bool ok = zScriptMaster::CompileAndRun(master_.VM(), file);
  return ok && master_.IsRunning() && !master_.IsSuspended();
}

bool zScriptContent::CreateScene() {
  DestroyScene();
  if (!engine_) {
    ZLOG_ERROR("zScriptContent::CreateScene") << "no engine.\n";
    return false;
  }
  scene_ = new (std::nothrow) zScene(engine_, &master_);
  return scene_ != nullptr;
}

bool zScriptContent::ReadScene(const zString& file) {
  if (!scene_) return false;
  if (file.IsEmpty()) return true;  // no start scene: the scene stays empty
  return zSceneFromFile(*scene_, file);
}

void zScriptContent::AttachSceneToRenderer(zRenderer* renderer) {
  if (scene_) scene_->AttachToRenderer(renderer);
}

void zScriptContent::SetSceneGlobal() {
  if (scene_) scene_->SetGlobal();
}

void zScriptContent::ResetScene() {
  if (scene_) scene_->Reset();
}

void zScriptContent::SetupScene(int32_t mode, int32_t capacity) {
  if (scene_) scene_->Setup(mode != 0, capacity);
}

void zScriptContent::SceneRenderSetup(int32_t flags) {
  if (scene_) scene_->RenderSetup(static_cast<uint32_t>(flags));
}

void zScriptContent::SceneUpdate(int32_t flags) {
  if (scene_) scene_->Update(static_cast<uint32_t>(flags));
}

void zScriptContent::SceneRenderUI(int32_t flags) {
  if (scene_) scene_->RenderUI(static_cast<uint32_t>(flags));
}

int32_t zScriptContent::SceneEndRequest() const { return scene_ && scene_->EndRequested() ? 1 : 0; }

void zScriptContent::DestroyScene() {
  delete scene_;
  scene_ = nullptr;
}
