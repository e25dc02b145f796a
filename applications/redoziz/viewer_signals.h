#pragma once
// SIGINT and SIGTERM during a run: both end the run in order instead of
// killing the process, so the scene, the project and the devices shut down
// and the statistics are flushed before the process ends with 128 + the
// signal number (130, 143).
//
// While caught, each signal calls KorvaneViewer::RequestInterrupt. The first
// one gives both signals back their default action, so a second Ctrl+C ends
// a process whose shutdown hangs.

class KorvaneViewer;

// Catches SIGINT and SIGTERM for the viewer (clearing an older request).
// False when a handler could not be installed (logged).
bool zViewerCatchSignals(KorvaneViewer& viewer);
// Gives both signals back the actions they had before zViewerCatchSignals.
void zViewerReleaseSignals();
// The conventional exit status of a process ended by a signal: 128 + n.
inline int zViewerSignalExitStatus(int signal_number) { return 128 + signal_number; }
