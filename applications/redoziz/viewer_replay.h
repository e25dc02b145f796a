#pragma once
// Recording and replaying the viewer's scene (redoziz --record / --replay).
//
// Recording takes a snapshot of the scene after every frame and one more
// when the run ends, finalizes the record and saves it as a replay file.
// Replaying reads a replay file, starts the replay once the first frame has
// run and shows, after each frame, the recorded state at the replay's own
// clock (engine time since the replay began, from the first sample's time);
// past the last sample the replay ends and asks the scene to end the run.
// The file's materials are bound by name to the scene's (its objects'
// geometries) when the replay starts, so their colours replay too.
// Both log each recorded item's final world position ("Recorded item" /
// "Replayed item"), so that runs can be compared.

#include <memory>
#include <string>
#include <vector>

#include "framework/data_structure/zstring.h"

class zScene;
class zSceneRecord;

class zViewerReplay {
 public:
  zViewerReplay();
  ~zViewerReplay();
  zViewerReplay(const zViewerReplay&) = delete;
  zViewerReplay& operator=(const zViewerReplay&) = delete;

  // One of the two, before the run loop. BeginReplay reads and checks the
  // file (false, logged, when it cannot).
  void BeginRecording(zScene* scene, const std::string& file);
  bool BeginReplay(zScene* scene, const std::string& file);
  bool Active() const { return mode_ != kOff; }

  // Between frames (the run loop's hook).
  void Frame();
  // After the run loop, before the viewer shuts down: the last snapshot and
  // the save, or the end of the replay. False when the file cannot be saved.
  bool Finish();

 private:
  enum Mode { kOff, kRecording, kReplaying };
  void LogPositions(const char* what) const;
  Mode mode_ = kOff;
  zScene* scene_ = nullptr;
  std::string file_;
  std::unique_ptr<zSceneRecord> record_;
  std::vector<zString> material_names_;  // the replay file's
  bool started_ = false;
  bool done_ = false;
  int64_t start_clock_ = 0;
};
