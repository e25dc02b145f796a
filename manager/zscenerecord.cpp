/*
 * Records a scene over time as a list of samples and plays it back by blending between them. Each
 * zSceneRecordSample is a growable byte buffer of entries, each a type and size header followed by
 * its payload. An item entry holds a UID, three matrices and an active flag; a window entry holds
 * a slot index, a 3×3 transform, alpha and visibility; a material entry holds a slot index and two
 * colours. zSceneRecord keeps the samples in the order they were added, along with window and
 * material tables that entries refer to by index. Window slots are watched through handle
 * lifetimes and materials through engine listener events, so freed objects read back as null. The
 * calls go Snapshot per frame (with MaterialSnapshot after it), then Finalize, then StartReplay,
 * Replay at chosen times, and EndReplay.
 */
#include "manager/zscenerecord.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "core/zmaterial.h"
#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"
#include "manager/zmitem.h"
#include "manager/zobject.h"
#include "manager/zscene.h"
#include "script/zscripthandle.h"
#include "ui/zscene2d.h"
#include "ui/zwindow.h"

namespace {

// Values are copied byte by byte, so entries need no alignment inside the buffer, and they are
// stored in host byte order.
void PutI32(uint8_t* at, int32_t v) { std::memcpy(at, &v, 4); }
void PutF32(uint8_t* at, float v) { std::memcpy(at, &v, 4); }
int32_t GetI32(const uint8_t* at) {
  int32_t v;
  std::memcpy(&v, at, 4);
  return v;
}
float GetF32(const uint8_t* at) {
  float v;
  std::memcpy(&v, at, 4);
  return v;
}
// A matrix takes 64 bytes: the 16 floats of m.s, in order.
void PutMatrix(uint8_t* at, const zMatrix4& m) {
  for (int i = 0; i < 16; ++i) PutF32(at + 4 * i, m.s[i]);
}
zMatrix4 GetMatrix(const uint8_t* at) {
  zMatrix4 m;
  for (int i = 0; i < 16; ++i) m.s[i] = GetF32(at + 4 * i);
  return m;
}

// Only items with a type value from kItemTypeCamera to kItemTypeLight inclusive are recorded, and
// only those not excluded.
bool Recorded(const zMItem* item) {
  return item && !item->exclude_from_record && item->Type() >= kItemTypeCamera && item->Type() <= kItemTypeLight;
}

// The scene's live items by UID.
std::unordered_map<int32_t, zMItem*> ItemsByUID(const zScene& scene) {
  // emplace does not overwrite, so for a duplicated UID the first item in the scene's list is
  // kept.
  std::unordered_map<int32_t, zMItem*> map;
  for (zMItem* item : scene.Items())
    if (item) map.emplace(item->UID(), item);
  return map;
}

// Item entries of a sample by UID (the last entry wins).
std::unordered_map<int32_t, zRecordItemEntry> ItemEntries(const zSceneRecordSample& sample) {
  // Entries that fail to decode are skipped, so a short payload simply leaves no entry in the map.
  std::unordered_map<int32_t, zRecordItemEntry> map;
  sample.ForEach([&](int32_t type, const uint8_t* data, uint32_t size) {
    zRecordItemEntry e;
    if (type == kRecordEntryItem && zRecordDecodeItem(data, size, e)) map[e.uid] = e;
  });
  return map;
}

}  // namespace

// The sum is done in double and narrowed to float only at the end. For example, a total_clock of
// 123456 gives 12.3456.
float zSceneRecordClock() { return static_cast<float>(static_cast<double>(Korvane::State().total_clock) * 0.0001); }

// --- samples -----------------------------------------------------------------------------------

zSceneRecordSample::~zSceneRecordSample() { std::free(data_); }

// at is the offset of an entry's header. The size is stored signed and read back as unsigned.
void zSceneRecordSample::ReadHeader(uint32_t at, int32_t& type, uint32_t& size) const {
  type = GetI32(data_ + at);
  size = static_cast<uint32_t>(GetI32(data_ + at + 4));
}

// The buffer grows in whole steps: a need of one step plus one byte becomes two steps. Needs above
// UINT32_MAX minus one step are refused, so the rounded size still fits capacity_. If realloc
// fails, the old buffer is left as it was.
bool zSceneRecordSample::Grow(uint64_t need) {
  if (need > UINT32_MAX - kRecordBufferStep) return false;
  if (need <= capacity_) return true;
  const uint64_t grown = (need + kRecordBufferStep - 1) / kRecordBufferStep * kRecordBufferStep;
  auto* data = static_cast<uint8_t*>(std::realloc(data_, grown));
  if (!data) {
    ZLOG_WARNING("zSceneRecordSample::Reserve") << "failed to grow the sample buffer, entry dropped.\n";
    return false;
  }
  data_ = data;
  capacity_ = static_cast<uint32_t>(grown);
  return true;
}

// Raw bytes are refused while an entry is open, because size_ has not yet moved past the reserved
// payload, and the bytes would land inside it.
bool zSceneRecordSample::AppendRaw(const uint8_t* bytes, uint32_t size) {
  if (open_ >= 0 || !Grow(static_cast<uint64_t>(size_) + size)) return false;
  if (size) std::memcpy(data_ + size_, bytes, size);
  size_ += size;
  return true;
}

// Writes the header and a zeroed payload but leaves size_ where it was. The entry counts only
// after Commit. Growth is refused while an entry is open, so realloc cannot move the returned
// pointer before then.
uint8_t* zSceneRecordSample::Reserve(int32_t type, uint32_t size) {
  if (open_ >= 0) {
    ZLOG_WARNING("zSceneRecordSample::Reserve") << "an entry is already open.\n";
    return nullptr;
  }
  if (!Grow(static_cast<uint64_t>(size_) + kRecordEntryHeaderSize + size)) return nullptr;
  PutI32(data_ + size_, type);
  PutI32(data_ + size_ + 4, static_cast<int32_t>(size));
  std::memset(data_ + size_ + kRecordEntryHeaderSize, 0, size);
  open_ = size_;
  return data_ + size_ + kRecordEntryHeaderSize;
}

// The payload size is read back from the open entry's header, so size_ moves past the header and
// the whole payload whatever the caller wrote. Returns false when nothing is open.
bool zSceneRecordSample::Commit() {
  if (open_ < 0) return false;
  const uint32_t size = static_cast<uint32_t>(GetI32(data_ + open_ + 4));
  size_ = static_cast<uint32_t>(open_) + kRecordEntryHeaderSize + size;
  open_ = -1;
  return true;
}

bool zSceneRecordSample::Append(int32_t type, const void* data, uint32_t size) {
  uint8_t* to = Reserve(type, size);
  if (!to) return false;
  if (size) std::memcpy(to, data, size);
  return Commit();
}

// A payload shorter than the fixed layout is rejected, and any extra bytes are ignored. Any
// nonzero active word reads as true.
bool zRecordDecodeItem(const uint8_t* data, uint32_t size, zRecordItemEntry& out) {
  if (size < kRecordItemEntrySize) return false;
  out.uid = GetI32(data + kRecordItemUID);
  out.previous = GetMatrix(data + kRecordItemPrevious);
  out.world = GetMatrix(data + kRecordItemWorld);
  out.inverse = GetMatrix(data + kRecordItemInverse);
  out.active = GetI32(data + kRecordItemActive) != 0;
  return true;
}

void zRecordEncodeItem(const zRecordItemEntry& e, uint8_t* data) {
  PutI32(data + kRecordItemUID, e.uid);
  PutMatrix(data + kRecordItemPrevious, e.previous);
  PutMatrix(data + kRecordItemWorld, e.world);
  PutMatrix(data + kRecordItemInverse, e.inverse);
  PutI32(data + kRecordItemActive, e.active ? 1 : 0);
}

// Same layout rules as for items: a short payload is rejected, and the nine transform floats are
// stored contiguously.
bool zRecordDecodeWindow(const uint8_t* data, uint32_t size, zRecordWindowEntry& out) {
  if (size < kRecordWindowEntrySize) return false;
  out.index = GetI32(data + kRecordWindowIndex);
  for (int i = 0; i < 9; ++i) out.transform[i] = GetF32(data + kRecordWindowTransform + 4 * i);
  out.alpha = GetF32(data + kRecordWindowAlpha);
  out.visible = GetI32(data + kRecordWindowVisible) != 0;
  return true;
}

void zRecordEncodeWindow(const zRecordWindowEntry& e, uint8_t* data) {
  PutI32(data + kRecordWindowIndex, e.index);
  for (int i = 0; i < 9; ++i) PutF32(data + kRecordWindowTransform + 4 * i, e.transform[i]);
  PutF32(data + kRecordWindowAlpha, e.alpha);
  PutI32(data + kRecordWindowVisible, e.visible ? 1 : 0);
}

// Translation x rotation x scale, as the sprite places its quad.
void zRecordWindowTransform(const zSprite2D& w, float m[9]) {
  // The transform is row-major with the translation in m[2] and m[5]. For example, angle 0, scale
  // (2, 3) and position (10, 5) give rows [2 0 10], [0 3 5], [0 0 1].
  const float c = std::cos(w.angle), s = std::sin(w.angle);
  m[0] = c * w.scale_x, m[1] = -s * w.scale_y, m[2] = w.x;
  m[3] = s * w.scale_x, m[4] = c * w.scale_y, m[5] = w.y;
  m[6] = 0.0f, m[7] = 0.0f, m[8] = 1.0f;
}

// A single non-finite element leaves the sprite unchanged. The angle comes from the first column,
// or from the second when the x scale is zero. c*m[4] - s*m[1] gives back the signed y scale.
// Tracing the earlier example: hypot(2, 0) = 2, atan2(0, 2) = 0, and 1*3 - 0 = 3.
void zRecordApplyWindowTransform(const float m[9], zSprite2D& w) {
  for (int i = 0; i < 9; ++i)
    if (!std::isfinite(m[i])) return;
  w.x = m[2];
  w.y = m[5];
  const float sx = std::hypot(m[0], m[3]);
  w.angle = sx > 0.0f ? std::atan2(m[3], m[0]) : std::atan2(-m[1], m[4]);
  const float c = std::cos(w.angle), s = std::sin(w.angle);
  w.scale_x = sx;
  w.scale_y = c * m[4] - s * m[1];
}

// --- record ------------------------------------------------------------------------------------

zSceneRecord::~zSceneRecord() {
  // The replay is undone only while the scene is still alive, as shown by its life handle, and
  // still bound to this record.
  if (replay_scene_ && replay_life_ && replay_life_->alive && replay_scene_->replay_record == this) {
    Thaw(*replay_scene_);
    MarkWindows(*replay_scene_, false);
    replay_scene_->replay_record = nullptr;
  }
  // Releases the reference that StartReplay took on the scene's life handle.
  if (replay_life_) zHandleLifeRelease(replay_life_);
  for (zSceneRecordSample* s : samples_) delete s;
  ForgetWindows();
  // Removing the listeners keeps the engines from calling back into this record once it is gone.
  StopListening();
}

// Drops the samples, both tables and the engine listeners, but leaves any replay binding and the
// missing-item log in place.
void zSceneRecord::Clear() {
  for (zSceneRecordSample* s : samples_) delete s;
  samples_.clear();
  materials_.clear();
  materials_freed_.clear();
  StopListening();
  ForgetWindows();
}

// Each engine is registered once. A null engine counts as a refusal, which BindMaterial and
// MaterialIndex treat as a material that cannot be recorded.
bool zSceneRecord::Listen(Korvane* engine) {
  if (!engine) return false;
  if (std::find(engines_.begin(), engines_.end(), engine) == engines_.end()) {
    engine->AddListener(&zSceneRecord::OnEngineEvent, this);
    engines_.push_back(engine);
  }
  return true;
}

void zSceneRecord::StopListening() {
  for (Korvane* engine : engines_) engine->RemoveListener(&zSceneRecord::OnEngineEvent, this);
  engines_.clear();
}

// user is this record and record is the deleted object. Slots are set to null rather than removed,
// so the indices stored in earlier entries still point at the right slots. A freed flag of 1 means
// freed but not yet logged.
void zSceneRecord::OnEngineEvent(int32_t event, void* record, void* user) {
  auto* self = static_cast<zSceneRecord*>(user);
  if (event == kEngineEventMaterialDeleted) {
    for (size_t i = 0; i < self->materials_.size(); ++i)
      if (self->materials_[i] == record) {
        self->materials_[i] = nullptr;
        self->materials_freed_[i] = 1;
      }
  } else if (event == kEngineEventEngineDeleted) {
    // The engine's materials cannot be heard any more: they are dropped too.
    for (size_t i = 0; i < self->materials_.size(); ++i)
      if (self->materials_[i] && self->materials_[i]->Engine() == record) {
        self->materials_[i] = nullptr;
        self->materials_freed_[i] = 1;
      }
    // The deleted engine is forgotten, so StopListening never calls RemoveListener on it.
    self->engines_.erase(std::remove(self->engines_.begin(), self->engines_.end(), record), self->engines_.end());
  }
}

// All slots start empty, so no engine needs to be heard until BindMaterial listens again. A
// negative count gives an empty table.
void zSceneRecord::SetMaterialCount(int32_t count) {
  StopListening();
  materials_.assign(static_cast<size_t>(std::max(count, 0)), nullptr);
  materials_freed_.assign(materials_.size(), 0);
}

// Fails when the index is out of range, the slot is already bound, the material is null, or the
// material's engine cannot be listened to.
bool zSceneRecord::BindMaterial(int32_t index, zMaterial* material) {
  if (index < 0 || static_cast<size_t>(index) >= materials_.size() || materials_[index] || !material ||
      !Listen(material->Engine()))
    return false;
  materials_[index] = material;
  materials_freed_[index] = 0;
  return true;
}

// Each named slot takes the first material with that name, searching object items in scene order
// and then each geometry's materials. Slots already bound, empty names and names past the end of
// the table are skipped. Returns how many slots were bound.
int32_t zSceneRecord::BindMaterials(const zScene& scene, const std::vector<zString>& names) {
  int32_t bound = 0;
  for (size_t i = 0; i < names.size() && i < materials_.size(); ++i) {
    if (materials_[i] || names[i].IsEmpty()) continue;
    zMaterial* found = nullptr;
    for (zMItem* item : scene.Items()) {
      if (!item || item->Type() != kItemTypeObject) continue;
      const zGeometry* geometry = static_cast<zMObject*>(item)->Object()->geometry;
      if (!geometry) continue;
      for (zMaterial* m : geometry->materials)
        if (m && m->name == names[i]) {
          found = m;
          break;
        }
      if (found) break;
    }
    if (found && BindMaterial(static_cast<int32_t>(i), found)) ++bound;
  }
  return bound;
}

void zSceneRecord::ForgetWindows() {
  for (Window& w : windows_)
    if (w.life) zHandleLifeRelease(w.life);
  windows_.clear();
  missing_windows_logged_.clear();
}

// An index out of range gives -1.
int32_t zSceneRecord::WindowId(int32_t index) const {
  return index >= 0 && index < WindowCount() ? windows_[static_cast<size_t>(index)].id : -1;
}

// A slot that was never bound, or whose sprite has died, gives null. Replay relies on this to skip
// a window.
zSprite2D* zSceneRecord::WindowAt(int32_t index) const {
  if (index < 0 || index >= WindowCount()) return nullptr;
  const Window& w = windows_[static_cast<size_t>(index)];
  return w.life && w.life->alive ? w.sprite : nullptr;
}

// A live slot holding this sprite is reused. Otherwise a new slot is appended, even if a dead slot
// has the same id. A sprite without a life handle is not recorded and gives -1.
int32_t zSceneRecord::WindowIndex(zSprite2D* window) {
  if (!window) return -1;
  for (size_t i = 0; i < windows_.size(); ++i)
    if (windows_[i].sprite == window && windows_[i].life && windows_[i].life->alive) return static_cast<int32_t>(i);
  Window w;
  w.id = window->Id();
  w.sprite = window;
  w.life = window->Life();
  if (!w.life) return -1;
  zHandleLifeAddRef(w.life);
  windows_.push_back(w);
  return static_cast<int32_t>(windows_.size() - 1);
}

// Creates unbound slots that carry only ids, for BindWindows to fill later.
void zSceneRecord::SetWindowIds(const std::vector<int32_t>& ids) {
  ForgetWindows();
  for (int32_t id : ids) {
    Window w;
    w.id = id;
    windows_.push_back(w);
  }
}

// Each slot that is unbound or dead takes the first interface window with the same id and a life
// handle. Returns how many slots were filled.
int32_t zSceneRecord::BindWindows(zScene2D& ui) {
  int32_t bound = 0;
  for (Window& w : windows_) {
    if (w.life && w.life->alive) continue;
    for (zSprite2D* s : ui.Windows()) {
      if (!s || s->Id() != w.id || !s->Life()) continue;
      if (w.life) zHandleLifeRelease(w.life);
      w.sprite = s;
      w.life = s->Life();
      zHandleLifeAddRef(w.life);
      ++bound;
      break;
    }
  }
  return bound;
}

// Duration and Replay treat the list's order as time order.
zSceneRecordSample* zSceneRecord::AddSample(float time) {
  auto* sample = new (std::nothrow) zSceneRecordSample;
  if (!sample) return nullptr;
  sample->time = time;
  samples_.push_back(sample);
  return sample;
}

// The returned index is what material entries store. A material not yet in the table is appended,
// but only if its engine can be heard.
int32_t zSceneRecord::MaterialIndex(zMaterial* material) {
  if (!material) return -1;
  for (size_t i = 0; i < materials_.size(); ++i)
    if (materials_[i] == material) return static_cast<int32_t>(i);
  // Only a material with an engine says when it is freed.
  if (!Listen(material->Engine())) {
    ZLOG_WARNING("zScene::RecordMaterialSnapshot") << "material '" << material->name.CStr()
                                                   << "' has no engine, not recorded.\n";
    return -1;
  }
  materials_.push_back(material);
  materials_freed_.push_back(0);
  return static_cast<int32_t>(materials_.size() - 1);
}

// A sample is added even when no item is recorded. An item whose entry cannot be reserved is left
// out, and the snapshot still returns true.
bool zSceneRecord::Snapshot(zScene& scene) {
  zSceneRecordSample* sample = AddSample(zSceneRecordClock());
  if (!sample) return false;
  for (zMItem* item : scene.Items()) {
    if (!Recorded(item)) continue;
    zRecordItemEntry e;
    e.uid = item->UID();
    e.world = item->Core()->WorldMatrix();
    e.previous = item->Core()->PreviousWorldMatrix();
    e.inverse = item->Core()->InverseWorldMatrix();
    e.active = item->IsActive();
    uint8_t* data = sample->Reserve(kRecordEntryItem, kRecordItemEntrySize);
    if (!data) continue;
    zRecordEncodeItem(e, data);
    sample->Commit();
  }
  if (scene.UI()) SnapshotWindows(*scene.UI(), *sample);
  return true;
}

// Each window seen here gets a slot on first sight, and the entry stores that slot index.
void zSceneRecord::SnapshotWindows(zScene2D& ui, zSceneRecordSample& sample) {
  for (zSprite2D* w : ui.Windows()) {
    if (!w || w->exclude_from_record) continue;
    zRecordWindowEntry e;
    e.index = WindowIndex(w);
    if (e.index < 0) continue;
    zRecordWindowTransform(*w, e.transform);
    e.alpha = w->Opacity();
    e.visible = w->IsVisibleChain();
    uint8_t* data = sample.Reserve(kRecordEntryWindow, kRecordWindowEntrySize);
    if (!data) continue;
    zRecordEncodeWindow(e, data);
    sample.Commit();
  }
}

// The entry goes into the latest sample, so this is called after that frame's Snapshot. With no
// sample it returns false. Layout: the index at byte 0, four bytes left zero by Reserve, then
// diffuse RGBA and self-illumination RGBA as floats from byte 8.
bool zSceneRecord::MaterialSnapshot(zMaterial* material) {
  if (!material || samples_.empty()) return false;
  const int32_t index = MaterialIndex(material);
  if (index < 0) return false;
  uint8_t* data = samples_.back()->Reserve(kRecordEntryMaterial, kRecordMaterialEntrySize);
  if (!data) return false;
  PutI32(data, index);
  const zMaterialColor& d = material->diffuse;
  const zMaterialColor& s = material->self_illum;
  const float colours[8] = {d.r, d.g, d.b, d.a, s.r, s.g, s.b, s.a};
  for (int i = 0; i < 8; ++i) PutF32(data + 8 + 4 * i, colours[i]);
  return samples_.back()->Commit();
}

// Only samples older than the window are removed, strictly. With now 10 and seconds 3, a sample at
// 6.5 goes (3.5 > 3) and one at 7 stays (3 is not > 3).
int32_t zSceneRecord::DropOlderSamples(float now, float seconds) {
  int32_t removed = 0;
  for (size_t i = 0; i < samples_.size();) {
    if (now - samples_[i]->time > seconds) {
      delete samples_[i];
      samples_.erase(samples_.begin() + static_cast<std::ptrdiff_t>(i));
      ++removed;
    } else {
      ++i;
    }
  }
  return removed;
}

// An item UID first met in sample s > 0 gets an inactive copy of that entry appended to every
// earlier sample. Replay then finds it in every sample and keeps it hidden before it appeared. For
// example, UID 42 first seen in sample 3 is added to samples 2, 1 and 0.
bool zSceneRecord::Finalize(zScene& scene) {
  ZLOG_HEADING() << "Finalizing scene record...\n\n";
  std::vector<int32_t> met;
  for (size_t s = 0; s < samples_.size(); ++s) {
    std::vector<zRecordItemEntry> fresh;
    // met is shared across all samples, so each UID is handled only at its first appearance. The
    // copies go only into samples already scanned, so they are never met again.
    samples_[s]->ForEach([&](int32_t type, const uint8_t* data, uint32_t size) {
      zRecordItemEntry e;
      if (type != kRecordEntryItem || !zRecordDecodeItem(data, size, e)) return;
      if (std::find(met.begin(), met.end(), e.uid) != met.end()) return;
      met.push_back(e.uid);
      if (s > 0) fresh.push_back(e);
    });
    for (zRecordItemEntry& e : fresh) {
      zMItem* item = scene.FindByUID(e.uid);
      ZLOG_PROGRESS() << "Propagating (probably) runtime created item '" << (item ? item->Name().CStr() : "")
                      << "' to record.\n";
      e.active = false;
      uint8_t data[kRecordItemEntrySize];
      zRecordEncodeItem(e, data);
      // The post-decrement counts earlier down from s - 1 to 0 without wrapping the unsigned
      // index.
      for (size_t earlier = s; earlier-- > 0;)
        if (!samples_[earlier]->Append(kRecordEntryItem, data, kRecordItemEntrySize))
          ZLOG_WARNING("zScene::FinalizeRecord") << "failed to propagate item creation to record sample.\n";
    }
  }
  return true;
}

float zSceneRecord::Duration() const {
  if (samples_.empty()) return 0.0f;
  // With a single sample the duration is 0.
  return samples_.back()->time - samples_.front()->time;
}

int64_t zSceneRecord::MemoryFootprint() const {
  int64_t total = 24;
  // Counts each sample's allocated capacity, not its used size.
  for (const zSceneRecordSample* s : samples_) total += static_cast<int64_t>(s->Capacity()) + 40;
  return total;
}

bool zSceneRecord::LogMissingOnce(int32_t uid) {
  // Returns true only the first time a UID is logged.
  if (std::find(missing_logged_.begin(), missing_logged_.end(), uid) != missing_logged_.end()) return false;
  missing_logged_.push_back(uid);
  ZLOG_WARNING("zScene::ReplayRecord") << "recorded item " << uid << " is no longer in the scene, skipped.\n";
  return true;
}

bool zSceneRecord::LogMissingWindowOnce(int32_t index) {
  if (std::find(missing_windows_logged_.begin(), missing_windows_logged_.end(), index) !=
      missing_windows_logged_.end())
    return false;
  missing_windows_logged_.push_back(index);
  ZLOG_WARNING("zScene::ReplayRecord") << "recorded window " << WindowId(index)
                                       << " is no longer in the interface, skipped.\n";
  return true;
}

void zSceneRecord::LogMissingMaterialOnce(int32_t index) {
  // The freed flag goes from 1 (freed, not logged) to 2 (logged), so each freed slot warns once. A
  // live slot, or one never bound, stays at 0 and logs nothing. The caller has already checked the
  // index.
  if (materials_freed_[index] != 1) return;
  materials_freed_[index] = 2;
  ZLOG_WARNING("zScene::ReplayRecord") << "recorded material " << index << " has been freed, skipped.\n";
}

// --- replay ------------------------------------------------------------------------------------

void zSceneRecord::MarkWindows(zScene& scene, bool driven) {
  if (!scene.UI()) return;
  for (zSprite2D* w : scene.UI()->Windows())
    if (w) w->replay_driven = driven && !w->exclude_from_record;
}

// The windows at a replay time: from B each window takes its alpha and visible bit,
// and the blend of A's and B's transforms by f.
void zSceneRecord::ReplayWindows(const zSceneRecordSample& A, const zSceneRecordSample& B, float f) {
  // When an index appears more than once in A, the last entry wins.
  std::unordered_map<int32_t, zRecordWindowEntry> from;
  A.ForEach([&](int32_t type, const uint8_t* data, uint32_t size) {
    zRecordWindowEntry e;
    if (type == kRecordEntryWindow && zRecordDecodeWindow(data, size, e)) from[e.index] = e;
  });
  B.ForEach([&](int32_t type, const uint8_t* data, uint32_t size) {
    zRecordWindowEntry eb;
    if (type != kRecordEntryWindow || !zRecordDecodeWindow(data, size, eb)) return;
    zSprite2D* w = WindowAt(eb.index);
    if (!w) {
      LogMissingWindowOnce(eb.index);
      return;
    }
    if (w->exclude_from_record) return;
    if (std::isfinite(eb.alpha)) w->SetOpacity(eb.alpha);
    w->Show(eb.visible);
    float m[9];
    auto it = from.find(eb.index);
    for (int i = 0; i < 9; ++i)
      m[i] = it == from.end() ? eb.transform[i] : it->second.transform[i] + (eb.transform[i] - it->second.transform[i]) * f;
    zRecordApplyWindowTransform(m, *w);
  });
}

bool zSceneRecord::StartReplay(zScene& scene) {
  // A replay bound to another record is ended first, and this start fails if that end fails.
  if (scene.replay_record && scene.replay_record != this && !scene.replay_record->EndReplay(scene)) return false;
  if (samples_.empty()) {
    ZLOG_WARNING("zScene::StartReplay") << "the record has no sample.\n";
  }
  // Every item entry of the first sample names the recorded items (after
  // Finalize it holds them all); later samples may add runtime items.
  auto items = ItemsByUID(scene);
  // Every recorded item found in any sample is frozen.
  for (zSceneRecordSample* sample : samples_)
    sample->ForEach([&](int32_t type, const uint8_t* data, uint32_t size) {
      zRecordItemEntry e;
      if (type != kRecordEntryItem || !zRecordDecodeItem(data, size, e)) return;
      auto it = items.find(e.uid);
      if (it != items.end() && Recorded(it->second)) it->second->Core()->SetFrozen(true);
    });
  // A reference on the scene's life handle lets the destructor tell whether the scene still
  // exists.
  if (replay_scene_ != &scene) {
    if (replay_life_) zHandleLifeRelease(replay_life_);
    replay_scene_ = &scene;
    replay_life_ = scene.Life();
    if (replay_life_) zHandleLifeAddRef(replay_life_);
  }
  MarkWindows(scene, true);
  scene.replay_record = this;
  return true;
}

// The steps run in order: active items store their previous matrices, then the samples around the
// time are picked. B's activity and material colours are applied next, then the matrices blended
// from A. Finally OnUpdate and KindUpdate run, and the windows are placed.
void zSceneRecord::Replay(zScene& scene, float time) {
  if (!scene.Items().empty())
    for (zMItem* item : scene.ActiveItems())
      if (item && item->IsActive()) item->Core()->StorePreviousWorldMatrix();
  if (samples_.empty()) return;
  // A: the last sample at or before time (the first when time lies before
  // it: no extrapolation); B: the one after A (A when A is the last).
  size_t a = 0;
  // With sample times 0, 1 and 2: time 1.4 gives a = 1, b = 2 and f = 0.4. Time 5 gives a = b = 2
  // and f = 0. Time -1 gives a = b = 0.
  for (size_t i = 0; i < samples_.size(); ++i)
    if (samples_[i]->time <= time) a = i;
  // Before the first sample, the first sample alone is shown (its activity
  // and colours too, not the next sample's).
  const bool before_first = time < samples_.front()->time;
  const size_t b = before_first ? a : std::min(a + 1, samples_.size() - 1);
  const zSceneRecordSample& A = *samples_[a];
  const zSceneRecordSample& B = *samples_[b];
  auto items = ItemsByUID(scene);
  const auto b_entries = ItemEntries(B);

  // B's entries: activity (queued, OnActivate when it changes), matrices,
  // material colours.
  B.ForEach([&](int32_t type, const uint8_t* data, uint32_t size) {
    if (type == kRecordEntryItem) {
      zRecordItemEntry e;
      if (!zRecordDecodeItem(data, size, e)) return;
      auto it = items.find(e.uid);
      if (it == items.end()) {
        LogMissingOnce(e.uid);
        return;
      }
      zMItem* item = it->second;
      if (item->exclude_from_record) return;
      if (item->IsActive() != e.active) {
        // OnActivate may destroy items: look them up again afterwards.
        scene.ActivateItem(item, e.active, false);
        items = ItemsByUID(scene);
        it = items.find(e.uid);
        if (it == items.end()) return;
        item = it->second;
      }
      item->Core()->SetWorldMatrices(e.world, e.previous);
    } else if (type == kRecordEntryMaterial && size >= kRecordMaterialEntrySize) {
      const int32_t index = GetI32(data);
      if (index < 0 || static_cast<size_t>(index) >= materials_.size()) return;
      zMaterial* m = materials_[index];
      if (!m) {
        LogMissingMaterialOnce(index);
        return;
      }
      m->diffuse = zMaterialColor{GetF32(data + 8), GetF32(data + 12), GetF32(data + 16), GetF32(data + 20)};
      m->self_illum = zMaterialColor{GetF32(data + 24), GetF32(data + 28), GetF32(data + 32), GetF32(data + 36)};
    }
  });

  // f is 0 when A and B are the same sample or share a time, which avoids dividing by zero.
  float f = a == b || B.time == A.time ? 0.0f : (time - A.time) / (B.time - A.time);
  f = std::clamp(f, 0.0f, 1.0f);
  // A jump (a position switch) holds for the rest of this replay only.
  bool jumped = false;
  A.ForEach([&](int32_t type, const uint8_t* data, uint32_t size) {
    zRecordItemEntry ea;
    if (type != kRecordEntryItem || !zRecordDecodeItem(data, size, ea)) return;
    auto it = items.find(ea.uid);
    if (it == items.end()) {
      LogMissingOnce(ea.uid);
      return;
    }
    zMItem* item = it->second;
    if (item->exclude_from_record) return;
    auto eb_it = b_entries.find(ea.uid);
    const zRecordItemEntry& eb = eb_it != b_entries.end() ? eb_it->second : ea;
    const zVector pa = zTxGetTranslation(ea.world), pb = zTxGetTranslation(eb.world);
    const float dx = pb.x - pa.x, dy = pb.y - pa.y, dz = pb.z - pa.z;
    // Squared distances are compared, so no square root is needed. Items handled earlier in A's
    // order keep their blend by f. The item that jumps, and every one after it, snaps to A.
    if (!jumped && dx * dx + dy * dy + dz * dz > kRecordPositionSwitch * kRecordPositionSwitch) {
      ZLOG_PROGRESS() << "Position switch detected.\n";
      jumped = true;
    }
    const float g = jumped ? 0.0f : f;
    const zMatrix4 world = zTxInterpolate(ea.world, eb.world, g);
    const zMatrix4 previous = zTxInterpolate(ea.previous, eb.previous, g);
    // The world matrix is set before KindUpdate runs. The blended previous matrix is written only
    // afterwards, so it is what stays, whatever KindUpdate did to it.
    item->Core()->SetWorldMatrices(world, item->Core()->PreviousWorldMatrix());
    item->KindUpdate(0.0f);
    item->Core()->SetWorldMatrices(item->Core()->WorldMatrix(), previous);
  });

  // OnUpdate may change the active list, so the size and the slot are checked again. Frozen,
  // replayed items skip KindUpdate because it already ran above.
  for (size_t i = 0; i < scene.ActiveItems().size(); ++i) {
    zMItem* item = scene.ActiveItems()[i];
    if (!item) continue;
    item->OnUpdate();
    if (i < scene.ActiveItems().size() && scene.ActiveItems()[i] == item && !item->Core()->IsFrozen())
      item->KindUpdate(0.0f);
  }
  ReplayWindows(A, B, f);
}

// Each UID is thawed only once: after the first pass its item is no longer frozen and later
// entries are skipped.
void zSceneRecord::Thaw(zScene& scene) {
  auto items = ItemsByUID(scene);
  for (zSceneRecordSample* sample : samples_)
    sample->ForEach([&](int32_t type, const uint8_t* data, uint32_t size) {
      zRecordItemEntry e;
      if (type != kRecordEntryItem || !zRecordDecodeItem(data, size, e)) return;
      auto it = items.find(e.uid);
      if (it == items.end() || !it->second->Core()->IsFrozen()) return;
      zItem* core = it->second->Core();
      const zMatrix4 world = core->WorldMatrix();
      const zMatrix4 previous = core->PreviousWorldMatrix();
      core->SetFrozen(false);
      // The parts follow the replayed placement, so it stays once thawed.
      core->SetMatrix(world);
      core->SetWorldMatrices(core->WorldMatrix(), previous);
    });
}

// Fails when this record is not the scene's replay. Otherwise the last sample is shown first, so
// the scene is left in its recorded end state.
bool zSceneRecord::EndReplay(zScene& scene) {
  if (scene.replay_record != this) return false;
  if (!samples_.empty()) Replay(scene, samples_.back()->time);
  Thaw(scene);
  MarkWindows(scene, false);
  scene.replay_record = nullptr;
  return true;
}
