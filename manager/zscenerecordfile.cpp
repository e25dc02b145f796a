/*
 * Converts a zSceneRecord to and from the replay file bytes, and reads or writes those bytes
 * through the whole-file layer. The writer emits the magic, version, material names, window ids
 * and each sample's time, size and raw entries. The reader walks the same fields with the bounded
 * Reader, checks each count against its kReplay limit and each sample with CheckEntries, and then
 * rebuilds the samples with AppendRaw. Any fault logs one line and clears the record; on success
 * the material table is null entries and the window ids are unbound.
 */
#include "manager/zscenerecordfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/zmaterial.h"
#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zwholefile.h"
#include "manager/zscenerecord.h"

namespace {

constexpr char kMagic[4] = {'K', 'V', 'R', 'P'};

// Least significant byte first, so the bytes are little-endian on any host.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutF32(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(out, v);
}

// Bounded little-endian reader: every read checks what is left.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // size_ - at_ cannot underflow: at_ moves only after a passed check, so it never exceeds size_.
  bool U32(uint32_t& v) {
    if (size_ - at_ < 4) return false;
    v = static_cast<uint32_t>(data_[at_]) | static_cast<uint32_t>(data_[at_ + 1]) << 8 |
        static_cast<uint32_t>(data_[at_ + 2]) << 16 | static_cast<uint32_t>(data_[at_ + 3]) << 24;
    at_ += 4;
    return true;
  }
  bool F32(float& f) {
    uint32_t v;
    if (!U32(v)) return false;
    std::memcpy(&f, &v, 4);
    return true;
  }
  const uint8_t* Bytes(size_t n) {
    if (size_ - at_ < n) return nullptr;
    const uint8_t* p = data_ + at_;
    at_ += n;
    return p;
  }
  bool AtEnd() const { return at_ == size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// p must hold 4 x count readable bytes; NaN and infinity fail.
bool FiniteFloats(const uint8_t* p, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    float f;
    uint32_t v = GetU32(p + 4 * i);
    std::memcpy(&f, &v, 4);
    if (!std::isfinite(f)) return false;
  }
  return true;
}

// One sample's entries: known types of their exact size, valid contents.
const char* CheckEntries(const uint8_t* p, uint32_t n, uint32_t material_count, uint32_t window_count) {
  // Answers null when every entry is valid, else a short reason. Example: n = 208 holding one item
  // entry (8 header + 200 data) passes; n = 207 fails as past the end.
  uint32_t at = 0;
  while (at < n) {
    if (n - at < kRecordEntryHeaderSize) return "truncated entry header";
    const int32_t type = static_cast<int32_t>(GetU32(p + at));
    const uint32_t size = GetU32(p + at + 4);
    at += kRecordEntryHeaderSize;
    if (size > n - at) return "entry past the end of its sample";
    const uint8_t* data = p + at;
    switch (type) {
      case kRecordEntryItem:
        if (size != kRecordItemEntrySize) return "bad item entry size";
        // 48 floats are the previous, world and inverse matrices (offsets 4 to 195); the active
        // flag at 196 is not a float.
        if (!FiniteFloats(data + kRecordItemPrevious, 48)) return "non-finite item matrix";
        break;
      case kRecordEntryMaterial:
        if (size != kRecordMaterialEntrySize) return "bad material entry size";
        // Read unsigned, so a negative int32 index becomes huge and fails this test.
        if (GetU32(data) >= material_count) return "material index out of range";
        if (!FiniteFloats(data + 8, 8)) return "non-finite material colour";
        break;
      case kRecordEntryWindow:
        if (size != kRecordWindowEntrySize) return "bad window entry size";
        if (GetU32(data + kRecordWindowIndex) >= window_count) return "window index out of range";
        // Ten floats: the nine transform values, then alpha; the visible word at 44 is not a
        // float.
        if (!FiniteFloats(data + kRecordWindowTransform, 10)) return "non-finite window transform";
        break;
      default: return "unknown entry type";
    }
    at += size;
  }
  return nullptr;
}

}  // namespace

bool zSceneRecordToBytes(const zSceneRecord& record, std::vector<uint8_t>& out) {
  out.clear();
  // Checked before anything is written, so this failure leaves out empty.
  if (record.Materials().size() > kReplayMaxMaterials || record.Samples().size() > kReplayMaxSamples ||
      static_cast<uint32_t>(record.WindowCount()) > kReplayMaxWindows) {
    ZLOG_ERROR("zSceneRecordToBytes") << "record too large for a replay file.\n";
    return false;
  }
  out.insert(out.end(), kMagic, kMagic + 4);
  PutU32(out, kReplayFileVersion);
  PutU32(out, static_cast<uint32_t>(record.Materials().size()));
  for (const zMaterial* m : record.Materials()) {
    // A null material (freed or unbound) is written as an empty name, which stays unbound when
    // read back.
    const zString name = m ? m->name : zString();
    // Longer names are cut to the reader's byte limit.
    const uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(name.Length()), kReplayMaxNameLength);
    PutU32(out, length);
    out.insert(out.end(), name.CStr(), name.CStr() + length);
  }
  PutU32(out, static_cast<uint32_t>(record.WindowCount()));
  for (int32_t i = 0; i < record.WindowCount(); ++i) PutU32(out, static_cast<uint32_t>(record.WindowId(i)));
  PutU32(out, static_cast<uint32_t>(record.Samples().size()));
  for (const zSceneRecordSample* s : record.Samples()) {
    // Found while writing, so the samples already appended are cleared away too.
    if (s->Size() > kReplayMaxSampleBytes) {
      ZLOG_ERROR("zSceneRecordToBytes") << "sample too large for a replay file.\n";
      out.clear();
      return false;
    }
    PutF32(out, s->time);
    PutU32(out, s->Size());
    out.insert(out.end(), s->Data(), s->Data() + s->Size());
  }
  return true;
}

bool zSceneRecordFromBytes(const uint8_t* data, size_t size, zSceneRecord& record,
                           std::vector<zString>* material_names) {
  record.Clear();
  if (material_names) material_names->clear();
  // A null data pointer reads as zero bytes: the magic check then fails.
  Reader in(data, data ? size : 0);
  const char* fault = nullptr;
  uint32_t version = 0, materials = 0, windows = 0, samples = 0;
  const uint8_t* magic = in.Bytes(4);
  std::vector<zString> names;
  if (!magic || std::memcmp(magic, kMagic, 4) != 0) {
    fault = "not a replay file";
  } else if (!in.U32(version) || version < 1 || version > kReplayFileVersion) {
    fault = "unsupported replay file version";
  } else if (!in.U32(materials) || materials > kReplayMaxMaterials) {
    fault = "bad material count";
  }
  for (uint32_t i = 0; !fault && i < materials; ++i) {
    uint32_t length = 0;
    const uint8_t* bytes = nullptr;
    if (!in.U32(length) || length > kReplayMaxNameLength || !(bytes = in.Bytes(length))) {
      fault = "bad material name";
      break;
    }
    const char* text = reinterpret_cast<const char*>(bytes);
    names.push_back(zString(text, text + length));
  }
  std::vector<int32_t> window_ids;
  // Version 1 files have no window table: windows stays 0, so any window entry in them fails as
  // out of range.
  if (!fault && version >= 2 && (!in.U32(windows) || windows > kReplayMaxWindows)) fault = "bad window count";
  for (uint32_t i = 0; !fault && i < windows; ++i) {
    uint32_t id = 0;
    if (!in.U32(id)) fault = "truncated window table";
    else window_ids.push_back(static_cast<int32_t>(id));
  }
  if (!fault && (!in.U32(samples) || samples > kReplayMaxSamples)) fault = "bad sample count";
  // Starts at -INFINITY so any finite first time passes; equal times are allowed. Example: 1.0,
  // 1.0, 0.5 fails at the third.
  float last_time = -INFINITY;
  for (uint32_t i = 0; !fault && i < samples; ++i) {
    float time = 0.0f;
    uint32_t n = 0;
    const uint8_t* bytes = nullptr;
    if (!in.F32(time) || !in.U32(n) || n > kReplayMaxSampleBytes || !(bytes = in.Bytes(n))) {
      fault = "truncated sample";
      break;
    }
    if (!std::isfinite(time) || time < last_time) {
      fault = "sample times out of order";
      break;
    }
    last_time = time;
    // Validated against the counts read above before the sample is added, as AppendRaw requires.
    if ((fault = CheckEntries(bytes, n, materials, windows))) break;
    zSceneRecordSample* sample = record.AddSample(time);
    if (!sample || !sample->AppendRaw(bytes, n)) fault = "out of memory";
  }
  if (!fault && !in.AtEnd()) fault = "trailing bytes";
  if (fault) {
    ZLOG_ERROR("zSceneRecordFromBytes") << "invalid replay file: " << fault << ".\n";
    record.Clear();
    return false;
  }
  // Done only on success: a table of null material entries and unbound window ids.
  record.SetMaterialCount(static_cast<int32_t>(materials));
  record.SetWindowIds(window_ids);
  if (material_names) material_names->swap(names);
  return true;
}

bool zSceneRecordSaveFile(const zSceneRecord& record, const zString& path) {
  std::vector<uint8_t> bytes;
  if (!zSceneRecordToBytes(record, bytes)) return false;
  if (!zWriteWholeFile(path, bytes.data(), bytes.size())) {
    ZLOG_ERROR("zSceneRecordSaveFile") << "could not write replay file '" << path.CStr() << "'.\n";
    return false;
  }
  return true;
}

bool zSceneRecordLoadFile(const zString& path, zSceneRecord& record) {
  std::vector<uint8_t> bytes;
  if (!zReadWholeFile(path, bytes)) {
    record.Clear();
    return false;
  }
  // No names vector is passed, so the names read are dropped; materials stay null unless bound
  // with BindMaterial.
  return zSceneRecordFromBytes(bytes.data(), bytes.size(), record);
}
