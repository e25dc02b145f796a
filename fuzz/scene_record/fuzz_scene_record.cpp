// Replay files: read, check what the reader promises, write back and
// compare, then walk and replay the record over an empty scene.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/korvane.h"
#include "manager/zscene.h"
#include "manager/zscenerecord.h"
#include "manager/zscenerecordfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  zSceneRecord record;
  if (!zSceneRecordFromBytes(data, size, record)) {
    if (!record.Samples().empty()) __builtin_trap();
    return 0;
  }
  // A valid file writes back and reads again to the same samples (material
  // names are not kept by a record read from a file).
  std::vector<uint8_t> again;
  if (!zSceneRecordToBytes(record, again)) __builtin_trap();
  zSceneRecord copy;
  if (!zSceneRecordFromBytes(again.data(), again.size(), copy)) __builtin_trap();
  if (copy.Samples().size() != record.Samples().size()) __builtin_trap();
  for (size_t i = 0; i < copy.Samples().size(); ++i) {
    const zSceneRecordSample& a = *record.Samples()[i];
    const zSceneRecordSample& b = *copy.Samples()[i];
    if (a.time != b.time || a.Size() != b.Size() || std::memcmp(a.Data(), b.Data(), a.Size()) != 0) __builtin_trap();
  }
  for (const zSceneRecordSample* s : record.Samples())
    s->ForEach([&](int32_t type, const uint8_t* entry, uint32_t n) {
      zRecordItemEntry e;
      if (type == kRecordEntryItem && !zRecordDecodeItem(entry, n, e)) __builtin_trap();
    });
  static Korvane engine;
  zScene scene(&engine, nullptr);
  scene.AddCamera(zString("cam"));
  record.StartReplay(scene);
  const float d = record.Duration();
  if (!(d >= 0.0f)) __builtin_trap();
  for (float t : {-1.0f, 0.0f, d * 0.5f, d, d + 1.0f}) record.Replay(scene, t);
  record.EndReplay(scene);
  return 0;
}
