#pragma once
// zFont: one TrueType face opened through FreeType, with its rasterised
// glyphs cached per pixel size. Fonts are process-wide: the font list keeps
// every loaded face keyed by its file name, and a default face read from
// "default.ttf" when the font system starts. A font that cannot be loaded
// yields null; text asking for it falls back to the default face.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "framework/data_structure/zstring.h"

// One rasterised glyph: 8-bit coverage rows, the pen offsets of its top-left
// corner from the baseline origin, and its advance (26.6 fixed point).
struct zGlyph {
  uint32_t index = 0;  // glyph index in the face (0: missing)
  int32_t width = 0;
  int32_t height = 0;
  int32_t left = 0;  // from the pen position to the bitmap's left
  int32_t top = 0;   // from the baseline up to the bitmap's top row
  int32_t advance = 0;  // 26.6
  std::vector<uint8_t> coverage;
};

// Vertical measures of a size, 26.6 fixed point.
struct zFontMetrics {
  int32_t ascender = 0;
  int32_t descender = 0;  // negative below the baseline
  int32_t height = 0;     // ascender - descender
};

class zFont {
 public:
  // Sizes are bounded so that a script cannot ask for huge rasters.
  static constexpr int32_t kMinSize = 1;
  static constexpr int32_t kMaxSize = 512;

  ~zFont();
  zFont(const zFont&) = delete;
  zFont& operator=(const zFont&) = delete;

  // Opens the face from bytes (copied); null with a log line when FreeType
  // refuses them.
  static zFont* FromMemory(const zString& name, const uint8_t* bytes, size_t size);
  // Reads the file through the file systems.
  static zFont* FromFile(const zString& path);

  const zString& Name() const { return name_; }
  bool HasKerning() const;
  // The glyph of the code point at the size (clamped to the bounds); a
  // glyph the face lacks is its missing-glyph box. Never null.
  const zGlyph& Glyph(uint32_t code_point, int32_t size);
  // Kerning between two glyph indices at the size, 26.6.
  int32_t Kerning(uint32_t left_index, uint32_t right_index, int32_t size);
  zFontMetrics Metrics(int32_t size);
  // Glyphs rasterised since the font was opened (cache misses).
  uint64_t RasterisedCount() const { return rasterised_; }

 private:
  zFont() = default;
  bool SelectSize(int32_t size);

  zString name_;
  std::vector<uint8_t> bytes_;
  void* face_ = nullptr;  // FT_Face
  int32_t selected_size_ = 0;
  std::unordered_map<uint64_t, zGlyph> glyphs_;
  std::unordered_map<int32_t, zFontMetrics> metrics_;
  uint64_t rasterised_ = 0;
};

// The process-wide font list.
namespace zFonts {
// Reads "default.ttf" (once; true when the default face is available).
bool Start();
// Deletes every font, the default one included.
void Stop();
// UILoadFont: null when the file cannot be loaded or is loaded already.
// Logs "Font '<file>' loaded as '<key>'." on success.
zFont* Load(const zString& file);
// The font of that name, else the default font (null when none is loaded).
zFont* Get(const zString& name);
zFont* Default();
// Installs a default font made elsewhere (tests); the list owns it.
void SetDefault(zFont* font);
}  // namespace zFonts
