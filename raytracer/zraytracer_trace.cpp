// The image loop: camera rays, the anti-aliasing pass, the worker threads,
// conversion to ARGB8888 and the weaving of interlaced fields.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <thread>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"
#include "framework/math/zvectorops.h"
#include "manager/zcamera.h"
#include "manager/zlight.h"
#include "manager/zscene.h"
#include "raytracer/zraytracer.h"

namespace {

// A well-mixed 32-bit value of a few words (the pixel's generator seed).
uint32_t Mix(uint32_t a, uint32_t b, uint32_t c) {
  // Packs three words into 64 bits and scrambles them with shift-xor-multiply rounds, returning
  // the low 32 bits. Equal inputs always give equal output, so a pixel's random stream depends on
  // the trace seeds, the pixel and the pass, never on which thread traces it.
  uint64_t h = (static_cast<uint64_t>(a) << 32) ^ (static_cast<uint64_t>(b) * 0x9E3779B97F4A7C15ull) ^ c;
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return static_cast<uint32_t>(h);
}

inline float Channel8(float v) {
  // NaN fails v == v and becomes 0; other values are clamped to [0,1].
  if (!(v == v)) return 0.0f;  // NaN
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Squared RGB distance with alpha ignored. Because aa_threshold is compared with it directly, a
// threshold of 0.01 corresponds to a difference of 0.1 in a single channel.
inline float Distance2(const zRtColor& a, const zRtColor& b) {
  const float r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b;
  return r * r + g * g + bl * bl;
}

// The view plane of a trace: the eye and the plane's top-left corner with
// its two edges, in world space.
struct zRtView {
  zVector eye, corner, across, down;
};

}  // namespace

// Validates the inputs, rebuilds the scene snapshot if needed, sets up the view, traces one or two
// passes over worker threads, converts to bytes and weaves interlaced fields. It returns false
// only on bad input or failed setup.
bool zRaytracer::Trace(zPicture* picture, int32_t width, int32_t height) {
  if (!picture) {
    ZLOG_ERROR("zRaytracer::Trace") << "No picture to trace into.\n";
    return false;
  }
  zScene* scene = Scene();
  if (!scene) {
    ZLOG_ERROR("zRaytracer::Trace") << "No scene: SetScene first.\n";
    return false;
  }
  if (!SnapshotCurrent()) {
    ZLOG_WARNING("zRaytracer::Trace") << "The scene's objects or lights changed since SetScene: rebuilding.\n";
    // The trace is abandoned when the rebuild fails.
    if (!SetScene(scene)) return false;
  }
  zMCamera* camera_item = scene->CurrentCamera();
  zCamera* camera = camera_item ? camera_item->Camera() : nullptr;
  if (!camera) {
    ZLOG_ERROR("zRaytracer::Trace") << "The scene has no current camera.\n";
    return false;
  }
  if (width <= 0 || height <= 0 || width > static_cast<int32_t>(kPictureMaxSide) ||
      height > static_cast<int32_t>(kPictureMaxSide)) {
    ZLOG_ERROR("zRaytracer::Trace") << "Bad picture size " << width << " x " << height << ".\n";
    return false;
  }
  const bool interlace = settings_.interlace_on != 0;
  const bool half = interlace && settings_.half_height_fields;
  // An interlaced trace needs an even height so that both fields hold the same number of lines.
  if (interlace && (height & 1)) {
    ZLOG_ERROR("zRaytracer::Trace") << "An interlaced trace needs an even height (" << height << ").\n";
    return false;
  }
  // Half-height fields trace only every other line, so a height of 480 gives 240 rows.
  const int32_t rows = half ? height / 2 : height;
  if (static_cast<int64_t>(width) * rows > kRtMaxPixels) {
    ZLOG_ERROR("zRaytracer::Trace") << "Picture of " << width << " x " << rows << " is too large to trace.\n";
    return false;
  }
  const size_t pixel_count = static_cast<size_t>(width) * rows;
  // Both buffers are sized to rows, not height. The nothrow allocation lets a failure be reported
  // instead of thrown.
  std::unique_ptr<zRtColor[]> buffer(new (std::nothrow) zRtColor[pixel_count]);
  std::unique_ptr<zRtColor[]> first_pass;
  if (!buffer || !picture->Allocate(static_cast<uint32_t>(width), static_cast<uint32_t>(rows), kPixelARGB8888, nullptr)) {
    ZLOG_ERROR("zRaytracer::Trace") << "Out of memory for a " << width << " x " << rows << " picture.\n";
    return false;
  }
  // These fields hold the full height even for half fields; front-map sampling reads them during
  // the trace.
  image_width_ = static_cast<float>(width);
  image_height_ = static_cast<float>(height);
  rays_cast_ = object_tests_ = 0;
  // Workers poll stop_ to end early, so it is cleared before any of them starts.
  stop_.store(false);
  const auto start = std::chrono::steady_clock::now();

  // Camera and view plane.
  float k = camera->aspect_ratio > 0.0f ? camera->aspect_ratio : 1.0f;
  k *= Korvane::State().display_aspect_ratio;
  if (!(k > 0.0f)) k = 1.0f;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // X and Y are the half-extents of the view plane at depth z. With a nonzero reference_axis the
  // height is fixed at 1, so 640 × 480 with k = 1 gives X ≈ 1.333; otherwise the width is fixed at
  // 1 and Y = 0.75.
  const float X = camera->reference_axis ? (w / h) / k : 1.0f;
  const float Y = camera->reference_axis ? 1.0f : (h / k) / w;
  const float z = camera->zoom_factor;
  const zMatrix4 world = camera->WorldMatrix();
  zRtView view;
  view.eye = zTxGetTranslation(world);
  // corner is the top-left point (-X, Y); across reaches the top-right and down reaches the
  // bottom-left.
  view.corner = zTxTransformPoint(world, zVector{-X, Y, z, 1.0f});
  view.across = zVecSub(zTxTransformPoint(world, zVector{X, Y, z, 1.0f}), view.corner);
  view.down = zVecSub(zTxTransformPoint(world, zVector{-X, -Y, z, 1.0f}), view.corner);
  // If the camera matrix cannot be inverted, view_ falls back to a default-constructed matrix.
  if (!zTxInverse(world, view_)) view_ = zMatrix4();
  view_projection_ = zTxMultiply(camera->Projection(h / w, Korvane::State().display_aspect_ratio), view_);
  map_context_.view = view_;
  map_context_.clock = static_cast<float>(static_cast<double>(Korvane::State().total_clock) * 0.0001);

  // Items compute their matrices on demand: take the lights' now, before
  // the workers read them.
  light_worlds_.clear();
  for (zMLight* light : lights_) light_worlds_.push_back(light->Light()->WorldMatrix());

  // New seeds each trace make the noise differ between frames, while pixels stay deterministic
  // within a trace.
  const uint32_t seed_a = zSystemRandom().Integer(0x7FFFFFFF), seed_b = zSystemRandom().Integer(0x7FFFFFFF);
  const int32_t line_step = half ? 2 : 1;
  const int32_t line_first = (half && interlace_field_ == 0) ? 1 : 0;
  const zRtBudget camera_budget{settings_.gi_depth, settings_.reflection_budget, settings_.transparency_budget};

  // px / w and line / h locate the sample on the view plane. line is in full-height units, so the
  // two fields interleave. Camera rays start with the configured budgets and ior 1.
  auto ray_at = [&](float px, float py, float line, zRtContext& context) {
    const float fx = px / w, fy = line / h;
    (void)py;
    const zVector target = zVecAdd(view.corner, zVecAdd(zVecScale(view.across, fx), zVecScale(view.down, fy)));
    zVector dir = zVecNormalize(zVecSub(target, view.eye), zVec(0.0f, 0.0f, 1.0f));
    dir.w = 0.0f;
    return TraceRay(view.eye, dir, camera_budget, 1.0f, context);
  };
  auto seed = [&](zRtContext& context, int32_t x, int32_t row, uint32_t pass) {
    const uint32_t a = Mix(seed_a, static_cast<uint32_t>(x), static_cast<uint32_t>(row) * 2u + pass);
    const uint32_t b = Mix(seed_b ^ 0x5BD1E995u, static_cast<uint32_t>(row), static_cast<uint32_t>(x) * 2u + pass);
    // The second state word is forced odd by OR-ing in 1.
    context.random.SetState(a, b | 1u);
  };
  // Subsample offsets cover s of a pixel: grid 3 with s = 1 gives offsets 0, 1/3 and 2/3, and half
  // fields shrink the span to half.
  const float s = half ? 0.5f : 1.0f;
  const int32_t grid = settings_.aa_grid;
  const bool jitter = settings_.aa_jitter != 0;
  const float threshold = settings_.aa_threshold;

  // One row of a pass; pass 2 reads the first pass's colours to decide.
  auto run_row = [&](int pass, int32_t row, zRtContext& context) {
    zRtColor* out = buffer.get() + static_cast<size_t>(row) * width;
    const float line = static_cast<float>(line_first + row * line_step);
    if (pass == 1) {
      for (int32_t x = 0; x < width && !stop_.load(std::memory_order_relaxed); ++x) {
        seed(context, x, row, 0);
        out[x] = ray_at(static_cast<float>(x), 0.0f, line, context);
      }
      return;
    }
    // Pass 2 skips the border rows and columns because the neighbour test reads x ± 1 and ± width.
    // It reads first_pass, a copy, so pixels refined by other threads cannot change these
    // decisions.
    if (row < 1 || row > rows - 2) return;
    const zRtColor* ref = first_pass.get() + static_cast<size_t>(row) * width;
    for (int32_t x = 1; x < width - 1 && !stop_.load(std::memory_order_relaxed); ++x) {
      const zRtColor& c = ref[x];
      // A pixel is resampled only when at least one of its four neighbours differs from it by the
      // threshold or more.
      if (Distance2(c, ref[x - 1]) < threshold && Distance2(c, ref[x - width]) < threshold &&
          Distance2(c, ref[x + 1]) < threshold && Distance2(c, ref[x + width]) < threshold)
        continue;
      seed(context, x, row, 1);
      zRtColor sum;
      for (int32_t i = 0; i < grid; ++i)
        for (int32_t j = 0; j < grid; ++j) {
          // Each jitter offset is a random value scaled by 0.125 / grid.
          const float j0 = jitter ? context.random.Real(0.125f / grid) : 0.0f;
          const float j1 = jitter ? context.random.Real(0.125f / grid) : 0.0f;
          const float ox = static_cast<float>(i) * s / grid + j0;
          const float oy = static_cast<float>(j) * s / grid + j1;
          const zRtColor r = ray_at(static_cast<float>(x) + ox, 0.0f, line + oy, context);
          sum = {sum.r + r.r, sum.g + r.g, sum.b + r.b, sum.a + r.a};
        }
      // The average of the grid × grid samples replaces the first-pass colour entirely.
      const float inv = 1.0f / static_cast<float>(grid * grid);
      out[x] = {sum.r * inv, sum.g * inv, sum.b * inv, sum.a * inv};
    }
  };

  // hardware_concurrency may return 0, which becomes 1; the count is capped at 64.
  int32_t threads = threads_ > 0 ? threads_ : static_cast<int32_t>(std::thread::hardware_concurrency());
  if (threads < 1) threads = 1;
  if (threads > 64) threads = 64;
  // Progress is printed only when stderr is a terminal.
  const bool show_progress = progress_ && isatty(2);
  // Rows are handed out through an atomic counter, so each row goes to exactly one worker. Each
  // worker keeps its own context and adds its counts once it finishes.
  auto run_pass = [&](int pass) {
    std::atomic<int32_t> next{0};
    std::atomic<int32_t> done{0};
    std::atomic<uint64_t> rays{0}, tests{0};
    auto worker = [&]() {
      zRtContext context;
      for (;;) {
        const int32_t row = next.fetch_add(1);
        // Once stop_ is set, the remaining rows keep whatever the buffer already holds.
        if (row >= rows || stop_.load(std::memory_order_relaxed)) break;
        run_row(pass, row, context);
        done.fetch_add(1);
      }
      rays += context.rays;
      tests += context.tests;
    };
    std::vector<std::thread> pool;
    for (int32_t i = 1; i < threads; ++i) pool.emplace_back(worker);
    // Without progress output the calling thread works as well, so threads is the total worker
    // count. With progress output an extra pool thread takes its place.
    if (!show_progress) {
      worker();
    } else {
      // The calling thread reports progress while the pool works.
      pool.emplace_back(worker);
      int last = -1;
      // Progress is polled every 100 ms and printed only after one second and only when the
      // percentage changes.
      while (done.load() < rows && !stop_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const int percent = static_cast<int>(100.0 * done.load() / rows);
        if (elapsed > 1.0 && percent != last) {
          std::fprintf(stderr, "\rRaytracing pass %d: %3d%%", pass, percent);
          std::fflush(stderr);
          last = percent;
        }
      }
      if (last >= 0) std::fprintf(stderr, "\rRaytracing pass %d: 100%%\n", pass);
    }
    // All threads are joined before the totals are read and before pass 2 or the conversion reads
    // the buffer.
    for (std::thread& t : pool) t.join();
    rays_cast_ += rays.load();
    object_tests_ += tests.load();
  };

  run_pass(1);
  // Anti-aliasing needs at least 3 × 3 pixels and a copy of the first pass.
  if (settings_.aa_on && rows > 2 && width > 2) {
    first_pass.reset(new (std::nothrow) zRtColor[pixel_count]);
    if (first_pass) {
      for (size_t i = 0; i < pixel_count; ++i) first_pass[i] = buffer[i];
      run_pass(2);
    } else {
      ZLOG_WARNING("zRaytracer::Trace") << "Out of memory for anti-aliasing: skipped.\n";
    }
  }

  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  zLog << "Raytracing done. Took " << ms << " ms. Ray/s = "
       << (ms > 0.0 ? static_cast<double>(object_tests_) / ms * 1000.0 : 0.0) << "\n";

  uint8_t* pixels = picture->Pixels();
  // Each pixel is written as blue, green, red, alpha bytes. Values are truncated, so 0.999 becomes
  // 254.
  for (size_t i = 0; i < pixel_count; ++i) {
    const zRtColor& c = buffer[i];
    uint8_t* p = pixels + i * 4;
    p[0] = static_cast<uint8_t>(Channel8(c.b) * 255.0f);
    p[1] = static_cast<uint8_t>(Channel8(c.g) * 255.0f);
    p[2] = static_cast<uint8_t>(Channel8(c.r) * 255.0f);
    p[3] = static_cast<uint8_t>(Channel8(c.a) * 255.0f);
  }

  // The first interlaced call only stores its field. Later calls weave the stored field with the
  // new one into a full-height frame, but only when the sizes match. In half mode row y comes from
  // source row y / 2, so y = 5 reads row 2.
  if (interlace) {
    if (!stored_field_.HasPixels()) {
      stored_field_.CopyFrom(*picture);
    } else if (stored_field_.Width() == width && stored_field_.Height() == rows) {
      const int32_t full = half ? rows * 2 : rows;
      const size_t line_bytes = static_cast<size_t>(width) * 4;
      std::unique_ptr<uint8_t[]> woven(new (std::nothrow) uint8_t[line_bytes * full]);
      if (!woven) {
        ZLOG_ERROR("zRaytracer::Trace") << "Out of memory for the woven frame.\n";
      } else {
        const bool this_first = interlace_field_ != 0;
        for (int32_t y = 0; y < full; ++y) {
          // When interlace_field_ was nonzero, this field fills the even lines and the stored
          // field fills the odd lines.
          const bool from_this = ((y & 1) == 0) == this_first;
          const zPicture& source = from_this ? *picture : stored_field_;
          const int32_t source_row = half ? y / 2 : y;
          std::copy(source.Pixels() + line_bytes * source_row, source.Pixels() + line_bytes * (source_row + 1),
                    woven.get() + line_bytes * y);
        }
        // The field is stored before the picture is reallocated, so the next call weaves with this
        // field.
        stored_field_.CopyFrom(*picture);
        // release hands the woven buffer to Allocate, and the picture grows to full height.
        picture->Allocate(static_cast<uint32_t>(width), static_cast<uint32_t>(full), kPixelARGB8888, woven.release());
      }
    } else {
      ZLOG_ERROR("zRaytracer::Trace") << "Unexpected frame dimension change during interlaced sequence rendering.\n";
    }
  }
  // The field toggles on every call, even when interlacing is off, so the next trace renders the
  // other field.
  interlace_field_ = interlace_field_ ? 0 : 1;
  // Reset after the trace, so front-map sampling outside a trace sees a ratio of 1.
  image_width_ = image_height_ = 1.0f;
  return true;
}
