// Window system costs: a heads-up display of 20 windows, 200 text widgets and
// about 2,000 glyphs drawn through the null renderer, when nothing changed
// (no cache picture may be redrawn: "composes" counts them) and when one
// label changes per frame (one window redraws); and text layout with
// drawing in glyphs per second beside FreeType's own rendering of the same
// glyphs (the limit; target: at least half its rate).
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/korvane.h"
#include "picture/zpicture.h"
#include "ui/zfont.h"
#include "ui/zscene2d.h"
#include "ui/zwidget.h"
#include "ui/zwindow.h"

namespace {

// The font file is read once into a static buffer that lives until exit. If the file is missing,
// the vector is empty.
std::vector<uint8_t>& FontBytes() {
  static std::vector<uint8_t> bytes = [] {
    std::ifstream in(KV_SOURCE_DIR "/data/src/default.ttf", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

// The font is installed on the first call only; later calls find the default font already set.
bool InstallFont() {
  if (zFonts::Default()) return true;
  zFont* f = zFont::FromMemory("default.ttf", FontBytes().data(), FontBytes().size());
  if (f) zFonts::SetDefault(f);
  return f != nullptr;
}

const char kLabel[] = "Score 0042";  // 10 glyphs

// The 20 windows sit in 5 columns and 4 rows, at x = 60 * (w % 5) and y = 200 * (w / 5); for w = 7
// that is (120, 200). Windows 240 wide stepped by 60 overlap one another. Each window holds 10
// labels of 10 glyphs, giving 200 labels and 2,000 glyphs.
struct Hud {
  Korvane engine;
  zScene2D ui{&engine, nullptr};
  std::vector<zWindow*> windows;
  std::vector<zTextWidget*> labels;
  Hud() {
    for (int w = 0; w < 20; ++w) {
      zWindow* window = ui.AddWindow(w, 60.0f * (w % 5), 200.0f * (w / 5), 240, 200);
      zWidget* column = ui.AddWidget(kWidgetVerticalSizer, 1000 + w);
      for (int i = 0; i < 10; ++i) {
        zTextWidget* t = ui.AddTextWidget(i, kLabel, "");
        column->AddChild(t, nullptr);
        labels.push_back(t);
      }
      window->SetBaseWidget(column);
      windows.push_back(window);
    }
    // The first frame draws everything before any baseline is taken, so only later composes are
    // counted.
    ui.Frame(true);
  }
  // The sum of ComposeCount over all 20 windows.
  uint64_t Composes() const {
    uint64_t n = 0;
    for (zWindow* w : windows) n += w->ComposeCount();
    return n;
  }
};

void BM_HudFrameUnchanged(benchmark::State& state) {
  if (!InstallFont()) return state.SkipWithError("no data/src/default.ttf");
  Hud hud;
  // The difference counts composes made during the timed frames only.
  const uint64_t before = hud.Composes();
  for (auto _ : state) hud.ui.Frame(true);
  state.counters["composes"] = static_cast<double>(hud.Composes() - before);
}
BENCHMARK(BM_HudFrameUnchanged);

void BM_HudFrameOneLabelChanges(benchmark::State& state) {
  if (!InstallFont()) return state.SkipWithError("no data/src/default.ttf");
  Hud hud;
  const uint64_t before = hud.Composes();
  int n = 0;
  for (auto _ : state) {
    // The two texts alternate and neither equals kLabel, so every frame really changes the text: n
    // = 0 sets "Score 0044", n = 1 sets "Score 0043".
    hud.labels[0]->SetText((n++ & 1) ? "Score 0043" : "Score 0044");
    hud.ui.Frame(true);
  }
  state.counters["composes_per_frame"] =
      static_cast<double>(hud.Composes() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HudFrameOneLabelChanges);

// The 45-character sentence is appended 45 times, giving 2,025 characters, then cut to exactly
// 2,000.
std::string Paragraph() {
  std::string s;
  while (s.size() < 2000) s += "The quick brown fox jumps over the lazy dog. ";
  s.resize(2000);
  return s;
}

void BM_TextLayoutAndDraw(benchmark::State& state) {
  if (!InstallFont()) return state.SkipWithError("no data/src/default.ttf");
  const std::string text = Paragraph();
  zPicture picture;
  picture.Allocate(1024, 1024);
  zTextParams params;
  params.format = kTextFormatParagraph;
  for (auto _ : state) zTextDraw(&picture, text.data(), text.size(), params, {0, 0, 1024, 1024}, nullptr);
  // One item is one character of the text, spaces included, as in the FreeType benchmark.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TextLayoutAndDraw);

// FreeType alone: load and render every glyph of the same text at size 16.
void BM_FreeTypeRender(benchmark::State& state) {
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0) return state.SkipWithError("FreeType");
  if (FontBytes().empty() ||
      FT_New_Memory_Face(library, FontBytes().data(), static_cast<FT_Long>(FontBytes().size()), 0, &face) != 0)
    return state.SkipWithError("no data/src/default.ttf");
  // A width of 0 makes FreeType use the same value as the height, 16 pixels.
  FT_Set_Pixel_Sizes(face, 0, 16);
  const std::string text = Paragraph();
  for (auto _ : state)
    for (char c : text) {
      FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  // The face is freed before the library that owns it.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeRender);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred && run.iterations > 0) ns_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    auto ours = ns_.find("BM_TextLayoutAndDraw"), limit = ns_.find("BM_FreeTypeRender");
    if (ours == ns_.end() || limit == ns_.end() || ours->second <= 0) return;
    // Both benchmarks process the same 2,000 characters per iteration, so the rate ratio is
    // FreeType's time divided by ours. For example, 100 us against 150 us gives 0.67.
    std::printf("glyph rate: engine / FreeType = %.2f (target >= 0.5)\n", limit->second / ours->second);
  }

 private:
  std::map<std::string, double> ns_;
};

}  // namespace

// The custom reporter collects the times as runs finish, and the ratio is printed after all of
// them.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
