#pragma once
// Game data start-up: checking the data files and mounting the data, as the
// viewer does at every game start.
//
// The archive index rule, the same for the launcher and the developer viewer:
// the archive is always read by scanning its records; its index (the ".idx"
// beside it, see zArchiveIndexPath) is optional, but when it exists it must
// match the scan entry for entry (zArchiveIndex::Compare), else the mount
// fails and the start ends with the data failure (code 4), the log naming the
// index and the first differing entries. The launcher's data check also
// requires the index to exist, so a game started from the launcher always
// has its archive checked against it.

#include "framework/data_structure/zstring.h"
#include "framework/data_structure/ztlinkedlist.h"

class zArchive;
class zIOBaseFS;
class zIOArchiveFS;

// Opens each name for reading with the C runtime and closes it again, in list
// order; the first that does not open as a file fails the check (logged).
bool zCheckDataFiles(const ztLinkedList<zString>& required_files);
bool zCheckDataFiles(const char* const* required_files, int count);

struct zDataSetup {
  int data_mode = 0;            // 0: data_path is a directory; 1: an archive file
  zString data_path = "./";
  bool keep_previous_fs = false;  // mount the file system current before the archive
  const ztLinkedList<zString>* extra_search_directories = nullptr;
};

// The index file beside an archive: the data file's name with its extension
// (after the last '/') replaced by ".idx", or ".idx" appended.
zString zArchiveIndexPath(const zString& data_file);

// The rule above for one archive open for reading by scanning: true when no
// index exists beside data_file, or when it loads and matches; false (logged)
// otherwise.
bool zCheckArchiveIndex(const zArchive& scanned, const zString& data_file);

// Mounts the data:
//  mode 0: data_path becomes a search directory;
//  mode 1: archive connects to data_path for reading, without an index (the
//          data file is scanned), then the index rule above is applied;
//          false when either fails. The current file
//          system is remembered in *previous_out (when given), the archive
//          becomes current, and with keep_previous_fs the remembered one is
//          mounted as a fallback;
//  other modes mount nothing.
// Then every extra search directory is appended in order. Search directories
// and mounts are never added twice, so the same set-up can run at every start.
// When the archive is still current from an earlier start it is first
// replaced by the disk, so that the data file is found on the disk again.
bool zSetupDataFiles(const zDataSetup& setup, zIOArchiveFS& archive, zIOBaseFS** previous_out = nullptr);

// Undoes the archive part: previous becomes current again (null: the disk),
// is unmounted when it had been mounted as a fallback, and the archive is
// disconnected.
void zRestoreDataFiles(zIOArchiveFS& archive, zIOBaseFS* previous);
