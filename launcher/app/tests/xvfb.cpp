/*
 * Starts a virtual X server and the wx toolkit on it, at most once per process. StartDisplay runs
 * Start on its first call only and keeps the outcome in g_why, where an empty text means success.
 * Start spawns Xvfb, which writes its display number into a pipe. Start then points the
 * environment at that display, registers StopServer to run at exit, and starts wx with a
 * LauncherApp instance.
 */
#include "launcher/app/tests/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <wx/app.h>
#include <wx/init.h>

#include "launcher/app/launcherapp.h"

extern char** environ;

namespace launchertest {
namespace {

// Pid of the spawned server; StopServer acts only while it is positive and resets it to 0.
pid_t g_server = 0;
bool g_started = false;
std::string g_why;

void StopServer() {
  if (g_server > 0) {
    kill(g_server, SIGTERM);
    int status = 0;
    waitpid(g_server, &status, 0);
    g_server = 0;
  }
}

bool Start(std::string& why) {
  int fds[2];
  if (pipe(fds) != 0) {
    why = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  // Only the read end is close-on-exec, so the child inherits the write end whose number goes in
  // -displayfd.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  const std::string fd_text = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-terminate",
                        nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&g_server, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Closing the parent's copy of the write end lets read return 0 if Xvfb exits without reporting,
  // which ends the loop.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    why = std::string("cannot start Xvfb: ") + std::strerror(rc);
    return false;
  }
  std::string number;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    // The 15 s limit applies to each byte; a timeout or poll error stops reading.
    if (poll(&p, 1, 15000) <= 0) break;
    char c = 0;
    // A newline ends the number, so "99\n" gives "99" and DISPLAY becomes ":99".
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    why = "Xvfb did not report a display number within 15 s";
    StopServer();
    return false;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("GDK_BACKEND", "x11", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  std::atexit(StopServer);

  // Static so the argument count and names stay valid after Start returns.
  static int argc = 1;
  static char name[] = "launcher_ui_tests";
  static char* args[] = {name, nullptr};
  wxApp::SetInstance(new LauncherApp);
  if (!wxEntryStart(argc, args)) {
    why = "the toolkit could not start on display :" + number;
    return false;
  }
  return true;
}

}  // namespace

bool StartDisplay(std::string& why) {
  if (!g_started) {
    g_started = true;
    // A failure must leave g_why non-empty, since an empty g_why is what marks success.
    if (!Start(g_why) && g_why.empty()) g_why = "unknown failure";
  }
  why = g_why;
  return g_why.empty();
}

}  // namespace launchertest
