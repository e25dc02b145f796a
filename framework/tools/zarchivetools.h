#pragma once
// Archive tools: packing a directory tree, extracting and verifying archives.
// Used by the zac command-line tool, the benchmarks and the build of the demo
// data. Paths given here are disk paths.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/data_structure/zstring.h"

class zArchive;

// Called after each entry: entries done, total, the entry's name.
using zArchiveProgress = void (*)(void* user, int done, int total, const char* name);

struct zPackOptions {
  int level = 6;                 // 0..9; negative stores every entry raw
  uint32_t alignment = 0;        // aligned variant: field alignment (0 none)
  uint32_t block_size = 0;       // aligned variant: fill after the end marker
  bool packed_variant = false;   // "ZARC" layout (no alignment, no block size)
  std::string index_file;        // empty: no index document
  zArchiveProgress progress = nullptr;
  void* user = nullptr;
};

// The regular files below dir as archive names: relative, '/'-separated,
// sorted by bytes. Symbolic links to files are followed, to directories not.
// False (logged) when a directory cannot be read or a name cannot be stored
// (longer than 511 bytes, or holding '"', '\' or a control byte).
bool zListDirectoryTree(const std::string& dir, std::vector<std::string>& names);

// Packs every file below dir into archive_file (entries that do not shrink
// are stored raw) and writes the index when asked.
bool zPackDirectory(const std::string& dir, const std::string& archive_file, const zPackOptions& options);

// True for names that stay inside the extraction directory: relative, no
// empty, "." or ".." components, no '\' and no control bytes.
bool zIsSafeEntryName(const zString& name);

// Writes every entry of an archive open for reading below dir (creating
// folders). Unsafe or repeated names are refused and counted as failures.
bool zExtractArchive(zArchive& archive, const std::string& dir, zArchiveProgress progress = nullptr,
                     void* user = nullptr);

struct zVerifyReport {
  int entries = 0;          // records found by scanning the data file
  int bad_entries = 0;      // entries that failed to read or inflate
  int unsafe_names = 0;     // names no packer writes (see zIsSafeEntryName)
  int unknown_methods = 0;  // flags bytes other than 0 (raw) and 1 (zlib); index methods other than Raw/Zlib
  int duplicate_names = 0;  // entries shadowed by an earlier one of the same name (scan or index)
  int index_differences = 0;  // differences between the index and the scan
  bool opened = false;      // the data file had a known header
  bool index_used = false;  // an index was given and read
  bool index_unreadable = false;
  bool index_damaged = false;  // the index held unknown methods or entries outside the data file
  bool end_marker = false;
  bool damaged = false;     // the scan met cut or impossible records
};

// Scans the archive's data file and checks every record: it must read (and
// inflate) to its length, its name must be one a packer writes, its flags
// byte a known method, its name not taken by an earlier entry, and the data
// file must end with the end marker. With index_file (not empty) the index
// must also load, hold no unknown method or repeated name, and match the scan
// entry for entry (zArchiveIndex::Compare). Every finding is logged naming
// the entry (names escaped: bytes below 32, 127 and above as \xNN). True only
// for an intact archive.
bool zVerifyArchive(const std::string& archive_file, const std::string& index_file, zVerifyReport& report,
                    zArchiveProgress progress = nullptr, void* user = nullptr);
