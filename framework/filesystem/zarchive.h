#pragma once
// zArchive: the packed game data archive (".zac"), read and built.
//
// Data file layout (32-bit little-endian integers). With an alignment A other
// than 0, every field below marked "aligned" starts at the next multiple of A
// (skipped bytes are zero):
//   magic 0x5A415243 "ZARC" (packed: no alignment, no block size) or
//         0x5A415244 "ZARD" (aligned variant), then
//   aligned variant: A, then aligned: block size B;
//   entries until the end marker or the end of the file, each field aligned:
//     name length L (a value above 511 ends the list), L name bytes,
//     flags (one byte, bit 0 = zlib), uncompressed length,
//     compressed length (zlib entries only), the data;
//   end marker 0xFFFFFFFF (not aligned), then 0xFF up to the next multiple
//   of B (a whole block when already on one; nothing when B is 0).
//
// The optional index (".idx") is a ZML document: root "Index", one "Entry"
// per entry with "ID", "CompLen", "Len", "Offset" and "Method" ("Raw" or
// "Zlib"), in index order. The format has no checksum over names, so the
// index is the reference a scan is checked against (zArchiveIndex::Compare):
// the game start (zSetupDataFiles) and "zac verify" both reject an archive
// whose index, when present, does not match its records.
//
// Reading is safe from several threads at once: entry bytes are fetched with
// positional reads (pread on disk files, a lock around seek + read on other
// streams), never through a shared file position. Every length from the data
// file or the index is checked against the data file before anything is
// allocated, and an inflated entry must have exactly its declared length.
// Names are looked up exactly (bytes, case-sensitive) through a hash table.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/data_structure/zstring.h"

class zStream;

struct zArchiveEntry {
  zString name;
  uint8_t method = 0;              // 0 raw, 1 zlib
  uint32_t offset = 0;             // start of the data in the data file
  uint32_t length = 0;             // uncompressed length
  uint32_t compressed_length = 0;  // zlib: stored bytes; raw: length when
                                   // scanned, 0 when added by the builder
  uint8_t stored_flags = 0;        // the flags byte as scanned (bit 0 = zlib;
                                   // the builder never sets other bits); an
                                   // index entry holds its method
};

// The entries in index order, with an exact-name hash table.
class zArchiveIndex {
 public:
  zArchiveIndex() = default;
  zArchiveIndex(const zArchiveIndex&) = delete;
  zArchiveIndex& operator=(const zArchiveIndex&) = delete;
  ~zArchiveIndex() { Clear(); }

  // Takes ownership. A second entry of the same name stays listed, but look-ups
  // keep answering the first one. False when memory runs out (entry freed).
  bool Add(zArchiveEntry* entry);
  // Hashed exact look-up; null when absent.
  const zArchiveEntry* Find(const zString& name) const;
  // The plain walk in index order (kept for comparison and as a fallback).
  const zArchiveEntry* FindLinear(const zString& name) const;
  int Count() const { return static_cast<int>(entries_.size()); }
  const zArchiveEntry* At(int i) const { return i >= 0 && i < Count() ? entries_[static_cast<size_t>(i)] : nullptr; }
  void Clear();

  // An entry name as log lines show it: bytes below 32, '\\', 127 and above
  // as \xNN, so a damaged or hostile name cannot drive a terminal.
  static std::string PrintableName(const zString& name);

  // Compares an index document's entries (indexed) with the data file's own
  // records (scanned): the same count, and entry by entry in order the same
  // name, method, offset and lengths (a raw entry's compressed length may be
  // 0 or its length). Logs each difference from zArchiveIndex::Compare naming
  // index_name and the entry, at most max_reports lines (then one line with
  // the rest's count). Answers the number of differences (0: they match).
  static int Compare(const zArchiveIndex& scanned, const zArchiveIndex& indexed, const zString& index_name,
                     int max_reports = 20);

 private:
  bool Grow();
  std::vector<zArchiveEntry*> entries_;
  std::vector<int32_t> slots_;  // indices into entries_, -1 empty
  int shift_ = 64;
};

class zArchive {
 public:
  static constexpr uint32_t kMagicPacked = 0x5A415243;   // "ZARC"
  static constexpr uint32_t kMagicAligned = 0x5A415244;  // "ZARD"
  static constexpr uint32_t kEndMarker = 0xFFFFFFFFu;
  static constexpr uint32_t kMaxNameLength = 511;

  zArchive();
  zArchive(const zArchive&) = delete;
  zArchive& operator=(const zArchive&) = delete;
  ~zArchive();

  // Opens for reading: the data file by name (through the layer) or a stream
  // positioned at the magic (borrowed, must outlive the archive's use). With
  // an index file name the index is loaded from it; otherwise the data file
  // is scanned. False on a bad magic or an unusable index.
  bool OpenRead(const zString& data_file, const char* index_file = nullptr);
  bool OpenRead(zStream* stream, const char* index_file = nullptr);

  // Starts building into a new data file (or a borrowed stream open for
  // writing): writes the header with the alignment and block size set before.
  bool Create(const zString& data_file);
  bool Create(zStream* stream);
  // Adds one entry (build mode only; names 1..511 bytes, not yet present,
  // data up to 4 GiB - 1). level 0..9 compresses and keeps the result when it
  // is smaller than the data; a negative level stores the data raw.
  bool Add(const zString& name, const void* data, size_t size, int level);
  // Loads the source file through the layer and adds it under stored_name
  // (or under the source name when null).
  bool AddFile(const zString& source, const zString* stored_name, int level);

  // Build mode: writes the end marker and the block fill. Frees the index
  // and releases the data file. False when a write failed.
  bool Close();

  const zArchiveEntry* Find(const zString& name) const { return index_.Find(name); }
  const zArchiveIndex& Index() const { return index_; }

  // Reads the whole entry into buffer (capacity: the entry's length),
  // inflating zlib entries. Refused in build mode.
  bool ReadEntry(const zString& name, void* buffer);
  bool ReadEntry(const zArchiveEntry& entry, void* buffer);
  // Positional read of the stored bytes of an entry (raw entries: its data):
  // at most size bytes from position within the stored length.
  size_t ReadStored(const zArchiveEntry& entry, uint64_t position, void* buffer, size_t size);

  // Index document (ZML). SaveIndex writes the index held in memory;
  // LoadIndex replaces it (entries checked against the data file).
  bool SaveIndex(const zString& index_file) const;
  bool LoadIndex(const zString& index_file);

  // Build settings (before Create). The runtime never sets them.
  void SetVerbose(bool verbose) { verbose_ = verbose; }
  void SetAlignment(uint32_t alignment) { alignment_ = alignment; }
  void SetBlockSize(uint32_t block_size) { block_size_ = block_size; }
  // Writes the packed variant ("ZARC", no alignment, no block size).
  void SetPackedVariant(bool packed) { packed_ = packed; }

  bool IsReading() const { return reading_; }
  bool IsBuilding() const { return building_; }
  bool IsAligned() const { return aligned_; }
  uint32_t Alignment() const { return alignment_; }
  uint32_t BlockSize() const { return block_size_; }
  uint64_t DataSize() const { return data_size_; }
  // After a scan: whether the end marker was met, and whether a record was
  // cut short or declared impossible lengths (such entries are left out).
  bool EndMarkerFound() const { return end_marker_; }
  bool IsDamaged() const { return damaged_; }

  // True when the entry's stored bytes lie inside a data file of this size
  // and its lengths are possible for its method.
  static bool EntryFits(const zArchiveEntry& entry, uint64_t data_size);

 private:
  class Source;
  class FileSource;
  class StreamSource;

  bool OpenSource(zStream* stream);
  bool ReadAt(uint64_t offset, void* buffer, size_t size);
  bool ScanIndex(uint64_t position);
  uint64_t Align(uint64_t position) const;
  bool WritePadded(uint64_t position);
  bool WriteBytes(const void* data, size_t size);
  bool WriteU32(uint32_t value) {
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return WriteBytes(b, 4);
  }
  bool StartBuild();
  void Release();

  bool verbose_ = false;
  zArchiveIndex index_;
  zStream* stream_ = nullptr;          // the data file
  std::unique_ptr<zStream> own_stream_;
  std::unique_ptr<Source> source_;
  bool aligned_ = false;
  uint32_t alignment_ = 0;
  uint32_t block_size_ = 0;
  bool packed_ = false;
  bool building_ = false;
  bool reading_ = false;
  bool write_failed_ = false;
  bool end_marker_ = false;
  bool damaged_ = false;
  uint64_t data_size_ = 0;
  uint64_t write_position_ = 0;
};
