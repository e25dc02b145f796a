// The archive: builder and scanner, both variants, damage, the archive file
// system, concurrent reads.
#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/tests/fstest.h"
#include "framework/filesystem/zarchive.h"
#include "framework/filesystem/zbyteorder.h"
#include "framework/filesystem/zioarchivefs.h"
#include "framework/filesystem/ziomemoryfs.h"
#include "framework/filesystem/zstream.h"
#include "testsupport/testsupport.h"

namespace {

// Goes through c_str, so any bytes after an embedded NUL would be lost; the names used here have
// none.
zString Z(const std::string& s) { return zString(s.c_str()); }

// name -> contents of the small archive used by several tests.
std::map<std::string, std::string> SmallContents() {
  // std::map iterates in sorted order, so archives are built in the order "dev/Home.zms",
  // "empty.txt", "noise.bin", "scripts/main.nut".
  return {
      {"scripts/main.nut", TextData(3000, 1)},  // compresses
      {"noise.bin", NoiseData(700, 2)},         // stays raw
      {"empty.txt", ""},
      {"dev/Home.zms", TextData(200, 3)},
  };
}

// Builds an archive in memory (a memory file system file named "a.zac").
std::string BuildInMemory(const std::map<std::string, std::string>& files, bool packed, uint32_t alignment,
                          uint32_t block) {
  zIOMemoryFS fs;
  zStream out;
  // The archive is written through a zStream onto the memory file system, then the whole file is
  // read back as bytes.
  out.Attach(&fs, fs.Open("a.zac", false, true, false));
  zArchive archive;
  archive.SetPackedVariant(packed);
  archive.SetAlignment(alignment);
  archive.SetBlockSize(block);
  EXPECT_TRUE(archive.Create(&out));
  for (const auto& [name, data] : files) EXPECT_TRUE(archive.Add(Z(name), data.data(), data.size(), 6));
  EXPECT_TRUE(archive.Close());
  out.Close();
  // Reopening only after out.Close makes Size include everything the stream wrote.
  zIOHandle* h = fs.Open("a.zac", true, false, false);
  std::string bytes(static_cast<size_t>(fs.Size(h)), '\0');
  fs.Read(h, bytes.data(), bytes.size());
  fs.Close(h);
  return bytes;
}

// Opens bytes as an archive through a memory file system.
struct MemoryArchive {
  zIOMemoryFS fs;
  zStream stream;
  zArchive archive;
  bool Open(const std::string& bytes) {
    // Fails when the file cannot be added or when OpenRead refuses the bytes, such as a bad magic
    // or a too-short header.
    if (!fs.AddFile("a.zac", bytes.data(), bytes.size())) return false;
    stream.Attach(&fs, fs.Open("a.zac", true, false, false));
    return archive.OpenRead(&stream);
  }
  std::string Read(const zArchiveEntry& e) {
    std::string out(e.length, '\0');
    // A failed read yields a marker text, so EXPECT_EQ shows it next to the expected contents.
    if (!archive.ReadEntry(e, out.data())) return "<failed>";
    return out;
  }
};

}  // namespace

using ArchiveTest = FileLayerTest;

TEST_F(ArchiveTest, BuilderAndScannerRoundTripInEveryLayout) {
  auto files = SmallContents();
  // The layouts are the packed variant, the aligned variant with no alignment, with 16, with 2048
  // and 4096-byte blocks, and with 3 and 7, which are not powers of two.
  struct Layout { bool packed; uint32_t alignment, block; } layouts[] = {
      {true, 0, 0}, {false, 0, 0}, {false, 16, 0}, {false, 2048, 4096}, {false, 3, 7}};
  for (const Layout& l : layouts) {
    SCOPED_TRACE(testing::Message() << l.packed << " " << l.alignment << " " << l.block);
    std::string bytes = BuildInMemory(files, l.packed, l.alignment, l.block);
    EXPECT_EQ(zGetLE32(bytes.data()), l.packed ? zArchive::kMagicPacked : zArchive::kMagicAligned);
    if (l.block) {
      // A block size pads the whole file to a multiple of it.
      EXPECT_EQ(bytes.size() % l.block, 0u);
    }
    MemoryArchive m;
    ASSERT_TRUE(m.Open(bytes));
    EXPECT_TRUE(m.archive.EndMarkerFound());
    EXPECT_FALSE(m.archive.IsDamaged());
    // The packed variant reports alignment 0 whatever was set.
    EXPECT_EQ(m.archive.Alignment(), l.packed ? 0u : l.alignment);
    ASSERT_EQ(m.archive.Index().Count(), 4);
    // Index order is the order of adding (here the map's sorted order).
    int i = 0;
    for (const auto& [name, data] : files) {
      const zArchiveEntry* e = m.archive.Index().At(i++);
      EXPECT_EQ(e->name, Z(name));
      if (l.alignment) {
        EXPECT_EQ(e->offset % l.alignment, 0u);
      }
      EXPECT_EQ(m.Read(*e), data) << name;
    }
    const zArchiveEntry* text = m.archive.Find("scripts/main.nut");
    // Compressed entries carry method 1 and raw entries method 0.
    EXPECT_EQ(text->method, 1);
    EXPECT_LT(text->compressed_length, 3000u);
    const zArchiveEntry* noise = m.archive.Find("noise.bin");
    EXPECT_EQ(noise->method, 0);
    // A scan reports a raw entry's compressed length equal to its length, while the builder's own
    // index keeps 0 (see the build-mode and saved-index tests).
    EXPECT_EQ(noise->compressed_length, noise->length);  // scanned raw entries
    // Look-up is case-sensitive.
    EXPECT_EQ(m.archive.Find("Noise.bin"), nullptr);      // exact names only
  }
}

TEST_F(ArchiveTest, HandMadeAlignedArchive) {
  // Alignment 8, block size 32; every field starts on a multiple of 8.
  std::string f(128, '\0');
  // Builds the aligned layout by hand. Each field sits at the next multiple of 8: magic 0,
  // alignment 4, block size 8, name length 16, name 24, flags 32, length 40, data 48.
  auto put32 = [&](size_t at, uint32_t v) { zPutLE32(&f[at], v); };
  put32(0, 0x5A415244);
  put32(4, 8);
  put32(8, 32);
  put32(16, 5);                  // name length
  std::memcpy(&f[24], "a.txt", 5);
  // A raw entry has no compressed-length field, so its data follows the length at 48, the offset
  // the scanner must report.
  f[32] = 0;                      // flags: raw
  put32(40, 5);                   // length
  std::memcpy(&f[48], "hello", 5);
  // The second entry continues the same way: name length 56, name 64, flags 72, length 80,
  // compressed length 88, data 96.
  put32(56, 1);
  f[64] = 'z';
  f[72] = 1;                      // flags: zlib
  uint8_t packed[64];
  uLongf packed_length = sizeof packed;
  // Uses zlib's own compress2 at level 9, so the scanner is checked against a stream the builder
  // did not produce.
  ASSERT_EQ(compress2(packed, &packed_length, reinterpret_cast<const Bytef*>("zzzzzzzzzzzzzzzz"), 16, 9), Z_OK);
  put32(80, 16);
  put32(88, static_cast<uint32_t>(packed_length));
  std::memcpy(&f[96], packed, packed_length);
  size_t end = 96 + packed_length;
  f.resize(end);
  // Four 0xFF bytes end the entries, then 0xFF padding rounds the file up to the 32-byte block
  // size.
  f.append("\xFF\xFF\xFF\xFF", 4);
  f.append(32 - f.size() % 32, '\xFF');

  // The capture is registered before opening, so the scan's messages are recorded; SetVerbose adds
  // the per-entry lines checked below.
  zLogCapture capture;
  MemoryArchive m;
  m.archive.SetVerbose(true);
  ASSERT_TRUE(m.Open(f));
  ASSERT_EQ(m.archive.Index().Count(), 2);
  const zArchiveEntry* a = m.archive.Find("a.txt");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->offset, 48u);
  EXPECT_EQ(m.Read(*a), "hello");
  const zArchiveEntry* z = m.archive.Find("z");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->offset, 96u);
  EXPECT_EQ(z->method, 1);
  EXPECT_EQ(m.Read(*z), std::string(16, 'z'));
  EXPECT_TRUE(m.archive.EndMarkerFound());
  EXPECT_FALSE(m.archive.IsDamaged());
  EXPECT_TRUE(capture.Contains("No index provided, please wait while scanning archive...\n"));
  EXPECT_TRUE(capture.Contains("New entry: 'a.txt'\n"));
  EXPECT_TRUE(capture.Contains("[method = 0, len = 5, clen = 5, offset = 48].\n"));
  EXPECT_TRUE(capture.Contains("Done, index table built.\n"));
}

TEST_F(ArchiveTest, TruncationAtEveryByteNeverYieldsWrongData) {
  auto files = SmallContents();
  for (bool packed : {true, false}) {
    // The aligned build uses alignment 8 and 16-byte blocks.
    std::string full = BuildInMemory(files, packed, packed ? 0 : 8, packed ? 0 : 16);
    for (size_t cut = 0; cut < full.size(); ++cut) {
      MemoryArchive m;
      if (!m.Open(full.substr(0, cut))) {
        // Any prefix of 16 bytes or more must open, with whatever entries fit.
        EXPECT_LT(cut, 16u) << "only a cut header may refuse to open";
        continue;
      }
      // No truncated copy may look whole. In the aligned build the final 16 bytes may be block
      // padding, so cuts there are exempt.
      EXPECT_FALSE(m.archive.EndMarkerFound() && !m.archive.IsDamaged() &&
                   m.archive.Index().Count() == 4 && cut < full.size() - (packed ? 0 : 16))
          << cut;
      // Every entry listed for a prefix must read back exactly.
      for (int i = 0; i < m.archive.Index().Count(); ++i) {
        const zArchiveEntry* e = m.archive.Index().At(i);
        ASSERT_TRUE(files.count(e->name.CStr())) << cut;
        EXPECT_EQ(m.Read(*e), files[e->name.CStr()]) << cut << " " << e->name.CStr();
      }
    }
  }
}

TEST_F(ArchiveTest, DamageIsReportedNotServed) {
  auto files = SmallContents();
  std::string good = BuildInMemory(files, true, 0, 0);
  size_t offset;
  {
    MemoryArchive m;
    ASSERT_TRUE(m.Open(good));
    offset = m.archive.Find("scripts/main.nut")->offset;
  }
  // A flipped byte inside compressed data: the entry fails to inflate.
  std::string flipped = good;
  // Flipping a byte 40 bytes into the compressed data makes inflation fail at read time, not at
  // open.
  flipped[offset + 40] ^= 0x55;
  {
    MemoryArchive m;
    ASSERT_TRUE(m.Open(flipped));
    zLogCapture capture;
    EXPECT_EQ(m.Read(*m.archive.Find("scripts/main.nut")), "<failed>");
    EXPECT_TRUE(capture.Contains("zArchive::ReadEntry"));
  }
  // A compressed length that runs past the file: scanning stops, damaged.
  std::string past = good;
  // In the packed layout the four bytes just before an entry's data hold its compressed length,
  // and the four before those its length, as this edit and the next one rely on.
  zPutLE32(&past[offset - 4], 0x7FFFFFF0);
  {
    zLogCapture capture;
    MemoryArchive m;
    ASSERT_TRUE(m.Open(past));
    EXPECT_TRUE(m.archive.IsDamaged());
    EXPECT_EQ(m.archive.Find("scripts/main.nut"), nullptr);
    EXPECT_TRUE(capture.Contains("Damaged archive"));
  }
  // A declared length no zlib stream of that size can produce: left out.
  std::string ratio = good;
  zPutLE32(&ratio[offset - 8], 0xFFFFFFF0);
  {
    MemoryArchive m;
    ASSERT_TRUE(m.Open(ratio));
    EXPECT_TRUE(m.archive.IsDamaged());
    EXPECT_EQ(m.archive.Find("scripts/main.nut"), nullptr);
    // Only the bad entry is dropped; the other three are still indexed.
    EXPECT_EQ(m.archive.Index().Count(), 3);  // the scan went on
  }
  // Wrong magic.
  {
    zLogCapture capture;
    MemoryArchive m;
    EXPECT_FALSE(m.Open("JUNKJUNKJUNK"));
    EXPECT_TRUE(capture.Contains("[!] zArchive::OpenRead"));
    EXPECT_TRUE(capture.Contains("Invalid archive type 'KNUJ'"));
  }
}

TEST_F(ArchiveTest, BuilderRefusesBadEntries) {
  zIOMemoryFS fs;
  zStream out;
  out.Attach(&fs, fs.Open("a.zac", false, true, false));
  zArchive archive;
  // Add is refused before Create.
  EXPECT_FALSE(archive.Add("x", "1", 1, 6));  // not building
  ASSERT_TRUE(archive.Create(&out));
  // A level of -1 is accepted, and the entry's compressed length of 0 below marks it as raw.
  EXPECT_TRUE(archive.Add("x", "1", 1, -1));
  EXPECT_FALSE(archive.Add("x", "2", 1, 6));  // duplicate
  EXPECT_FALSE(archive.Add("", "2", 1, 6));
  // A 512-byte name is refused and a 511-byte name accepted, so the limit lies between them.
  EXPECT_FALSE(archive.Add(Z(std::string(512, 'n')), "2", 1, 6));
  EXPECT_TRUE(archive.Add(Z(std::string(511, 'n')), "2", 1, 6));
  EXPECT_EQ(archive.Find("x")->compressed_length, 0u);  // raw, added by the builder
  std::vector<char> buffer(1);
  // ReadEntry is refused while the archive is being built.
  EXPECT_FALSE(archive.ReadEntry("x", buffer.data()));  // build mode
  EXPECT_TRUE(archive.Close());
}

TEST_F(ArchiveTest, ArchiveFileSystemModesAndSeeks) {
  kvtest::TempDir dir;
  zIOArchiveFS build;
  zLogCapture capture;
  // The third argument opens the archive for building, which rejects read handles.
  ASSERT_TRUE(build.Connect(Z(dir.File("b.zac")), nullptr, true));
  EXPECT_TRUE(capture.Contains("[H] Filesystem connecting to archive '" + dir.File("b.zac") + "'...\n"));
  EXPECT_EQ(build.Open("a", true, false, false), nullptr);
  EXPECT_TRUE(capture.Contains("Cannot create read handle (r/w mode error).\n"));
  zIOHandle* w = build.Open("hundred.txt", false, true, false);
  ASSERT_NE(w, nullptr);
  std::string hundred = TextData(100, 9);
  EXPECT_EQ(build.Write(w, hundred.data(), 100), 100u);
  // A second Write on the same handle stores nothing and returns 0.
  EXPECT_EQ(build.Write(w, hundred.data(), 100), 0u);  // one entry per handle
  EXPECT_TRUE(build.Close(w));
  EXPECT_TRUE(build.Disconnect());

  zIOArchiveFS fs;
  ASSERT_TRUE(fs.Connect(Z(dir.File("b.zac"))));
  EXPECT_STREQ(fs.Name(), "Archive");
  EXPECT_EQ(fs.Capabilities(), 75);
  EXPECT_TRUE(fs.Exists("hundred.txt"));
  EXPECT_FALSE(fs.Exists("Hundred.txt"));
  EXPECT_EQ(fs.Open("hundred.txt", true, true, false), nullptr);
  EXPECT_TRUE(capture.Contains("Cannot create write handle (r/w mode error).\n"));
  EXPECT_EQ(fs.Open("hundred.txt", true, false, true), nullptr);
  EXPECT_TRUE(capture.Contains("Append mode is not supported.\n"));
  zIOHandle* h = fs.Open("hundred.txt", true, false, false);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(fs.Size(h), 100);
  // whence 0 counts from the start, 1 from the current position, 2 from the end; any other value
  // succeeds without moving. A target outside 0 to 100 fails and keeps the position: {101, 0}
  // stays at 50, and {1, 1} from 100 would give 101, so it stays at 100.
  struct Case { int64_t offset; int whence; bool ok; int64_t position; } cases[] = {
      {50, 0, true, 50}, {101, 0, false, 50}, {50, 1, true, 100}, {1, 1, false, 100},
      {-100, 2, true, 0}, {-101, 2, false, 0}, {1, 2, false, 0},  {0, 2, true, 100},
      {7, 9, true, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fs.Seek(h, c.offset, c.whence), c.ok) << c.offset << " " << c.whence;
    EXPECT_EQ(fs.Tell(h), c.position) << c.offset << " " << c.whence;
  }
  ASSERT_TRUE(fs.Seek(h, 90, 0));
  char tail[20];
  // From 90 only 10 of the 100 bytes remain, so the 20-byte read returns 10.
  EXPECT_EQ(fs.Read(h, tail, 20), 10u);
  EXPECT_EQ(std::string(tail, 10), hundred.substr(90));
  zIOArchiveFS other;
  // A handle closed through a different archive file system is refused and logged.
  EXPECT_FALSE(other.Close(h));
  EXPECT_TRUE(capture.Contains("zIOArchiveFS::Close"));
  EXPECT_TRUE(fs.Close(h));
}

TEST_F(ArchiveTest, ConcurrentReadsFromTwoThreads) {
  kvtest::TempDir dir;
  std::string raw = NoiseData(1 << 20, 5);
  std::string text = TextData(1 << 20, 6);
  {
    zArchive builder;
    ASSERT_TRUE(builder.Create(Z(dir.File("c.zac"))));
    ASSERT_TRUE(builder.Add("raw.bin", raw.data(), raw.size(), 6));
    ASSERT_TRUE(builder.Add("text.txt", text.data(), text.size(), 6));
    ASSERT_TRUE(builder.Close());
  }
  zIOArchiveFS fs;
  ASSERT_TRUE(fs.Connect(Z(dir.File("c.zac"))));
  ASSERT_EQ(fs.Archive().Find("raw.bin")->method, 0);
  ASSERT_EQ(fs.Archive().Find("text.txt")->method, 1);
  std::atomic<int> wrong{0};
  // Parity of round + seed differs between the two seeds, so in every round one thread reads the
  // raw entry while the other reads the compressed one.
  auto worker = [&](uint32_t seed) {
    uint32_t x = seed;
    for (int round = 0; round < 40; ++round) {
      const char* name = (round + seed) % 2 ? "raw.bin" : "text.txt";
      const std::string& expected = (round + seed) % 2 ? raw : text;
      zIOHandle* h = fs.Open(name, true, false, false);
      if (!h) { ++wrong; continue; }
      char chunk[4096];
      for (int i = 0; i < 64; ++i) {
        x = x * 1664525u + 1013904223u;
        // The offset stays below size minus 4096, so every chunk lies wholly inside the entry.
        int64_t at = x % (expected.size() - sizeof chunk);
        if (!fs.Seek(h, at, 0) || fs.Read(h, chunk, sizeof chunk) != sizeof chunk ||
            std::memcmp(chunk, expected.data() + at, sizeof chunk) != 0)
          ++wrong;
      }
      fs.Close(h);
    }
  };
  std::thread a(worker, 1), b(worker, 2);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
  // Every handle opened by the workers was closed.
  EXPECT_EQ(fs.OpenHandleCount(), 0);
}

TEST_F(ArchiveTest, HashedLookUpMatchesTheLinearWalk) {
  zIOMemoryFS fs;
  zStream out;
  out.Attach(&fs, fs.Open("a.zac", false, true, false));
  zArchive archive;
  ASSERT_TRUE(archive.Create(&out));
  // 3000 names spread over 17 directories; each entry's data is its own name.
  for (int i = 0; i < 3000; ++i) {
    std::string name = "dir" + std::to_string(i % 17) + "/file" + std::to_string(i) + ".tga";
    ASSERT_TRUE(archive.Add(Z(name), name.data(), name.size(), -1));
  }
  const zArchiveIndex& index = archive.Index();
  for (int i = 0; i < 3000; i += 7) {
    const zArchiveEntry* e = index.At(i);
    EXPECT_EQ(index.Find(e->name), e);
    EXPECT_EQ(index.FindLinear(e->name), e);
  }
  // A name cut short and a name differing only in case must both miss.
  EXPECT_EQ(index.Find("dir0/file0.tg"), nullptr);
  EXPECT_EQ(index.Find("DIR0/file0.tga"), nullptr);
  archive.Close();
}

TEST_F(ArchiveTest, IndexDocumentRoundTripAndBadEntries) {
  kvtest::TempDir dir;
  auto files = SmallContents();
  {
    zArchive builder;
    ASSERT_TRUE(builder.Create(Z(dir.File("g.zac"))));
    for (const auto& [name, data] : files) ASSERT_TRUE(builder.Add(Z(name), data.data(), data.size(), 6));
    // SaveIndex runs before Close and writes a ZML text index naming methods as "Zlib" and "Raw".
    ASSERT_TRUE(builder.SaveIndex(Z(dir.File("g.idx"))));
    ASSERT_TRUE(builder.Close());
  }
  std::string text = kvtest::ReadFile(dir.File("g.idx"));
  EXPECT_NE(text.find("Index"), std::string::npos);
  EXPECT_NE(text.find("\"Zlib\""), std::string::npos);
  EXPECT_NE(text.find("\"Raw\""), std::string::npos);
  {
    zLogCapture capture;
    zArchive archive;
    ASSERT_TRUE(archive.OpenRead(Z(dir.File("g.zac")), dir.File("g.idx").c_str()));
    EXPECT_TRUE(capture.Contains("[|] Loading archive index '" + dir.File("g.idx") + "'...\n"));
    EXPECT_TRUE(capture.Contains("[|] Done, found 4 entries.\n"));
    ASSERT_EQ(archive.Index().Count(), 4);
    for (const auto& [name, data] : files) {
      const zArchiveEntry* e = archive.Find(Z(name));
      ASSERT_NE(e, nullptr) << name;
      std::string back(e->length, '\0');
      EXPECT_TRUE(archive.ReadEntry(*e, back.data()));
      EXPECT_EQ(back, data);
    }
    // The loaded index carries the builder's compressed length of 0 for a raw entry, unlike a
    // scan.
    EXPECT_EQ(archive.Find("noise.bin")->compressed_length, 0u);  // as the builder wrote it
  }
  // Hand-written index: one good entry and one of each fault.
  const zArchiveEntry* real;
  zArchive scanned;
  ASSERT_TRUE(scanned.OpenRead(Z(dir.File("g.zac"))));
  real = scanned.Find("dev/Home.zms");
  // The good entry copies a scanned entry's real numbers, so it points at real data in g.zac.
  std::string good = "<Entry=<ID=\"dev/Home.zms\"><CompLen=" + std::to_string(real->compressed_length) +
                     "><Len=" + std::to_string(real->length) + "><Offset=" + std::to_string(real->offset) +
                     "><Method=\"Zlib\">>";
  // "no method" and "typed" give the two incomplete-entry messages, "odd" the unknown method,
  // "past" and "ratio" the does-not-fit errors, and <Other> the warning. Only the good entry
  // remains, and the archive is marked damaged.
  std::string index = "<ZML=1.0>\n<Index=" + good +
                      "<Entry=<ID=\"no method\"><CompLen=0><Len=1><Offset=0>>"
                      "<Entry=<ID=\"typed\"><CompLen=0><Len=\"1\"><Offset=0><Method=\"Raw\">>"
                      "<Entry=<ID=\"odd\"><CompLen=0><Len=1><Offset=0><Method=\"Lzma\">>"
                      "<Entry=<ID=\"past\"><CompLen=0><Len=100000><Offset=0><Method=\"Raw\">>"
                      "<Entry=<ID=\"ratio\"><CompLen=1><Len=100000><Offset=0><Method=\"Zlib\">>"
                      "<Other=1>>\n";
  ASSERT_TRUE(dir.Write("bad.idx", index));
  zLogCapture capture;
  zArchive archive;
  ASSERT_TRUE(archive.OpenRead(Z(dir.File("g.zac")), dir.File("bad.idx").c_str()));
  EXPECT_EQ(archive.Index().Count(), 1);
  EXPECT_NE(archive.Find("dev/Home.zms"), nullptr);
  EXPECT_TRUE(archive.IsDamaged());
  std::string log = capture.Text();
  size_t incomplete = 0;
  for (size_t at = log.find("Incomplete index entry.\n"); at != std::string::npos;
       at = log.find("Incomplete index entry.\n", at + 1))
    ++incomplete;
  EXPECT_EQ(incomplete, 2u);
  EXPECT_TRUE(capture.Contains("[!] zArchiveIndex::Load"));
  EXPECT_TRUE(capture.Contains("Unknown method 'Lzma'"));
  EXPECT_TRUE(capture.Contains("[*] zArchiveIndex::Load"));
  EXPECT_TRUE(capture.Contains("Unexpected tag <Other> in <Index>.\n"));
  EXPECT_TRUE(capture.Contains("'past' does not fit"));
  EXPECT_TRUE(capture.Contains("'ratio' does not fit"));
  // A missing index file makes OpenRead fail instead of falling back to a scan.
  EXPECT_FALSE(archive.OpenRead(Z(dir.File("g.zac")), dir.File("missing.idx").c_str()));
}

namespace {

// A memory file system whose writes stop after a byte budget, as a full disk
// would.
class FullDiskFS : public zIOMemoryFS {
 public:
  // Bytes still accepted. Once the budget is spent, writes fall short, and they return 0 when it
  // is 0.
  size_t budget = 0;
  size_t Write(zIOHandle* handle, const void* data, size_t size) override {
    size_t n = size < budget ? size : budget;
    budget -= n;
    return n ? zIOMemoryFS::Write(handle, data, n) : 0;
  }
};

}  // namespace

TEST_F(ArchiveTest, BuilderReportsEveryFailedWrite) {
  auto files = SmallContents();
  // The full size of an identical build without a budget. Every smaller budget, in steps of 3,
  // must make some call fail.
  size_t full = BuildInMemory(files, false, 8, 64).size();
  zLogCapture quiet;
  for (size_t budget = 0; budget < full; budget += 3) {
    FullDiskFS fs;
    fs.budget = budget;
    zStream out;
    out.Attach(&fs, fs.Open("a.zac", false, true, false));
    zArchive archive;
    archive.SetAlignment(8);
    archive.SetBlockSize(64);
    bool ok = archive.Create(&out);
    // After the first failure, && skips the remaining Adds.
    for (const auto& [name, data] : files) ok = ok && archive.Add(Z(name), data.data(), data.size(), 6);
    // Close is evaluated first, so it still runs after an earlier failure and its own failure
    // counts too.
    ok = archive.Close() && ok;
    EXPECT_FALSE(ok) << budget;
  }
}
