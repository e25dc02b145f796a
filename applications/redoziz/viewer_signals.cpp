/*
 * Catches SIGINT and SIGTERM with a one-shot handler that forwards the signal to the viewer held
 * in an atomic pointer, and puts the earlier actions back on release.
 */
#include "applications/redoziz/viewer_signals.h"

#include <signal.h>

#include <atomic>

#include "applications/redoziz/redoziz.h"
#include "framework/data_structure/zlog.h"

namespace {

std::atomic<KorvaneViewer*> g_viewer{nullptr};
struct sigaction g_previous_int;
struct sigaction g_previous_term;
bool g_caught = false;

void OnSignal(int signal_number) {
  // The disposition was reset by SA_RESETHAND: a second signal is not caught.
  struct sigaction plain{};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  // SA_RESETHAND restored only the signal that arrived; the other one is reset here, so any second
  // signal gets the default action.
  sigaction(signal_number == SIGINT ? SIGTERM : SIGINT, &plain, nullptr);
  if (KorvaneViewer* viewer = g_viewer.load()) viewer->RequestInterrupt(signal_number);
}

}  // namespace

bool zViewerCatchSignals(KorvaneViewer& viewer) {
  viewer.ClearInterrupt();
  g_viewer.store(&viewer);
  struct sigaction action{};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART resumes system calls the signal interrupted.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  if (sigaction(SIGINT, &action, &g_previous_int) != 0 || sigaction(SIGTERM, &action, &g_previous_term) != 0) {
    ZLOG_ERROR("zViewerCatchSignals") << "The interrupt signals could not be caught.\n";
    return false;
  }
  g_caught = true;
  return true;
}

void zViewerReleaseSignals() {
  // g_caught is set only when both handlers were installed, and only then are the saved actions
  // put back.
  if (g_caught) {
    sigaction(SIGINT, &g_previous_int, nullptr);
    sigaction(SIGTERM, &g_previous_term, nullptr);
    g_caught = false;
  }
  g_viewer.store(nullptr);
}
