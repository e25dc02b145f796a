#include "framework/filesystem/zdatasetup.h"

#include <sys/stat.h>

#include <cstdio>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zfilesystem.h"
#include "framework/filesystem/zioarchivefs.h"

namespace {

bool OpensAsFile(const char* name) {
  FILE* f = std::fopen(name, "rbe");
  if (!f) return false;
  struct stat st;
  bool file = fstat(fileno(f), &st) == 0 && !S_ISDIR(st.st_mode);
  std::fclose(f);
  return file;
}

}  // namespace

bool zCheckDataFiles(const ztLinkedList<zString>& required_files) {
  for (const zString& name : required_files) {
    if (!OpensAsFile(name.CStr())) {
      ZLOG_ERROR("zCheckDataFiles") << "Missing data file '" << name << "'.\n";
      return false;
    }
  }
  return true;
}

bool zCheckDataFiles(const char* const* required_files, int count) {
  for (int i = 0; i < count; ++i) {
    if (!required_files[i] || !OpensAsFile(required_files[i])) {
      ZLOG_ERROR("zCheckDataFiles") << "Missing data file '" << required_files[i] << "'.\n";
      return false;
    }
  }
  return true;
}

bool zSetupDataFiles(const zDataSetup& setup, zIOArchiveFS& archive, zIOBaseFS** previous_out) {
  if (setup.data_mode == 0) {
    zAddSearchDirectory(setup.data_path);
  } else if (setup.data_mode == 1) {
    if (zGetCurrentFS() == &archive) zSetCurrentFS(nullptr);
    zUnmountFS(&archive);
    if (!archive.Connect(setup.data_path, nullptr)) return false;
    zIOBaseFS* previous = zGetCurrentFS();
    if (previous_out) *previous_out = previous;
    zSetCurrentFS(&archive);
    if (setup.keep_previous_fs) zMountFS(previous);
  }
  if (setup.extra_search_directories)
    for (const zString& dir : *setup.extra_search_directories) zAddSearchDirectory(dir);
  return true;
}

void zRestoreDataFiles(zIOArchiveFS& archive, zIOBaseFS* previous) {
  if (zGetCurrentFS() == &archive) zSetCurrentFS(previous);
  if (previous) zUnmountFS(previous);
  zUnmountFS(&archive);
  archive.Disconnect();
}
