// Feeds arbitrary text to the archive index loader, against a small valid
// data file, then reads every entry the index accepted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "framework/filesystem/zarchive.h"
#include "framework/filesystem/zfilesystem.h"
#include "framework/filesystem/ziomemoryfs.h"
#include "framework/filesystem/zstream.h"

namespace {

constexpr uint32_t kMaxEntryRead = 16u << 20;

// The data file every index is checked against: three entries, one zlib.
zIOMemoryFS* Files() {
  static zIOMemoryFS* fs = [] {
    zIOMemoryFS* made = new zIOMemoryFS;
    zStream out;
    out.Attach(made, made->Open("a.zac", false, true, false));
    zArchive builder;
    builder.Create(&out);
    static const char text[] = "scene scene scene scene scene scene scene scene scene scene";
    builder.Add("dev/Home.zms", text, sizeof text, 9);
    builder.Add("raw.bin", "\x01\x02\x03\x04", 4, -1);
    builder.Add("empty", "", 0, 6);
    builder.Close();
    out.Close();
    return made;
  }();
  return fs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zIOMemoryFS* fs = Files();
  if (!fs->AddFile("a.idx", data, size)) return 0;
  zSetCurrentFS(fs);
  zStream stream;
  stream.Attach(fs, fs->Open("a.zac", true, false, false));
  zArchive archive;
  if (archive.OpenRead(&stream, "a.idx")) {
    const zArchiveIndex& index = archive.Index();
    for (int i = 0; i < index.Count() && i < 64; ++i) {
      const zArchiveEntry* e = index.At(i);
      if (e->length > kMaxEntryRead) continue;
      std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[e->length + 1u]);
      if (buffer) archive.ReadEntry(*e, buffer.get());
    }
  }
  archive.Close();
  zSetCurrentFS(nullptr);
  return 0;
}
