#pragma once
// zSceneRecord: timed snapshots of a scene, played back with interpolation.
//
// A record is an ordered list of samples, oldest first. A sample holds its
// time (engine clock seconds, -1 until set) and a byte buffer of entries
// written back to back; the buffer grows in steps of 4096 bytes. Entry:
//   int32 type, uint32 data size, data
// Only one entry of a sample is open at a time: Reserve writes type and
// size and answers the data to fill; Commit advances the buffer's end.
//
// Entry layouts (little-endian, fixed sizes on every platform):
//   1 item, 200 bytes      int32 UID @0, float[16] previous world @4,
//                          float[16] world @68, float[16] inverse world @132,
//                          uint32 active flag @196
//   2 material, 40 bytes   int32 index in the record's material table @0,
//                          int32 0 @4, float[4] diffuse @8, float[4] self-illumination @24
//   500 window, 48 bytes   int32 index in the record's window table @0,
//                          float[9] 3x3 transform (rows) @4, float alpha @40,
//                          uint32 visible (shown, parents shown) @44
// Items are referred to by UID, never by pointer: replaying a record whose
// item was deleted skips that item (logged once per record and UID).
// Materials and windows are referred to by index in the record's tables;
// the window table keeps each window's life record, so a window deleted
// before the replay is skipped (logged once), never dereferenced. The record
// listens to its materials' engines: a material freed (its geometry deleted
// or read again) leaves a null entry, skipped (logged once) by the replay.
// Materials without an engine cannot tell when they go and are not recorded.
//
// Recorded items are the objects, cameras and lights (kinds 1 to 3) not
// excluded from recording. While a scene replays a record its recorded
// items are frozen (their matrices come from the replay).
//
// Windows of the scene's 2D interface (SceneGetUI) not excluded from
// recording are recorded too. A window's 3x3 transform is built from its
// position, scale and angle (translation in the third column) and replay
// takes them back from the blended transform.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/metafile/zmetavalues.h"

class zScene;
class zScene2D;
class zSprite2D;
class zMaterial;
class Korvane;
class zString;
struct zHandleLife;

enum : int32_t { kRecordEntryItem = 1, kRecordEntryMaterial = 2, kRecordEntryWindow = 500 };
inline constexpr uint32_t kRecordItemEntrySize = 200;
inline constexpr uint32_t kRecordMaterialEntrySize = 40;
inline constexpr uint32_t kRecordWindowEntrySize = 48;
inline constexpr uint32_t kRecordEntryHeaderSize = 8;
inline constexpr uint32_t kRecordBufferStep = 4096;
// Offsets inside an item entry's data.
inline constexpr uint32_t kRecordItemUID = 0;
inline constexpr uint32_t kRecordItemPrevious = 4;
inline constexpr uint32_t kRecordItemWorld = 68;
inline constexpr uint32_t kRecordItemInverse = 132;
inline constexpr uint32_t kRecordItemActive = 196;
// Offsets inside a window entry's data.
inline constexpr uint32_t kRecordWindowIndex = 0;
inline constexpr uint32_t kRecordWindowTransform = 4;
inline constexpr uint32_t kRecordWindowAlpha = 40;
inline constexpr uint32_t kRecordWindowVisible = 44;
// Items further apart than this between two samples jump instead of sliding.
inline constexpr float kRecordPositionSwitch = 200.0f;

class zSceneRecordSample {
 public:
  zSceneRecordSample() = default;
  ~zSceneRecordSample();
  zSceneRecordSample(const zSceneRecordSample&) = delete;
  zSceneRecordSample& operator=(const zSceneRecordSample&) = delete;

  float time = -1.0f;
  // Data of a new entry of that type and size, or null when an entry is
  // open already or the buffer cannot grow (the entry is dropped).
  uint8_t* Reserve(int32_t type, uint32_t size);
  // Completes the open entry.
  bool Commit();
  // Reserve, copy, commit.
  bool Append(int32_t type, const void* data, uint32_t size);
  // Appends whole entries as bytes (a record read from a file; the reader
  // has checked them). False when an entry is open or the buffer cannot grow.
  bool AppendRaw(const uint8_t* bytes, uint32_t size);

  const uint8_t* Data() const { return data_; }
  uint32_t Size() const { return size_; }
  uint32_t Capacity() const { return capacity_; }

  // Walks the entries: calls f(type, data, size) for each complete one.
  template <class F>
  void ForEach(F&& f) const {
    uint32_t at = 0;
    while (size_ - at >= kRecordEntryHeaderSize) {
      int32_t type;
      uint32_t size;
      ReadHeader(at, type, size);
      if (size > size_ - at - kRecordEntryHeaderSize) return;
      f(type, data_ + at + kRecordEntryHeaderSize, size);
      at += kRecordEntryHeaderSize + size;
    }
  }

 private:
  void ReadHeader(uint32_t at, int32_t& type, uint32_t& size) const;
  bool Grow(uint64_t need);
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  int64_t open_ = -1;  // offset of the open entry, -1 when none
};

// One item entry, decoded.
struct zRecordItemEntry {
  int32_t uid = -1;
  zMatrix4 previous;
  zMatrix4 world;
  zMatrix4 inverse;
  bool active = false;
};
bool zRecordDecodeItem(const uint8_t* data, uint32_t size, zRecordItemEntry& out);
void zRecordEncodeItem(const zRecordItemEntry& entry, uint8_t* data);

// One window entry, decoded.
struct zRecordWindowEntry {
  int32_t index = -1;
  float transform[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float alpha = 1.0f;
  bool visible = false;
};
bool zRecordDecodeWindow(const uint8_t* data, uint32_t size, zRecordWindowEntry& out);
void zRecordEncodeWindow(const zRecordWindowEntry& entry, uint8_t* data);
// A sprite's placement as a 3x3 transform, and back.
void zRecordWindowTransform(const zSprite2D& sprite, float out[9]);
void zRecordApplyWindowTransform(const float m[9], zSprite2D& sprite);

// The engine clock in seconds (ticks x 0.0001): the time of new samples.
float zSceneRecordClock();

class zSceneRecord {
 public:
  zSceneRecord() = default;
  // Ends a replay still under way in a living scene (its items thaw).
  ~zSceneRecord();
  zSceneRecord(const zSceneRecord&) = delete;
  zSceneRecord& operator=(const zSceneRecord&) = delete;

  const std::vector<zSceneRecordSample*>& Samples() const { return samples_; }
  // Removes every sample and the material table.
  void Clear();
  // A new sample at the end (null when it cannot be made); takes no time.
  zSceneRecordSample* AddSample(float time);
  // The material table (entries refer to its indices; a null entry is a
  // material freed since, or one not bound).
  const std::vector<zMaterial*>& Materials() const { return materials_; }
  int32_t MaterialIndex(zMaterial* material);  // added when new; -1 on failure
  // A material table of a record read from a file: null entries, to be
  // bound by the reader's caller (or left null: such entries are skipped).
  void SetMaterialCount(int32_t count);
  // Binds the null entry at index to material (which must have an engine).
  bool BindMaterial(int32_t index, zMaterial* material);
  // Binds each null entry to the first material of the scene's objects'
  // geometries named names[index] (empty names stay unbound); answers how
  // many were bound.
  int32_t BindMaterials(const zScene& scene, const std::vector<zString>& names);
  // The window table: each window's id, and the window while it lives.
  int32_t WindowCount() const { return static_cast<int32_t>(windows_.size()); }
  int32_t WindowId(int32_t index) const;
  zSprite2D* WindowAt(int32_t index) const;  // null when gone or unbound
  int32_t WindowIndex(zSprite2D* window);     // added when new; -1 on failure
  // A window table of a record read from a file: ids only, bound to the
  // first window of that id in a 2D scene by BindWindows.
  void SetWindowIds(const std::vector<int32_t>& ids);
  int32_t BindWindows(zScene2D& ui);  // answers how many were bound

  // SceneRecordSnapshot: a sample at the engine clock with an entry for
  // every recorded item of the scene.
  bool Snapshot(zScene& scene);
  // SceneRecordMaterialSnapshot: a material entry in the last sample.
  bool MaterialSnapshot(zMaterial* material);
  // SceneRecordDropOlderSamples: removes the samples with now - time >
  // seconds; answers how many.
  int32_t DropOlderSamples(float now, float seconds);
  // SceneRecordFinalize: items met after the first sample are copied,
  // inactive, into every earlier sample.
  bool Finalize(zScene& scene);
  // Last sample time - first sample time; 0 without samples.
  float Duration() const;
  // 24 + the sum over the samples of (buffer capacity + 40).
  int64_t MemoryFootprint() const;

  // Replays (the scene remembers at most one record).
  bool StartReplay(zScene& scene);
  void Replay(zScene& scene, float time);
  bool EndReplay(zScene& scene);

 private:
  void Thaw(zScene& scene);
  bool LogMissingOnce(int32_t uid);
  bool LogMissingWindowOnce(int32_t index);
  void LogMissingMaterialOnce(int32_t index);
  // Material deletions and the engine's end, heard from the engines.
  static void OnEngineEvent(int32_t event, void* record, void* user);
  bool Listen(Korvane* engine);
  void StopListening();
  void SnapshotWindows(zScene2D& ui, zSceneRecordSample& sample);
  void ReplayWindows(const zSceneRecordSample& A, const zSceneRecordSample& B, float f);
  void MarkWindows(zScene& scene, bool driven);
  struct Window {
    int32_t id = 0;
    zSprite2D* sprite = nullptr;
    zHandleLife* life = nullptr;  // the window's life record (a reference held)
  };
  void ForgetWindows();
  std::vector<zSceneRecordSample*> samples_;
  std::vector<zMaterial*> materials_;
  std::vector<uint8_t> materials_freed_;  // per entry: 1 freed, 2 freed and logged
  std::vector<Korvane*> engines_;         // the engines listened to
  std::vector<Window> windows_;
  std::vector<int32_t> missing_windows_logged_;
  std::vector<int32_t> missing_logged_;
  zScene* replay_scene_ = nullptr;       // the scene replaying this record
  zHandleLife* replay_life_ = nullptr;   // that scene's life record
};
