// zGeometryTrilist::Optimize: greedy vertex-cache ordering with Forsyth's
// linear score over a simulated 32-entry cache.
//
// Each step takes the unused triangle with the highest score sum (lower
// number on ties). Instead of scanning every triangle per step, the search
// is split in two: a triangle that touches the cache has its sum recomputed
// from the cached vertices' lists each step; every other triangle keeps its
// sum in a max-heap, because its vertices' scores only change when one of
// them is pushed out of the cache (the moment its entry is renewed). Stale
// heap entries (used, renewed or now touching the cache) are dropped when
// they reach the top. The order is exactly the one of the full scan.
#include <algorithm>
#include <cmath>

#include "core/zgeometrytrilist.h"
#include "framework/data_structure/zlog.h"

namespace {

// The score function tabulated for small counts (exactly its values: the
// tables are filled by the function itself).
constexpr int32_t kScoreTableRemaining = 64;
struct ScoreTable {
  float value[kTrilistCacheSize + 1][kScoreTableRemaining];
  ScoreTable() {
    for (int32_t p = -1; p < kTrilistCacheSize; ++p)
      for (int32_t r = 0; r < kScoreTableRemaining; ++r) value[p + 1][r] = zTrilistVertexScore(p, r);
  }
  float operator()(int32_t position, int32_t remaining) const {
    return remaining < kScoreTableRemaining ? value[position + 1][remaining] : zTrilistVertexScore(position, remaining);
  }
};

}  // namespace

float zTrilistVertexScore(int32_t position, int32_t remaining) {
  if (remaining <= 0) return -1.0f;
  float cache = 0.0f;
  if (position >= 0 && position < 3)
    cache = 0.75f;
  else if (position >= 3 && position < kTrilistCacheSize)
    cache = std::pow(1.0f - static_cast<float>(position - 3) / 29.0f, 1.5f);
  return cache + 2.0f * std::pow(static_cast<float>(remaining), -0.5f);
}

namespace {

struct Entry {
  float sum;
  uint32_t triangle;
  uint32_t version;
};
// Heap order: the greatest sum on top, the lower triangle number on ties.
struct Lower {
  bool operator()(const Entry& a, const Entry& b) const {
    return a.sum < b.sum || (a.sum == b.sum && a.triangle > b.triangle);
  }
};

bool Better(float a_sum, uint32_t a, float b_sum, uint32_t b) { return a_sum > b_sum || (a_sum == b_sum && a < b); }

}  // namespace

bool zTrilistOptimizeIndices(std::vector<uint32_t>& indices, int32_t vertex_count) {
  if (vertex_count <= 0 || indices.size() % 3 != 0) return false;
  const size_t nt = indices.size() / 3;
  if (nt == 0) return true;
  const uint32_t nv = static_cast<uint32_t>(vertex_count);
  for (uint32_t i : indices)
    if (i >= nv) return false;

  std::vector<int32_t> remaining(nv, 0);
  for (uint32_t i : indices) ++remaining[i];
  // Vertex-to-triangle lists (a triangle naming a vertex twice is listed twice).
  std::vector<uint32_t> start(nv + 1, 0);
  for (uint32_t v = 0; v < nv; ++v) start[v + 1] = start[v] + static_cast<uint32_t>(remaining[v]);
  std::vector<uint32_t> triangles_of(indices.size());
  {
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t k = 0; k < indices.size(); ++k) triangles_of[fill[indices[k]]++] = static_cast<uint32_t>(k / 3);
  }
  // Live part of each vertex's list: used triangles are swapped out of it.
  std::vector<uint32_t> live(nv);
  for (uint32_t v = 0; v < nv; ++v) live[v] = start[v + 1] - start[v];
  static const ScoreTable table;
  std::vector<float> score(nv, 0.0f);
  std::vector<int32_t> position(nv, -1);
  std::vector<uint32_t> version(nt, 0);
  std::vector<uint8_t> used(nt, 0);
  int32_t cache[kTrilistCacheSize];
  std::fill(cache, cache + kTrilistCacheSize, -1);

  auto sum_of = [&](uint32_t t) {
    return score[indices[3 * t]] + score[indices[3 * t + 1]] + score[indices[3 * t + 2]];
  };
  auto touching = [&](uint32_t t) {
    return position[indices[3 * t]] >= 0 || position[indices[3 * t + 1]] >= 0 || position[indices[3 * t + 2]] >= 0;
  };
  std::vector<Entry> heap;
  heap.reserve(nt * 2);
  for (uint32_t t = 0; t < nt; ++t) heap.push_back(Entry{0.0f, t, 0});
  std::make_heap(heap.begin(), heap.end(), Lower());
  auto renew = [&](uint32_t v) {
    for (uint32_t k = start[v]; k < start[v] + live[v]; ++k) {
      const uint32_t t = triangles_of[k];
      if (used[t] || touching(t)) continue;
      heap.push_back(Entry{sum_of(t), t, ++version[t]});
      std::push_heap(heap.begin(), heap.end(), Lower());
    }
  };

  std::vector<uint32_t> out;
  out.reserve(indices.size());
  size_t first_unused = 0;
  for (size_t step = 0; step < nt; ++step) {
    bool found = false;
    float best_sum = 0.0f;
    uint32_t best = 0;
    for (int32_t slot = 0; slot < kTrilistCacheSize; ++slot) {
      const int32_t v = cache[slot];
      if (v < 0) break;  // the cache fills from the front
      for (uint32_t k = start[v]; k < start[v] + live[v]; ++k) {
        const uint32_t t = triangles_of[k];
        const float s = sum_of(t);
        if (!found || Better(s, t, best_sum, best)) {
          found = true;
          best_sum = s;
          best = t;
        }
      }
    }
    while (!heap.empty()) {
      const Entry& top = heap.front();
      if (used[top.triangle] || top.version != version[top.triangle] || touching(top.triangle)) {
        std::pop_heap(heap.begin(), heap.end(), Lower());
        heap.pop_back();
        continue;
      }
      if (!found || Better(top.sum, top.triangle, best_sum, best)) {
        found = true;
        best_sum = top.sum;
        best = top.triangle;
      }
      break;
    }
    if (!found || !(best_sum > -1.0f)) {
      while (used[first_unused]) ++first_unused;
      best = static_cast<uint32_t>(first_unused);
    }
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = indices[3 * best + k];
      out.push_back(v);
      const int32_t p = position[v];
      if (p >= 0) {
        for (int32_t s = p; s > 0; --s) {
          cache[s] = cache[s - 1];
          position[cache[s]] = s;
        }
      } else {
        const int32_t evicted = cache[kTrilistCacheSize - 1];
        for (int32_t s = kTrilistCacheSize - 1; s > 0; --s) {
          cache[s] = cache[s - 1];
          if (cache[s] >= 0) position[cache[s]] = s;
        }
        if (evicted >= 0) {
          position[evicted] = -1;
          score[evicted] = table(-1, remaining[evicted]);
          renew(static_cast<uint32_t>(evicted));
        }
      }
      cache[0] = static_cast<int32_t>(v);
      position[v] = 0;
      if (remaining[v] > 0) --remaining[v];
    }
    for (int32_t slot = 0; slot < kTrilistCacheSize && cache[slot] >= 0; ++slot)
      score[cache[slot]] = table(slot, remaining[cache[slot]]);
    used[best] = 1;
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = indices[3 * best + k];
      for (uint32_t i = start[v]; i < start[v] + live[v]; ++i)
        if (triangles_of[i] == best) {
          triangles_of[i] = triangles_of[start[v] + live[v] - 1];
          --live[v];
          break;
        }
    }
  }
  indices.swap(out);
  return true;
}

void zGeometryTrilist::Optimize() {
  if (triangle_count <= 0 || indices.size() != static_cast<size_t>(triangle_count) * 3) return;
  if (!zTrilistOptimizeIndices(indices, vertex_count))
    ZLOG_ERROR("zGeometryTrilist::Optimize") << "Triangle list indices out of range, order kept.\n";
}
