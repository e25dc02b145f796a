// zSceneProfiler (see zsceneprofiler.h), the scene's profiler entry points
// and its dynamics debug drawing.

#include "manager/zsceneprofiler.h"

#include <cstdio>
#include <new>

#include "core/korvane.h"
#include "core/zrasterfont.h"
#include "framework/data_structure/zlog.h"
#include "framework/system/ztime.h"
#include "manager/zscene.h"
#include "ui/zscene2d.h"

namespace {

// Prints one double into a 160-byte buffer and copies it into a std::string. snprintf cuts off
// anything longer rather than overrunning the buffer.
std::string Format(const char* format, double value) {
  char text[160];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The value is cast to long long so that it matches the %lld specifiers that every caller passes.
std::string FormatInt(const char* format, int64_t value) {
  char text[160];
  std::snprintf(text, sizeof text, format, static_cast<long long>(value));
  return text;
}

// Item lists can hold null slots, so only the non-null entries are counted, not the list's size.
int32_t Live(const std::vector<zMItem*>& list) {
  int32_t n = 0;
  for (const zMItem* item : list) n += item ? 1 : 0;
  return n;
}

}  // namespace

// The font is built with the engine but holds nothing until Load runs. Until then Update still
// tracks the timers, but the text has no glyphs.
zSceneProfiler::zSceneProfiler(Korvane* engine) : font_(new zRasterFont(engine)) {}

zSceneProfiler::~zSceneProfiler() = default;

// Clearing previous_totals_ makes the next Update start its baselines from zero. Each timer's
// first figure is then everything the scene has accumulated since its own last reset, not one
// frame's time.
bool zSceneProfiler::Load(const zString& description_path, const zString& picture_base_path) {
  for (History& h : histories_) h = History();
  previous_totals_.clear();
  return font_->Load(description_path, picture_base_path);
}

// Any index outside 0 to 5 falls back to entry 0, so Colour(7) or Colour(-1) returns white.
zRenderColor zSceneProfiler::Colour(int32_t index) {
  static const zRenderColor kColours[6] = {
      {1.0f, 1.0f, 1.0f, 1.0f},    // the writer's default
      {0.45f, 1.0f, 0.45f, 1.0f},  // Evaluate
      {1.0f, 0.85f, 0.3f, 1.0f},   // Script
      {1.0f, 0.5f, 0.3f, 1.0f},    // Physic
      {0.45f, 0.8f, 1.0f, 1.0f},   // Send to render
      {0.9f, 0.55f, 1.0f, 1.0f},   // User interface
  };
  return kColours[index >= 0 && index < 6 ? index : 0];
}

// Each group's lines carry that group's colour index, 1 to 5, which Colour maps to the table
// above. The callback lines and the frame-rate line use 0.
std::vector<zSceneProfiler::Line> zSceneProfiler::Lines(const zScene& scene, const float ms[]) {
  const Korvane* engine = scene.Engine();
  // With no engine, the frame rate and frame time both show 0.
  const float fps = engine ? engine->FrameMeter().EventsPerSecond() : 0.0f;
  const float frame_ms = engine ? engine->FrameMeter().AverageMs() : 0.0f;
  const int32_t items = Live(scene.Items());
  const int32_t active = Live(scene.ActiveItems());
  const int32_t windows = scene.UI() ? static_cast<int32_t>(scene.UI()->Windows().size()) : 0;
  char perf[160];
  // A frame rate or frame time that is zero or negative is printed as 0.
  std::snprintf(perf, sizeof perf, "Perf. = %0.02f fps (%0.02f ms)", fps > 0.0f ? fps : 0.0, frame_ms > 0.0f ? frame_ms : 0.0);
  char item_line[160];
  // The product is taken in 64 bits so that active * 100 cannot overflow. For example, 3 active of
  // 4 items gives 300 / 4 = 75%. With no items the line shows 100%, which avoids a division by
  // zero.
  std::snprintf(item_line, sizeof item_line, "  -> Item = %d item(s), %d active (%d%%)", items, active,
                items > 0 ? static_cast<int>(static_cast<int64_t>(active) * 100 / items) : 100);
  char ui_line[160];
  std::snprintf(ui_line, sizeof ui_line, "User interface = %0.02f ms (%d window(s))", ms[kTimerUserInterface], windows);
  // The dynamics world keeps no solver or pair counters: they show zero.
  return {
      {perf, 0, false},
      {"Scene:", 0, false},
      {Format("Evaluate = %0.02f ms", ms[kTimerEvaluate]), 1, false},
      {item_line, 1, false},
      {Format("Script = %0.02f ms", ms[kTimerScript]), 2, false},
      {FormatInt("  -> Script function call = %lld", scene.ScriptCallCount()), 2, false},
      {Format("Physic = %0.02f ms", ms[kTimerPhysic]), 3, false},
      {Format("  -> Solver = %0.02f ms", 0.0), 3, false},
      {Format("  -> Collision = %0.02f ms", 0.0), 3, false},
      {FormatInt("  -> Contact pair = %lld", 0), 3, false},
      {FormatInt("  -> Resting pair = %lld", 0), 3, false},
      {Format("Send to render = %0.02f ms", ms[kTimerSendToRender]), 4, false},
      {ui_line, 5, false},
      {"", 0, true},
      {Format("Logic callback = %0.02f ms", ms[kTimerLogicCallback]), 0, false},
      {Format("Collision callback = %0.02f ms", ms[kTimerCollisionCallback]), 0, false},
      {"", 0, true},
  };
}

// A zero output size makes the shadow offset zero, so both writes land on the same spot. With
// kStartY 0.05 and kLineStep 0.021, y passes kColumnEnd after 44 lines (0.05 + 0.021 × 44 =
// 0.974). The 17 lines from Lines therefore fit in one column.
void zSceneProfiler::Draw(zRenderer* renderer, zRasterFont* font, const std::vector<Line>& lines) {
  if (!renderer) return;
  float width = 0.0f, height = 0.0f;
  renderer->GetOutputSize(width, height);
  const float px = width > 0.0f ? 1.0f / width : 0.0f;
  const float py = height > 0.0f ? 1.0f / height : 0.0f;
  const zRenderColor black{0.0f, 0.0f, 0.0f, 1.0f};
  float x = kStartX, y = kStartY;
  for (const Line& line : lines) {
    if (!line.blank) {
      renderer->Write(font, line.text.c_str(), x + px, y + py, kTextSize, true, kWriterAlignLeft, black);
      renderer->Write(font, line.text.c_str(), x, y, kTextSize, true, kWriterAlignLeft, Colour(line.colour));
    }
    // Blank lines still move y down, so they count toward the column break.
    y += kLineStep;
    if (y > kColumnEnd) {
      y = kStartY;
      x += kColumnStep;
    }
  }
}

// Each timer's figure is its total now minus its total at the last update. For example, a total of
// 15500 µs against a previous 12000 µs gives 3500 µs, shown as 3.5 ms.
void zSceneProfiler::Update(const zScene& scene, zRenderer* renderer) {
  float ms[kSceneTimerCount] = {};
  // The totals vector is sized lazily, on the first update and again after Load has cleared it.
  if (previous_totals_.size() != static_cast<size_t>(kSceneTimerCount)) previous_totals_.assign(kSceneTimerCount, 0);
  const int64_t now = zTimeNowMicroseconds();
  for (int32_t t = 0; t < kSceneTimerCount; ++t) {
    const int64_t total = scene.TimerMicroseconds(t);
    // A scene reset starts its timers again from zero.
    const int64_t spent = total >= previous_totals_[t] ? total - previous_totals_[t] : total;
    previous_totals_[t] = total;
    ms[t] = static_cast<float>(spent) * 0.001f;
    // Only the first kHistoryCount timers are kept in rings. Each ring overwrites its oldest
    // sample, and next wraps from 127 back to 0.
    if (t < kHistoryCount) {
      History& h = histories_[t];
      h.samples[h.next] = static_cast<float>(spent);
      h.next = (h.next + 1) % kHistorySamples;
      // All the rings share one timestamp, read once before the loop.
      h.last_sample_time = now;
    }
  }
  // With a null renderer Draw returns at once, but the totals and histories above have already
  // moved on.
  Draw(renderer, font_.get(), Lines(scene, ms));
}

// --- the scene's entry points ------------------------------------------------------------------

bool zScene::CreateProfiler(const zString& description_path, const zString& picture_base_path) {
  // The profiler is created once. A repeated call keeps it and only loads the font again. The
  // nothrow allocation gives null on failure, which is logged and reported as false.
  if (!profiler_) profiler_.reset(new (std::nothrow) zSceneProfiler(engine_));
  if (!profiler_) {
    ZLOG_ERROR("zScene::CreateProfiler") << "Failed to allocate the profiler.\n";
    return false;
  }
  return profiler_->Load(description_path, picture_base_path);
}

void zScene::UpdateProfiler() {
  if (!profiler_) return;
  // The scene's own renderer is preferred, then the engine's. With neither, the timers are still
  // taken, but nothing is drawn.
  profiler_->Update(*this, renderer_ ? renderer_ : (engine_ ? engine_->Renderer() : nullptr));
}

