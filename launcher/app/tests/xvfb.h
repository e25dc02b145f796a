#pragma once
// Starts a private X server (Xvfb) for the launcher's window tests and the
// toolkit over it, once per process. The display number comes from Xvfb
// itself (-displayfd), so parallel tests never collide. The server ends with
// the test process (-terminate: when its last client goes), even when the
// process is killed.

#include <string>

namespace launchertest {

// True when the server runs and the toolkit is up; otherwise why not.
bool StartDisplay(std::string& why);

}  // namespace launchertest
