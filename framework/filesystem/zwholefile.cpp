#include "framework/filesystem/zwholefile.h"

#include "framework/data_structure/zlog.h"
#include "framework/data_structure/zstring.h"
#include "framework/filesystem/zfilesystem.h"
#include "framework/filesystem/ziobasefs.h"

// The readers' entry points, routed through the file-system layer (memory
// cache, "disc:", current file system, search directories, mounts).

bool zReadWholeFile(const zString& name, std::vector<uint8_t>& bytes) {
  if (zLoadWholeFile(name, bytes)) return true;
  ZLOG_ERROR("zReadWholeFile") << "Could not open file '" << name << "'.\n";
  return false;
}

bool zWriteWholeFile(const zString& name, const void* data, size_t size) {
  if (zSaveWholeFile(name, data, size)) return true;
  ZLOG_ERROR("zWriteWholeFile") << "Could not write file '" << name << "'.\n";
  return false;
}

bool zFileExists(const zString& name) {
  zIOBaseFS* fs = nullptr;
  zIOHandle* h = zOpenFile(name, true, false, false, &fs);
  if (!h) return false;
  fs->Close(h);
  return true;
}
