// Feeds arbitrary bytes to the archive scanner as a data file, then reads
// every entry it accepted, directly and through the archive file system.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "framework/filesystem/zarchive.h"
#include "framework/filesystem/zioarchivefs.h"
#include "framework/filesystem/ziomemoryfs.h"
#include "framework/filesystem/zstream.h"

namespace {
constexpr uint32_t kMaxEntryRead = 16u << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zIOMemoryFS fs;
  if (!fs.AddFile("a.zac", data, size)) return 0;
  zStream stream;
  stream.Attach(&fs, fs.Open("a.zac", true, false, false));
  {
    zArchive archive;
    if (archive.OpenRead(&stream)) {
      const zArchiveIndex& index = archive.Index();
      for (int i = 0; i < index.Count() && i < 64; ++i) {
        const zArchiveEntry* e = index.At(i);
        if (e->length > kMaxEntryRead) continue;
        // One spare byte keeps empty entries from needing a zero-size buffer.
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[e->length + 1u]);
        if (buffer) archive.ReadEntry(*e, buffer.get());
        // Every entry the scan accepted must be found again by its own name; a failed look-up
        // stops the run.
        if (index.Find(e->name) == nullptr) __builtin_trap();
      }
    }
  }
  // Rewinding lets the archive file system scan the data file from its start again.
  stream.Rewind();
  zIOArchiveFS archive_fs;
  if (archive_fs.Connect("a.zac", nullptr, false, &stream)) {
    const zArchiveIndex& index = archive_fs.Archive().Index();
    for (int i = 0; i < index.Count() && i < 16; ++i) {
      const zArchiveEntry* e = index.At(i);
      if (e->length > kMaxEntryRead) continue;
      zIOHandle* h = archive_fs.Open(e->name, true, false, false);
      if (!h) continue;
      uint8_t chunk[512];
      // Before reading, seeks by minus half the entry's length from origin 2, so reads also run
      // after a seek rather than only from the first byte.
      archive_fs.Seek(h, -static_cast<int64_t>(e->length / 2), 2);
      // Reads until nothing more comes back; the chunk contents are discarded.
      while (archive_fs.Read(h, chunk, sizeof chunk) > 0) {
      }
      archive_fs.Close(h);
    }
  }
  return 0;
}
