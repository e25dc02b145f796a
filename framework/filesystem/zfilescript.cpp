/*
 * Binds the script functions to the file system layer, the C runtime rename and the shell runner.
 */
#include "framework/filesystem/zfilescript.h"

#include <cstdio>

#include "framework/filesystem/zfilesystem.h"
#include "framework/filesystem/zshell.h"

// An empty file reports as absent, since zGetFileSize answers 0 for both.
bool zScriptFileExists(const zString& name) { return zGetFileSize(name) > 0; }

bool zScriptFileRename(const zString& old_name, const zString& new_name) {
  if (old_name.IsEmpty() || new_name.IsEmpty()) return false;
  return std::rename(old_name.CStr(), new_name.CStr()) == 0;
}

int zScriptShellExecute(const char* command, const char* arguments) {
  if (!command) return -1;
  zString line(command);
  if (arguments && *arguments) {
    line += " ";
    line += arguments;
  }
  return zRunCommandLine(line);
}

bool zScriptSystemCacheFile(const zString& name) { return zCacheFile(name); }
