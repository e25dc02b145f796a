#include "applications/redoziz/script_content.h"

#include "framework/filesystem/zdatasetup.h"
#include "framework/filesystem/zfilesystem.h"
#include "manager_binding/zbindregistry.h"

zScriptContent::~zScriptContent() {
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
