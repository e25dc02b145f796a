// Geometry speed and quality.
//
// Optimiser: our vertex-cache order (zTrilistOptimizeIndices) and
// meshoptimizer's meshopt_optimizeVertexCache on the same four meshes (a
// 16384-triangle grid, a UV sphere, and two irregular meshes: a grid with
// random diagonals and a shuffled sphere with permuted vertices). Prints the
// average cache miss ratio (ACMR) of each order on FIFO caches of 16 and 32
// entries, the ratio ours / meshoptimizer (target <= 1.05) and the time
// ratio (target <= 3).
//
// Load: a geometry of 200k vertices in the binary form, read from its text
// (parse + zGeometry::FromMetaTag) against parsing the same text and
// decoding its binary blocks, the limit any reader pays. Prints MB/s of both
// and the ratio (target >= 0.5). Times are CPU times (the machine is shared).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/korvane.h"
#include "core/zgeometry.h"
#include "core/zgeometrytrilist.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"

namespace {

// A triangle list: every three indices make one triangle, and vertices is the count the indices
// point into.
struct Mesh {
  std::vector<uint32_t> indices;
  uint32_t vertices = 0;
};

// Builds w x h quads over (w + 1) x (h + 1) row-major vertices, two triangles each: Grid(128, 64)
// gives 8385 vertices and 16384 triangles, all split along one diagonal when no generator is
// given.
Mesh Grid(int w, int h, std::mt19937* random_diagonals) {
  Mesh m;
  m.vertices = uint32_t((w + 1) * (h + 1));
  auto at = [w](int x, int y) { return uint32_t(y * (w + 1) + x); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // With a generator, one draw per quad picks the diagonal by its low bit, so the result
      // depends on the generator's state at the call.
      const bool flip = random_diagonals && ((*random_diagonals)() & 1);
      if (!flip) {
        m.indices.insert(m.indices.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1)});
        m.indices.insert(m.indices.end(), {at(x, y), at(x + 1, y + 1), at(x, y + 1)});
      } else {
        m.indices.insert(m.indices.end(), {at(x, y), at(x + 1, y), at(x, y + 1)});
        m.indices.insert(m.indices.end(), {at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)});
      }
    }
  return m;
}

// A fan at each pole and two triangles per quad between rings make 2 x segments x (rings - 1)
// triangles: Sphere(64, 128) gives 8066 vertices and 16128 triangles.
Mesh Sphere(int rings, int segments) {
  // Vertices: the poles and (rings - 1) rows of `segments`.
  Mesh m;
  const uint32_t top = 0, bottom = 1;
  m.vertices = 2 + uint32_t((rings - 1) * segments);
  auto at = [segments](int ring, int s) { return uint32_t(2 + (ring - 1) * segments + (s % segments)); };
  for (int s = 0; s < segments; ++s) m.indices.insert(m.indices.end(), {top, at(1, s + 1), at(1, s)});
  for (int r = 1; r < rings - 1; ++r)
    for (int s = 0; s < segments; ++s) {
      m.indices.insert(m.indices.end(), {at(r, s), at(r, s + 1), at(r + 1, s + 1)});
      m.indices.insert(m.indices.end(), {at(r, s), at(r + 1, s + 1), at(r + 1, s)});
    }
  for (int s = 0; s < segments; ++s) m.indices.insert(m.indices.end(), {bottom, at(rings - 1, s), at(rings - 1, s + 1)});
  return m;
}

// Renames the vertices through a random permutation, then shuffles whole triangles, so each
// triangle keeps its three corners in their winding while any locality the builder left is gone.
void Shuffle(Mesh& m, std::mt19937& random) {
  std::vector<uint32_t> permutation(m.vertices);
  for (uint32_t i = 0; i < m.vertices; ++i) permutation[i] = i;
  std::shuffle(permutation.begin(), permutation.end(), random);
  for (uint32_t& i : m.indices) i = permutation[i];
  const size_t nt = m.indices.size() / 3;
  for (size_t t = nt - 1; t > 0; --t) {
    const size_t u = random() % (t + 1);
    for (int k = 0; k < 3; ++k) std::swap(m.indices[3 * t + k], m.indices[3 * u + k]);
  }
}

const std::vector<std::pair<std::string, Mesh>>& Meshes() {
  // Built once on first use; the fixed seed and the order of calls on the one generator make the
  // irregular meshes identical in every run, and their positions match the registration order in
  // main.
  static const std::vector<std::pair<std::string, Mesh>> meshes = [] {
    std::vector<std::pair<std::string, Mesh>> out;
    std::mt19937 random(1234);
    out.emplace_back("grid16k", Grid(128, 64, nullptr));
    out.emplace_back("sphere", Sphere(64, 128));
    Mesh irregular = Grid(96, 96, &random);
    Shuffle(irregular, random);
    out.emplace_back("irregular_grid", irregular);
    Mesh shuffled = Sphere(48, 96);
    Shuffle(shuffled, random);
    out.emplace_back("shuffled_sphere", shuffled);
    return out;
  }();
  return meshes;
}

// Simulates a FIFO cache without a queue: stamp[v] is the miss count when v entered, and as each
// miss inserts one vertex and hits move nothing, v stays cached while fewer than cache_size misses
// follow. With 16 entries, a vertex entering at miss 5 hits until the count reaches 21. The large
// negative start makes each first use a miss; the result is misses per triangle.
float Acmr(const std::vector<uint32_t>& indices, uint32_t vertices, int cache_size) {
  std::vector<int64_t> stamp(vertices, -1000000000);
  int64_t misses = 0;
  for (uint32_t v : indices)
    if (misses - stamp[v] >= cache_size) stamp[v] = misses++;
  return float(misses) / float(indices.size() / 3);
}

// Both orderers return a fresh vector, so each timed call pays one output buffer and the shared
// mesh is never changed.
std::vector<uint32_t> Ours(const Mesh& m) {
  std::vector<uint32_t> out = m.indices;
  zTrilistOptimizeIndices(out, int32_t(m.vertices));
  return out;
}

std::vector<uint32_t> Peer(const Mesh& m) {
  std::vector<uint32_t> out(m.indices.size());
  meshopt_optimizeVertexCache(out.data(), m.indices.data(), m.indices.size(), m.vertices);
  return out;
}

void BM_Optimize(benchmark::State& state, int mesh, bool ours) {
  const Mesh& m = Meshes()[size_t(mesh)].second;
  for (auto _ : state) benchmark::DoNotOptimize(ours ? Ours(m) : Peer(m));
  // Items are triangles, so the rate reads as triangles per second.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(m.indices.size() / 3));
}

// --- load ----------------------------------------------------------------------------

const std::string& GeometryText() {
  // Built once, outside both load benchmarks' timed loops; seed 5 keeps the text identical from
  // run to run.
  static const std::string text = [] {
    Korvane::State().auto_setup = false;
    Korvane engine;
    zGeometry g(&engine);
    std::mt19937 random(5);
    // 447 x 447 quads have 448 x 448 = 200704 vertices; vertex i sits at (i % 448, i / 448),
    // matching the grid's row-major numbering, with a random height from 0 to 0.99.
    const Mesh grid = Grid(447, 447, nullptr);  // 200k vertices
    for (uint32_t i = 0; i < grid.vertices; ++i)
      g.vertices.push_back(zVector{float(i % 448), float(i / 448), float(random() % 100) * 0.01f, 1.0f});
    for (size_t t = 0; t < grid.indices.size() / 3; ++t) {
      // Each polygon takes the three bindings of one grid triangle, 399618 in all.
      g.polygons.push_back(zPolygon{3, 0});
      g.bindings.insert(g.bindings.end(), grid.indices.begin() + 3 * t, grid.indices.begin() + 3 * t + 3);
    }
    g.uv_set_count = 1;
    g.uvs[0].assign(g.bindings.size(), zVector2{0.5f, 0.25f});
    g.AllocateMaterials(1, true);
    g.ComputeVertexNormals(false);
    zMetaFile doc;
    doc.AddRoot(g.AsMetaTag(&doc));
    std::string out;
    doc.SaveToText(out);
    return out;
  }();
  return text;
}

// The decoded blocks end in memory the geometry owns: one fresh buffer each.
void DecodeBlocks(const zMetaTag* tag, std::vector<std::vector<uint8_t>>& blocks) {
  // Walks the whole tree depth first, children of binary tags included, giving each binary tag its
  // own buffer of exactly its size.
  for (const zMetaTag* c : tag->Children()) {
    if (c->Is(TagType_Binary)) {
      blocks.emplace_back(size_t(c->BinarySize()));
      c->GetBinary(blocks.back().data(), c->BinarySize());
    }
    DecodeBlocks(c, blocks);
  }
}

void BM_LoadGeometry(benchmark::State& state) {
  const std::string& text = GeometryText();
  // Created once and never freed, so engine set-up stays out of the timed loop; each iteration
  // still parses the text afresh.
  static Korvane* engine = new Korvane();
  for (auto _ : state) {
    zMetaFile doc;
    doc.Parse(text.data(), text.size(), "bench.zml");
    zGeometry g(engine);
    benchmark::DoNotOptimize(g.FromMetaTag(&doc, doc.Roots().First()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The same parse as BM_LoadGeometry, then only the block decoding: the floor the full load is held
// against.
void BM_ParseAndDecode(benchmark::State& state) {
  const std::string& text = GeometryText();
  for (auto _ : state) {
    zMetaFile doc;
    doc.Parse(text.data(), text.size(), "bench.zml");
    std::vector<std::vector<uint8_t>> blocks;
    DecodeBlocks(doc.Roots().First(), blocks);
    benchmark::DoNotOptimize(blocks.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LoadGeometry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndDecode)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      // CPU seconds: the machine is shared, and wall time counts the others' work.
      if (!run.error_occurred && run.iterations > 0)
        seconds_[run.benchmark_name()] = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\nVertex cache (ACMR, FIFO; ours / meshoptimizer, target <= 1.05; time target <= 3):\n");
    const auto& meshes = Meshes();
    for (size_t i = 0; i < meshes.size(); ++i) {
      const Mesh& m = meshes[i].second;
      // Computed again here, outside any timing, to score cache behaviour; the input order's ACMR
      // is printed as the baseline.
      const std::vector<uint32_t> ours = Ours(m), peer = Peer(m);
      for (int cache : {16, 32}) {
        const float a = Acmr(ours, m.vertices, cache), b = Acmr(peer, m.vertices, cache);
        std::printf("  %-16s cache %2d: input %.3f  ours %.3f  meshopt %.3f  ratio %.3f\n", meshes[i].first.c_str(),
                    cache, Acmr(m.indices, m.vertices, cache), a, b, a / b);
      }
      // These keys must match the names registered in main; the time ratio is skipped when a
      // filter left either run out.
      auto o = seconds_.find("BM_Optimize/ours/" + meshes[i].first);
      auto p = seconds_.find("BM_Optimize/meshopt/" + meshes[i].first);
      if (o != seconds_.end() && p != seconds_.end() && p->second > 0)
        std::printf("  %-16s time ours / meshopt = %.2f\n", meshes[i].first.c_str(), o->second / p->second);
    }
    auto load = seconds_.find("BM_LoadGeometry"), limit = seconds_.find("BM_ParseAndDecode");
    if (load != seconds_.end() && limit != seconds_.end() && load->second > 0) {
      // The ratio is limit time over load time, the share of parse-and-decode speed the full load
      // reaches: 0.08 s against 0.2 s gives 0.40, below target.
      const double mb = double(GeometryText().size()) / 1048576.0;
      std::printf("\nGeometry load: %.1f MB/s, parse and decode %.1f MB/s, ratio %.2f (target >= 0.5)\n",
                  mb / load->second, mb / limit->second, limit->second / load->second);
    }
  }

 private:
  std::map<std::string, double> seconds_;  // CPU time per iteration
};

}  // namespace

int main(int argc, char** argv) {
  // Freed memory stays with the process for every benchmark alike: the
  // figures measure the work, not this machine's page-fault cost.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  // Blocks up to 256 MiB come from the heap, and up to 1 GiB freed at its top is kept rather than
  // trimmed.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // One pair per mesh, named as the reporter looks them up; calling Meshes() here also builds the
  // meshes before anything is timed.
  for (size_t i = 0; i < Meshes().size(); ++i) {
    const std::string name = Meshes()[i].first;
    benchmark::RegisterBenchmark(("BM_Optimize/ours/" + name).c_str(), BM_Optimize, int(i), true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Optimize/meshopt/" + name).c_str(), BM_Optimize, int(i), false)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
