#pragma once
// Native side of the file script functions; the script host registers them.

#include "framework/data_structure/zstring.h"

// "FileExists"(name): true when the layer reports a non-zero size.
bool zScriptFileExists(const zString& name);
// "FileRename"(old, new): C runtime rename of two disk paths.
bool zScriptFileRename(const zString& old_name, const zString& new_name);
// "ShellExecute"(command, arguments): runs "command arguments" (or the
// command alone when arguments is null or empty) through the shell, see
// zRunCommandLine in zshell.h for the trust boundary. -1 for a null command.
int zScriptShellExecute(const char* command, const char* arguments);
// "SystemCacheFile"(name): caches the file in the global memory cache.
bool zScriptSystemCacheFile(const zString& name);
