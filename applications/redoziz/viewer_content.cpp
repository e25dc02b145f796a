/*
 * Supplies the base content's real bodies: directories are appended to the search list, archive
 * mounting logs an error and fails, input and joypad calls forward to the global input layer, and
 * Escape is read from the global key-state provider.
 */
#include "applications/redoziz/viewer_content.h"

#include "framework/data_structure/zlog.h"
#include "framework/system/device/zinput.h"
#include "framework/system/device/zkeystate.h"

void zViewerContent::AddSearchDirectory(const zString& directory) { search_directories_.Add(directory); }

bool zViewerContent::MountArchive(const zString& path, bool keep_previous) {
  ZLOG_ERROR("zViewerContent::MountArchive") << "archive file systems are not available in this build ('" << path
                                             << "').\n";
  return false;
}

void zViewerContent::StartInput(void* window_handle) { ::StartInput(window_handle); }
void zViewerContent::OpenJoypads() { ::OpenJoypads(); }
void zViewerContent::PollJoypads() { ::PollJoypads(); }

bool zViewerContent::EscapeDown() const {
  zKeyStateProvider* keys = zInputKeyStateProvider();
  // With no key-state provider this reads as not held.
  return keys && keys->KeyDown(kSourceEscape);
}
