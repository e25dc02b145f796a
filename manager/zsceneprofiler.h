#pragma once
// zSceneProfiler: the scene's frame-timer overlay (SceneCreateProfiler,
// SceneUpdateProfiler).
//
// The overlay is text drawn with the renderer's text writer in a raster font
// the profiler owns: the engine's frame rate, then one group of lines per
// scene timer (Evaluate, Script, Physic, Send to render, User interface, the
// callbacks) with the figures that go with it, each group in its own colour.
// A timer shows the time it measured since the previous update (the scene
// accumulates its timers from one reset to the next), so an update per frame
// shows each frame's times. Six history rings keep the last 128 of those
// times for the first six timers.
//
// The overlay only reads the scene.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/zrenderer.h"
#include "framework/data_structure/zstring.h"

class Korvane;
class zRasterFont;
class zScene;

class zSceneProfiler {
 public:
  static constexpr int32_t kHistoryCount = 6;
  static constexpr int32_t kHistorySamples = 128;
  static constexpr float kHistoryScale = 4000.0f;  // microseconds: the rings' vertical scale

  // Placement of the overlay, in screen fractions.
  static constexpr float kStartX = 0.025f;
  static constexpr float kStartY = 0.05f;
  static constexpr float kLineStep = 0.021f;
  static constexpr float kColumnEnd = 0.958f;  // past this, the next line starts a new column
  static constexpr float kColumnStep = 0.5f;
  static constexpr float kTextSize = 0.35f;

  // One line of the overlay: its text and colour (0: the writer's default,
  // white; 1 to 5: the timer groups' colours). A blank line only advances.
  struct Line {
    std::string text;
    int32_t colour = 0;
    bool blank = false;
  };

  struct History {
    float samples[kHistorySamples] = {};  // microseconds
    int32_t next = 0;                     // where the next sample goes
    float scale = kHistoryScale;
    int64_t last_sample_time = 0;         // microseconds (clock of zTimeNowMicroseconds)
  };

  explicit zSceneProfiler(Korvane* engine);
  ~zSceneProfiler();
  zSceneProfiler(const zSceneProfiler&) = delete;
  zSceneProfiler& operator=(const zSceneProfiler&) = delete;

  // Loads the overlay's font (zRasterFont::Load) and empties the histories.
  // False when the font does not load (the overlay then draws nothing).
  bool Load(const zString& description_path, const zString& picture_base_path);
  // Takes the scene's timers since the last update into the histories, then
  // draws the overlay through the renderer.
  void Update(const zScene& scene, zRenderer* renderer);

  // The overlay's lines for the scene, with the given timer times (ms).
  static std::vector<Line> Lines(const zScene& scene, const float timer_ms[]);
  // Draws lines from (kStartX, kStartY) down, each first in black one output
  // pixel right and down, then in its colour; a new column past kColumnEnd.
  static void Draw(zRenderer* renderer, zRasterFont* font, const std::vector<Line>& lines);
  static zRenderColor Colour(int32_t index);

  zRasterFont* Font() const { return font_.get(); }
  const History& HistoryAt(int32_t index) const { return histories_[index]; }

 private:
  std::unique_ptr<zRasterFont> font_;
  History histories_[kHistoryCount];
  std::vector<int64_t> previous_totals_;  // microseconds, per scene timer
};
