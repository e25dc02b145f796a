/*
 * Runs shell command lines and opens addresses by starting child processes with posix_spawn. Spawn
 * sets up the child's standard streams; zRunCommandLine pipes the child's output into the log and
 * only then waits for its status through WaitFor, while zDefaultShellOpener starts xdg-open and
 * reaps it on a detached thread. zShellOpen routes each address through the opener held in two
 * process-wide globals that zSetShellOpener sets, and falls back to the default opener while that
 * global is null.
 */
#include "framework/filesystem/zshell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "framework/data_structure/zlog.h"

extern char** environ;

namespace {

zShellOpener g_opener = nullptr;
void* g_opener_user = nullptr;

// Starts argv[0] (searched in PATH when search is set) with standard input
// from /dev/null; standard output and error go to out_fd when it is >= 0.
bool Spawn(const char* const* argv, bool search, int out_fd, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // Descriptor 0 in the child is opened on /dev/null, so a command that reads input gets
  // end-of-file at once.
  bool ok = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0;
  if (ok && out_fd >= 0) {
    // Both standard output and standard error are duplicated from the same descriptor, so their
    // text arrives interleaved in one stream.
    ok = posix_spawn_file_actions_adddup2(&actions, out_fd, 1) == 0 &&
         posix_spawn_file_actions_adddup2(&actions, out_fd, 2) == 0;
  }
  int rc = -1;
  if (ok) {
    char* const* args = const_cast<char* const*>(argv);
    rc = search ? posix_spawnp(pid, argv[0], &actions, nullptr, args, environ)
                : posix_spawn(pid, argv[0], &actions, nullptr, args, environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  // Logs only when the file actions were built; posix_spawn returns its error number instead of
  // setting errno, which is why rc goes to strerror.
  if (rc != 0 && ok) ZLOG_ERROR("zRunCommandLine") << "Could not start '" << argv[0] << "': " << std::strerror(rc) << ".\n";
  return ok && rc == 0;
}

int WaitFor(pid_t pid) {
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, 0);
    if (r == pid) break;
    // EINTR retries the wait; any other failure answers -1 without a status.
    if (r < 0 && errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    ZLOG_WARNING("zRunCommandLine") << "Command ended by signal " << int32_t(WTERMSIG(status)) << ".\n";
    // For example, a shell killed by signal 9 answers 128 + 9 = 137.
    return 128 + WTERMSIG(status);
  }
  return -1;
}

}  // namespace

int zRunCommandLine(const zString& line) {
  if (line.IsEmpty()) return -1;
  ZLOG_HEADING() << "Execute command '" << line << "'\n\n";
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of any child; the child still gets the write end through
  // the dup2 onto descriptors 1 and 2, since dup2 does not copy that flag.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ZLOG_ERROR("zRunCommandLine") << "Could not create a pipe.\n";
    return -1;
  }
  const char* argv[] = {"/bin/sh", "-c", line.CStr(), nullptr};
  pid_t pid = 0;
  bool started = Spawn(argv, false, fds[1], &pid);
  // The parent must drop its copy of the write end, or read would never see end-of-file after the
  // child exits and the loop would not end.
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    return -1;
  }
  char chunk[256];
  bool open_line = false;
  for (;;) {
    // At most 255 bytes are read, so chunk[n] stays inside the 256-byte array for the terminating
    // NUL.
    ssize_t n = read(fds[0], chunk, 255);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    chunk[n] = 0;
    // NUL bytes in the output would cut the text; show them as '.'.
    for (ssize_t i = 0; i < n; ++i)
      if (chunk[i] == 0) chunk[i] = '.';
    zLog << static_cast<const char*>(chunk);
    // Remembers whether the last chunk stopped mid-line, so one newline can be added after the
    // loop.
    open_line = chunk[n - 1] != '\n';
  }
  if (open_line) zLog << "\n";
  close(fds[0]);
  // The pipe is drained before waiting, so a child with a lot of output cannot stall on a full
  // pipe while the parent waits.
  return WaitFor(pid);
}

void zSetShellOpener(zShellOpener opener, void* user) {
  g_opener = opener;
  g_opener_user = user;
}

bool zShellOpen(const char* address) {
  if (!address || !*address) return false;
  // An address beginning with '-' would be taken as an option by the opener program.
  if (address[0] == '-') {
    ZLOG_ERROR("zShellOpen") << "Refusing address '" << address << "'.\n";
    return false;
  }
  return g_opener ? g_opener(address, g_opener_user) : zDefaultShellOpener(address, nullptr);
}

bool zDefaultShellOpener(const char* address, void* user) {
  const char* argv[] = {"xdg-open", address, nullptr};
  pid_t pid = 0;
  if (!Spawn(argv, true, -1, &pid)) return false;
  // Reap the opener without holding up the caller.
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}
