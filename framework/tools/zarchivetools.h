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
  int entries = 0;        // entries in the index
  int bad_entries = 0;    // entries that failed to read or inflate
  bool opened = false;    // the data file had a known header and index
  bool end_marker = false;
  bool damaged = false;   // the scan met cut or impossible records
};

// Opens the archive (with the index when index_file is not empty), reads and
// inflates every entry. True only for an intact archive.
bool zVerifyArchive(const std::string& archive_file, const std::string& index_file, zVerifyReport& report,
                    zArchiveProgress progress = nullptr, void* user = nullptr);
