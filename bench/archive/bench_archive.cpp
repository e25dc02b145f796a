// Archive benchmarks.
//
// Throughput: a ~200 MB archive of mixed zlib and raw entries is generated in
// a temporary folder, then every entry is read
//   - through the file-system layer (archive file system current, zStream
//     open / size / read / close per entry), and
//   - the machine's limit: the same bytes with plain pread, plus zlib
//     uncompress for the compressed entries, into reused buffers.
// Both run in the same process on a warm page cache; the summary prints both
// rates (uncompressed MB/s) and their ratio (target: at least 0.9).
//
// Look-up: an archive index of 20,000 names, every name looked up through
// the hash table, and a sample through the plain linear walk.
//
// Environment: KV_BENCH_ARCHIVE_MB overrides the archive size (default 200).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/filesystem/zarchive.h"
#include "framework/filesystem/zfilesystem.h"
#include "framework/filesystem/zioarchivefs.h"
#include "framework/filesystem/ziomemoryfs.h"
#include "framework/filesystem/zstream.h"

namespace {

// Results of Generate: the temporary folder, the archive path inside it, the archive's size on
// disk, the sum of all entry sizes before compression, and every entry name in the order added.
struct Generated {
  std::string dir;
  std::string file;
  uint64_t file_bytes = 0;
  uint64_t plain_bytes = 0;
  std::vector<std::string> names;
};

Generated g_data;
zIOArchiveFS* g_fs = nullptr;
// Best wall-clock seconds of one full pass per read method; 1e30 marks "never ran", which main
// tests with < 1e29 before printing rates.
double g_best_layer = 1e30, g_best_limit = 1e30;

uint64_t g_rng = 0x243F6A8885A308D3ull;
// Xorshift step on a fixed seed, so every run generates the same entry sizes, text and noise.
uint64_t Next() {
  g_rng ^= g_rng << 13;
  g_rng ^= g_rng >> 7;
  g_rng ^= g_rng << 17;
  return g_rng;
}

// Text that deflates to roughly 35-45 %: words, numbers and punctuation.
void FillText(std::vector<uint8_t>& out, size_t size) {
  static const char* words[] = {"<Item=", "<Position=", "<Vector=", "\"scene\"", "camera", "light", "motion",
                                "trigger", ">\n", "  ", "<Material=", "diffuse", "<Texture=\"", ".tga\">",
                                "function ", "local ", "return ", "if (", ") {\n", "}\n"};
  out.resize(size);
  size_t i = 0;
  while (i < size) {
    uint64_t r = Next();
    char piece[32];
    int n;
    // The low bit picks a word or a number; with it clear, e.g. (r >> 8) % 1000 = 42 and (r >> 24)
    // % 1000 = 7 give "42.007 ", 7 characters.
    if (r & 1) {
      const char* w = words[(r >> 1) % 20];
      n = static_cast<int>(std::strlen(w));
      std::memcpy(piece, w, static_cast<size_t>(n));
    } else {
      n = std::snprintf(piece, sizeof piece, "%d.%03d ", static_cast<int>((r >> 8) % 1000),
                        static_cast<int>((r >> 24) % 1000));
    }
    // The last piece is cut to fit, so out ends exactly at size.
    size_t take = std::min(static_cast<size_t>(n), size - i);
    std::memcpy(out.data() + i, piece, take);
    i += take;
  }
}

void FillNoise(std::vector<uint8_t>& out, size_t size) {
  out.resize(size);
  // Fills only whole 8-byte steps; when size is not a multiple of 8 the last size % 8 bytes keep
  // what resize left there from the previous entry, or zero.
  for (size_t i = 0; i + 8 <= size; i += 8) {
    uint64_t r = Next();
    std::memcpy(out.data() + i, &r, 8);
  }
}

bool Generate(uint64_t target_mb) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kvbench.XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  g_data.dir = pattern;
  g_data.file = pattern + "/bench.zac";
  zArchive archive;
  if (!archive.Create(zString(g_data.file.c_str()))) return false;
  // Target in bytes; 200 MB gives 209,715,200.
  uint64_t target = target_mb << 20;
  std::vector<uint8_t> bytes;
  uint64_t written = 0;
  // Stops once the stored bytes reach the target, so the file, not the uncompressed total, follows
  // KV_BENCH_ARCHIVE_MB. Even i are text (.nut), odd i noise (.ogg).
  for (int i = 0; written < target; ++i) {
    // Next() % 1,835,008 added to 262,144 gives at most 2,097,151 bytes, so every entry fits the 4
    // MB read buffers of both benchmarks.
    size_t size = (256u << 10) + static_cast<size_t>(Next() % (1792u << 10));  // 256 KB .. 2 MB
    bool text = i % 2 == 0;
    if (text) FillText(bytes, size); else FillNoise(bytes, size);
    std::string name = (text ? "scripts/file" : "sounds/file") + std::to_string(i) + (text ? ".nut" : ".ogg");
    if (!archive.Add(zString(name.c_str()), bytes.data(), bytes.size(), 6)) return false;
    const zArchiveEntry* e = archive.Find(zString(name.c_str()));
    // Counts what the entry occupies in the file: the compressed length when it was stored with
    // zlib (method 1), the plain length otherwise.
    written += e->method == 1 ? e->compressed_length : e->length;
    g_data.plain_bytes += size;
    g_data.names.push_back(name);
  }
  if (!archive.Close()) return false;
  g_data.file_bytes = std::filesystem::file_size(g_data.file);
  return true;
}

void BM_ReadThroughLayer(benchmark::State& state) {
  std::vector<uint8_t> buffer(4u << 20);
  // Each iteration opens every entry by name through the current file system set in main, reads it
  // whole into one reused buffer and closes it.
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    uint64_t total = 0;
    for (const std::string& name : g_data.names) {
      zStream s;
      if (!s.Open(zString(name.c_str()), true)) {
        state.SkipWithError("open failed");
        return;
      }
      size_t size = static_cast<size_t>(s.Size());
      total += s.Read(buffer.data(), size);
      s.Close();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Both the "ReadThroughLayer" and "ReadThroughLayerAgain" registrations share this minimum, so
    // the summary takes the best pass of either.
    g_best_layer = std::min(g_best_layer, seconds);
    benchmark::DoNotOptimize(total);
    // Any entry read short makes the total differ from the plain byte count recorded by Generate.
    if (total != g_data.plain_bytes) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_data.plain_bytes));
}

// Reads the same entries straight from the file at their index offsets, bypassing zStream, as the
// lower bound the layer is compared with.
void BM_ReadPreadUncompress(benchmark::State& state) {
  int fd = open(g_data.file.c_str(), O_RDONLY | O_CLOEXEC);
  const zArchiveIndex& index = g_fs->Archive().Index();
  std::vector<uint8_t> buffer(4u << 20), packed(4u << 20);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    uint64_t total = 0;
    for (int i = 0; i < index.Count(); ++i) {
      const zArchiveEntry* e = index.At(i);
      if (e->method == 0) {
        total += static_cast<uint64_t>(pread(fd, buffer.data(), e->length, e->offset));
      } else {
        if (pread(fd, packed.data(), e->compressed_length, e->offset) != static_cast<ssize_t>(e->compressed_length))
          break;
        // Set to the buffer capacity for each entry, as uncompress takes the capacity in and
        // returns the decompressed length.
        uLongf out = buffer.size();
        // A short read or a failed uncompress leaves the pass early; the shortened total then
        // triggers the "short read" error below.
        if (uncompress(buffer.data(), &out, packed.data(), e->compressed_length) != Z_OK) break;
        total += out;
      }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_best_limit = std::min(g_best_limit, seconds);
    benchmark::DoNotOptimize(total);
    if (total != g_data.plain_bytes) state.SkipWithError("short read");
  }
  close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_data.plain_bytes));
}

// --- look-up ----------------------------------------------------------------------

struct LookUpArchive {
  zIOMemoryFS fs;
  zStream stream;
  zArchive archive;
  std::vector<zString> names;
  // Builds a 20,000-entry index in a memory file system, so look-ups touch no disk; names spread
  // over 40 folders, e.g. i = 1234 gives "data/level34/item_1234.zml".
  LookUpArchive() {
    stream.Attach(&fs, fs.Open("names.zac", false, true, false));
    archive.Create(&stream);
    for (int i = 0; i < 20000; ++i) {
      std::string name = "data/level" + std::to_string(i % 40) + "/item_" + std::to_string(i) + ".zml";
      names.emplace_back(name.c_str());
      archive.Add(names.back(), "x", 1, -1);
    }
    for (zString& n : names) n = zString(n.CStr());  // fresh strings: no cached hash from the build
  }
};

LookUpArchive* g_lookup = nullptr;

void BM_LookUpHashed(benchmark::State& state) {
  const zArchiveIndex& index = g_lookup->archive.Index();
  for (auto _ : state) {
    int found = 0;
    for (const zString& n : g_lookup->names) {
      zString probe(n);  // hash computed per look-up, as for a fresh name
      found += index.Find(probe) != nullptr;
    }
    // Every generated name must be found; one miss marks the run as an error.
    if (found != 20000) state.SkipWithError("missing name");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 20000));
}

void BM_LookUpLinear(benchmark::State& state) {
  const zArchiveIndex& index = g_lookup->archive.Index();
  for (auto _ : state) {
    int found = 0;
    // Probes every 50th name, 400 in all, matching the 400 items reported per iteration below.
    for (size_t i = 0; i < g_lookup->names.size(); i += 50) found += index.FindLinear(g_lookup->names[i]) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 400));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* mb = std::getenv("KV_BENCH_ARCHIVE_MB");
  // A missing variable or an unparsable value (strtoull returns 0) falls back to 200 MB.
  uint64_t target_mb = mb ? std::strtoull(mb, nullptr, 10) : 200;
  if (target_mb == 0) target_mb = 200;
  std::fprintf(stderr, "generating a %llu MB archive...\n", static_cast<unsigned long long>(target_mb));
  if (!Generate(target_mb)) {
    std::fprintf(stderr, "bench_archive: could not generate the archive\n");
    return 1;
  }
  zIOArchiveFS fs;
  if (!fs.Connect(zString(g_data.file.c_str()))) return 1;
  g_fs = &fs;
  // The archive file system must be current before the benchmarks run, as BM_ReadThroughLayer
  // opens entries by bare name; g_fs is also used by BM_ReadPreadUncompress for the index.
  zSetCurrentFS(&fs);
  LookUpArchive lookup;
  g_lookup = &lookup;

  benchmark::RegisterBenchmark("ReadThroughLayer", BM_ReadThroughLayer)->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ReadPreadUncompress", BM_ReadPreadUncompress)->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ReadThroughLayerAgain", BM_ReadThroughLayer)->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("LookUpHashed20000", BM_LookUpHashed)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("LookUpLinear20000", BM_LookUpLinear)->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();

  int compressed = 0;
  // Counts the entries stored with zlib (method 1) for the summary line.
  for (int i = 0; i < fs.Archive().Index().Count(); ++i) compressed += fs.Archive().Index().At(i)->method == 1;
  double mb_plain = static_cast<double>(g_data.plain_bytes) / (1 << 20);
  std::printf("\narchive: %.1f MB on disk, %d entries (%d zlib), %.1f MB uncompressed\n",
              static_cast<double>(g_data.file_bytes) / (1 << 20), fs.Archive().Index().Count(), compressed, mb_plain);
  if (g_best_layer < 1e29 && g_best_limit < 1e29) {
    std::printf("through the layer:     %8.1f MB/s (best of runs)\n", mb_plain / g_best_layer);
    std::printf("pread + uncompress:    %8.1f MB/s (best of runs)\n", mb_plain / g_best_limit);
    // Rates are mb_plain / seconds, so limit seconds over layer seconds is layer rate over limit
    // rate: 0.45 s through pread and 0.5 s through the layer give 0.9.
    std::printf("ratio:                 %8.3f (target >= 0.9)\n", g_best_limit / g_best_layer);
  }
  // The current file system is cleared before the archive it points at is disconnected.
  zSetCurrentFS(nullptr);
  fs.Disconnect();
  std::error_code ec;
  // The error_code overload keeps a failed removal of the temporary folder from throwing.
  std::filesystem::remove_all(g_data.dir, ec);
  benchmark::Shutdown();
  return 0;
}
