#pragma once
// Where the game's data lives: the archive "brisquel.zac", its index
// "brisquel.idx" and the launcher's pictures, all in one directory.
//
// The directory is looked for next to the installed executable first
// (<bindir>/../share/brisquel/data), then in the working directory ("data",
// a build tree or the repository root); --data names it outright. The game
// start (StartGame) and the launcher's pictures use the directory chosen
// here; until one is chosen it is "data" (the working directory).

#include <string>

// The directory the running executable was started from (/proc/self/exe);
// empty when it cannot be read.
std::string ExecutableDirectory();

// The first of <executable_dir>/../share/brisquel/data and "data" that holds
// "brisquel.zac"; "data" when neither does.
std::string FindGameDataDirectory(const std::string& executable_dir);

// The directory in use ("data" until set; a trailing '/' is dropped).
const std::string& GameDataDirectory();
void SetGameDataDirectory(const std::string& directory);

// A data file name as the design writes it ("data/brisquel.zac") placed in
// the directory in use; other names come back unchanged.
std::string GameDataPath(const char* name);
