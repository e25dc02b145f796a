#include "applications/redoziz/script_content.h"

#include "framework/filesystem/zfilesystem.h"
#include "manager_binding/zbindregistry.h"

zScriptContent::~zScriptContent() { master_.Close(); }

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
