/*
 * Records a scene into a zSceneRecord or replays one from a file, driven by the run loop in three
 * steps: a Begin call picks the mode and scene, Frame runs between frames, and Finish saves the
 * record or ends the replay. mode_, started_ and done_ carry the state between these calls. The
 * replay's first Frame binds the record to the scene and notes the engine clock from which replay
 * time is measured.
 */
#include "applications/redoziz/viewer_replay.h"

#include <cstdio>
#include <vector>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zatomicfile.h"
#include "manager/zmitem.h"
#include "manager/zscene.h"
#include "manager/zscenerecord.h"
#include "manager/zscenerecordfile.h"
#include "ui/zscene2d.h"

namespace {

// The user's file, read whole with a bound (replay files are untrusted).
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  // Files above 1 << 30 bytes (1,073,741,824) are refused before any buffer is sized.
  constexpr long kMaxReplayFile = 1L << 30;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  // ftell's -1 on failure fails the size check below.
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && size <= kMaxReplayFile && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    // An empty file gives an empty buffer without any read.
    ok = size == 0 || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  }
  std::fclose(f);
  return ok;
}

}  // namespace

zViewerReplay::zViewerReplay() : record_(new zSceneRecord) {}
zViewerReplay::~zViewerReplay() = default;

void zViewerReplay::BeginRecording(zScene* scene, const std::string& file) {
  mode_ = kRecording;
  scene_ = scene;
  file_ = file;
}

bool zViewerReplay::BeginReplay(zScene* scene, const std::string& file) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(file, bytes)) {
    ZLOG_ERROR("zViewerReplay::BeginReplay") << "cannot read replay file '" << file.c_str() << "'.\n";
    return false;
  }
  // Mode, scene and file are set only after the bytes parse, so a bad file leaves the replay off.
  if (!zSceneRecordFromBytes(bytes.data(), bytes.size(), *record_, &material_names_)) return false;
  mode_ = kReplaying;
  scene_ = scene;
  file_ = file;
  return true;
}

void zViewerReplay::Frame() {
  if (!scene_ || done_) return;
  if (mode_ == kRecording) {
    // At the sample limit the warning is logged once: done_ stops every later call, and Finish
    // then adds no last snapshot.
    if (record_->Samples().size() >= kReplayMaxSamples) {
      ZLOG_WARNING("zViewerReplay::Frame") << "the recording is full; later frames are not recorded.\n";
      done_ = true;
      return;
    }
    record_->Snapshot(*scene_);
    return;
  }
  if (mode_ != kReplaying) return;
  if (!started_) {
    // The scripts have built their interface and scene by now: its windows
    // take the recorded ones' places by id.
    if (scene_->UI()) record_->BindWindows(*scene_->UI());
    // Its materials by name, among the scene's objects' geometries.
    record_->BindMaterials(*scene_, material_names_);
    record_->StartReplay(*scene_);
    // Replay time is measured from this point, after the scripts built the scene in the first
    // frame.
    start_clock_ = Korvane::State().total_clock;
    started_ = true;
  }
  const auto& samples = record_->Samples();
  // A record with no samples ends the run at once.
  if (samples.empty()) {
    done_ = true;
    scene_->RequestEnd();
    return;
  }
  // The clock difference is scaled by 0.0001 onto the first sample's time: a difference of 25000
  // with a first sample at 1.0 gives t = 3.5.
  const float t = samples.front()->time +
                  static_cast<float>(static_cast<double>(Korvane::State().total_clock - start_clock_) * 0.0001);
  record_->Replay(*scene_, t);
  if (t >= samples.back()->time) {
    done_ = true;
    scene_->RequestEnd();
  }
}

bool zViewerReplay::Finish() {
  if (!scene_) return true;
  if (mode_ == kRecording) {
    if (!done_) record_->Snapshot(*scene_);
    record_->Finalize(*scene_);
    std::vector<uint8_t> bytes;
    if (!zSceneRecordToBytes(*record_, bytes) ||
        !zWriteFileAtomic(file_, bytes.data(), bytes.size(), 0644, "zViewerReplay::Finish"))
      return false;
    zLog << "Recorded " << static_cast<int32_t>(record_->Samples().size()) << " sample(s) over "
         << record_->Duration() << " s to '" << file_.c_str() << "'.\n";
    LogPositions("Recorded");
    return true;
  }
  if (mode_ == kReplaying) {
    // A replay that never reached its first frame is started here, so EndReplay always follows a
    // StartReplay.
    if (!started_) record_->StartReplay(*scene_);
    record_->EndReplay(*scene_);
    zLog << "Replayed " << static_cast<int32_t>(record_->Samples().size()) << " sample(s) over "
         << record_->Duration() << " s from '" << file_.c_str() << "'.\n";
    LogPositions("Replayed");
  }
  return true;
}

void zViewerReplay::LogPositions(const char* what) const {
  for (zMItem* item : scene_->Items()) {
    // Only items that are not excluded from the record and whose type lies from kItemTypeCamera to
    // kItemTypeLight are logged.
    if (!item || item->exclude_from_record || item->Type() < kItemTypeCamera || item->Type() > kItemTypeLight) continue;
    const zVector p = item->Core()->WorldPosition();
    zLog << what << " item '" << item->Name().CStr() << "' at "
         << zString::Format("(%.4f, %.4f, %.4f)", p.x, p.y, p.z).CStr() << ".\n";
  }
}
