#pragma once
// The start-up and frame loop around KorvaneViewer, as the launcher (and the
// developer viewer) drive it: PrepareRun, StartGame, the run loop, Shutdown.
//
// StartGame result codes: 0 started, 1 settings file unreadable, 2 video
// failure (also an unknown or "list" renderer id), 3 audio failure (also an
// unknown or "list" mixer id), 4 data failure (data files missing, archive,
// project or start scene).

#include <cstdint>

#include "applications/redoziz/redoziz.h"

enum : int32_t {
  kStartOk = 0,
  kStartSettingsFailed = 1,
  kStartVideoFailed = 2,
  kStartAudioFailed = 3,
  kStartDataFailed = 4,
};

// Clears the missing-resource flag and installs the engine's missing-file
// hooks (geometry, texture, sound: each sets the flag). Always true.
bool PrepareRun(KorvaneViewer& viewer);

// The files the launcher's data check requires, in order.
inline constexpr const char* kRequiredDataFiles[] = {"data/brisquel.zac", "data/brisquel.idx"};
// Opens each required file for reading and closes it again; false at the
// first that cannot be opened.
bool CheckDataFiles();

// Control word: clear 0x1EA; system word: clear 0x109, set 0x290; then the
// settings' "DetailLevel": "LOW" clears system bit 0x02, "MEDIUM"/"HIGH" set it.
void ApplyDetailLevel(KorvaneViewer& viewer);

// The launcher's start: sets the launcher's start fields (start file
// "dev/Home.zms", data "data/brisquel.zac" as an archive, single scene), checks
// the data files, reads the settings file (the player's "brisquel.conf"),
// then StartRun's steps.
int32_t StartGame(KorvaneViewer& viewer, const char* settings_file = "brisquel.conf");

// The start steps after the launcher's own: renderer, mixer, detail level,
// data, video mode, audio device, input, start scene. settings_file, when not
// null, is read first (failure: code 1).
int32_t StartRun(KorvaneViewer& viewer, const char* settings_file);

// Calls from the run loop into its host (the launcher: joypads, achievements,
// platform callbacks). Any may be null.
struct zRunLoopHooks {
  void (*each_frame)(void* user) = nullptr;
  void* user = nullptr;
};

// The run loop after a start with code 0: opens and polls the joypads, resets
// and sets up the start scene, then calls RunFrame until it answers false (or
// max_frames frames ran, when above 0), polling the joypads and calling the
// host hook between frames. Before each frame the players' actions are read
// (script function PlayerActionDown): from the zPlayerInput the host set
// (zSetScriptPlayerInput: an input script), else from each player's binding
// in the viewer's settings. With the viewer's pace_frames each frame lasts
// at least one period of the display's refresh rate (60 Hz when unknown).
// Does not shut down. Returns the frames run.
int64_t RunLoop(KorvaneViewer& viewer, int64_t max_frames = 0, const zRunLoopHooks* hooks = nullptr);
