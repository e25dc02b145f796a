/*
 * Implements the start-up checks and the data mount. Required files are probed with the C runtime,
 * and the index path is derived from the data file's name. A scanned archive is checked by opening
 * a second archive from that index and comparing the two. zSetupDataFiles then wires the result
 * into the layer's current file system, mounts and search directories.
 */
#include "framework/filesystem/zdatasetup.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zarchive.h"
#include "framework/filesystem/zfilesystem.h"
#include "framework/filesystem/zioarchivefs.h"

namespace {

// fopen can succeed on a directory, so fstat tells the two apart; the "e" mode flag requests
// close-on-exec.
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

// The walk back stops at the first '/': "data/game.zac" gives "data/game.idx", while "v1.2/game"
// has no dot after its last slash and gives "v1.2/game.idx".
zString zArchiveIndexPath(const zString& data_file) {
  const char* s = data_file.CStr();
  int n = data_file.Length();
  int cut = n;
  for (int i = n - 1; i >= 0 && s[i] != '/'; --i) {
    if (s[i] == '.') {
      cut = i;
      break;
    }
  }
  zString path;
  path.Assign(s, s + cut);
  path += ".idx";
  return path;
}

bool zCheckArchiveIndex(const zArchive& scanned, const zString& data_file) {
  // The data file was opened through the layer with the disk current; the
  // index is looked for on the disk beside it.
  zString index = zArchiveIndexPath(data_file);
  const char* disk_name = index.CStr();
  // The C runtime does not know the layer's "disc:" prefix, so it is removed for the existence
  // test and put back so the layer reads the index from the disk.
  if (index.Length() >= 5 && !std::strncmp(disk_name, "disc:", 5)) disk_name += 5;
  if (!OpensAsFile(disk_name)) return true;
  zString disk_index("disc:");
  disk_index += disk_name;
  zArchive listed;
  // IsDamaged also rejects an index whose entries were dropped while it was loaded.
  if (!listed.OpenRead(data_file, disk_index.CStr()) || listed.IsDamaged() ||
      zArchiveIndex::Compare(scanned.Index(), listed.Index(), index) != 0) {
    ZLOG_ERROR("zCheckArchiveIndex") << "Archive index '" << index << "' does not match archive '" << data_file
                                     << "'.\n";
    return false;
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
    if (!zCheckArchiveIndex(archive.Archive(), setup.data_path)) {
      archive.Disconnect();
      return false;
    }
    // This is read after the reset above, so when the archive was current it is the disk;
    // zGetCurrentFS never answers null.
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
