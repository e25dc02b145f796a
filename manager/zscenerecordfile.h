#pragma once
// Replay files: a scene record stored on disk (the developer viewer's
// --record / --replay, bug reports, attract modes).
//
// Layout, little-endian:
//   char[4]  "KVRP"
//   uint32   version (2; version 1 files, which have no window table, are read too)
//   uint32   material count M (<= kReplayMaxMaterials)
//   M x { uint32 length (<= kReplayMaxNameLength), bytes }  material names
//   uint32   window count W (<= kReplayMaxWindows)          (version 2)
//   W x int32 window id                                     (version 2)
//   uint32   sample count S (<= kReplayMaxSamples)
//   S x { float time, uint32 byte count N (<= kReplayMaxSampleBytes), N bytes of entries }
// Entries are the in-memory ones (zscenerecord.h): int32 type, uint32 size,
// data. The reader accepts only item (200 bytes), material (40) and window
// (48) entries of exactly their size, finite times in non-decreasing order,
// finite matrices, transforms and colours, and material and window indices
// inside their tables; anything else
// (a truncated file, a count past the bounds, trailing bytes) fails the
// whole read with one log line and leaves the record empty.
//
// Materials are stored by name and windows by id; a record read from a file
// has a material table of null entries (their colours are not replayed)
// until the caller binds them (zSceneRecord::BindMaterials, by name), and a window table bound to the windows of a
// 2D scene by zSceneRecord::BindWindows (unbound windows are skipped).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/data_structure/zstring.h"

class zSceneRecord;

inline constexpr uint32_t kReplayFileVersion = 2;
inline constexpr uint32_t kReplayMaxWindows = 4096;
inline constexpr uint32_t kReplayMaxMaterials = 4096;
inline constexpr uint32_t kReplayMaxNameLength = 1024;
inline constexpr uint32_t kReplayMaxSamples = 1u << 20;
inline constexpr uint32_t kReplayMaxSampleBytes = 64u << 20;

// The record as file bytes (material names: empty for a material that is gone).
bool zSceneRecordToBytes(const zSceneRecord& record, std::vector<uint8_t>& out);
// Replaces record's samples and material table with the file's; false (and
// an empty record) when the bytes are not a valid replay file.
bool zSceneRecordFromBytes(const uint8_t* data, size_t size, zSceneRecord& record,
                           std::vector<zString>* material_names = nullptr);
// Through the file layer (zWriteWholeFile / zReadWholeFile).
bool zSceneRecordSaveFile(const zSceneRecord& record, const zString& path);
bool zSceneRecordLoadFile(const zString& path, zSceneRecord& record);
