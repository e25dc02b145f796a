// TrueType faces through FreeType, glyph cache and the process-wide font list.
#include "ui/zfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <new>

#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zwholefile.h"

namespace {

FT_Library g_library = nullptr;
std::vector<zFont*> g_fonts;
zFont* g_default = nullptr;

// FreeType is started on first use; on failure the handle is reset to null so a later call tries
// again.
bool LibraryReady() {
  if (g_library) return true;
  if (FT_Init_FreeType(&g_library) != 0) {
    g_library = nullptr;
    ZLOG_ERROR("zFont::FromMemory") << "FreeType could not start.\n";
    return false;
  }
  return true;
}

// For example 0 becomes 1 and 600 becomes 512.
int32_t ClampSize(int32_t size) {
  return size < zFont::kMinSize ? zFont::kMinSize : (size > zFont::kMaxSize ? zFont::kMaxSize : size);
}

FT_Face Face(void* face) { return static_cast<FT_Face>(face); }

}  // namespace

zFont::~zFont() {
  if (face_) FT_Done_Face(Face(face_));
}

zFont* zFont::FromMemory(const zString& name, const uint8_t* bytes, size_t size) {
  if (!bytes || size == 0 || !LibraryReady()) return nullptr;
  zFont* font = new (std::nothrow) zFont;
  if (!font) return nullptr;
  font->name_ = name;
  // The bytes are copied into the font because FreeType reads a memory face from this buffer for
  // as long as the face is open.
  font->bytes_.assign(bytes, bytes + size);
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(g_library, font->bytes_.data(), static_cast<FT_Long>(font->bytes_.size()), 0, &face) != 0 ||
      !face) {
    ZLOG_ERROR("zFont::FromMemory") << "Font '" << name << "' is not a face FreeType can read.\n";
    delete font;
    return nullptr;
  }
  if (!FT_IS_SCALABLE(face)) {
    // face_ is not set yet, so the destructor would not free this face; it is freed here before
    // the font is deleted.
    FT_Done_Face(face);
    ZLOG_ERROR("zFont::FromMemory") << "Font '" << name << "' is not scalable.\n";
    delete font;
    return nullptr;
  }
  font->face_ = face;
  return font;
}

zFont* zFont::FromFile(const zString& path) {
  std::vector<uint8_t> bytes;
  if (!zReadWholeFile(path, bytes)) {
    ZLOG_ERROR("zFont::FromFile") << "Cannot read font file '" << path << "'.\n";
    return nullptr;
  }
  return FromMemory(path, bytes.data(), bytes.size());
}

bool zFont::HasKerning() const { return face_ && FT_HAS_KERNING(Face(face_)); }

bool zFont::SelectSize(int32_t size) {
  // The selected size is remembered so that FT_Set_Pixel_Sizes runs only when the size changes.
  if (selected_size_ == size) return true;
  if (FT_Set_Pixel_Sizes(Face(face_), 0, static_cast<FT_UInt>(size)) != 0) return false;
  selected_size_ = size;
  return true;
}

const zGlyph& zFont::Glyph(uint32_t code_point, int32_t size) {
  size = ClampSize(size);
  // The clamped size sits in the high 32 bits and the code point in the low 32, so size 12 and 'A'
  // (0x41) give 0x0000000C00000041.
  const uint64_t key = (static_cast<uint64_t>(size) << 32) | code_point;
  auto found = glyphs_.find(key);
  if (found != glyphs_.end()) return found->second;
  // The entry is created before loading, so a glyph that fails to load stays cached with zero
  // advance and is not tried again.
  zGlyph& glyph = glyphs_[key];
  if (!SelectSize(size)) return glyph;
  FT_Face face = Face(face_);
  // Index 0 is still loaded, which yields the face's missing-glyph box.
  glyph.index = FT_Get_Char_Index(face, code_point);
  if (FT_Load_Glyph(face, glyph.index, FT_LOAD_DEFAULT) != 0) return glyph;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return glyph;
  ++rasterised_;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  glyph.advance = static_cast<int32_t>(face->glyph->advance.x);
  glyph.left = face->glyph->bitmap_left;
  glyph.top = face->glyph->bitmap_top;
  // Only 8-bit grey bitmaps are copied; other modes keep width and height at zero but keep the
  // advance.
  if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.buffer && bitmap.width > 0 && bitmap.rows > 0) {
    glyph.width = static_cast<int32_t>(bitmap.width);
    glyph.height = static_cast<int32_t>(bitmap.rows);
    glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.height);
    for (int32_t y = 0; y < glyph.height; ++y) {
      // Rows are read through the pitch, which can exceed the width, and stored packed at width
      // bytes per row.
      const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
      for (int32_t x = 0; x < glyph.width; ++x) glyph.coverage[static_cast<size_t>(y) * glyph.width + x] = row[x];
    }
  }
  return glyph;
}

int32_t zFont::Kerning(uint32_t left_index, uint32_t right_index, int32_t size) {
  // Index 0 is a missing glyph, so no kerning is looked up for it.
  if (!HasKerning() || left_index == 0 || right_index == 0) return 0;
  if (!SelectSize(ClampSize(size))) return 0;
  FT_Vector delta{0, 0};
  if (FT_Get_Kerning(Face(face_), left_index, right_index, FT_KERNING_DEFAULT, &delta) != 0) return 0;
  return static_cast<int32_t>(delta.x);
}

zFontMetrics zFont::Metrics(int32_t size) {
  size = ClampSize(size);
  auto found = metrics_.find(size);
  if (found != metrics_.end()) return found->second;
  zFontMetrics m;
  // If the size cannot be selected, zero metrics are cached for that size.
  if (SelectSize(size)) {
    const FT_Size_Metrics& sm = Face(face_)->size->metrics;
    m.ascender = static_cast<int32_t>(sm.ascender);
    m.descender = static_cast<int32_t>(sm.descender);
    // The descender is negative, so the height is the sum of both extents.
    m.height = m.ascender - m.descender;
  }
  metrics_[size] = m;
  return m;
}

namespace zFonts {

bool Start() {
  if (g_default) return true;
  g_default = zFont::FromFile("default.ttf");
  return g_default != nullptr;
}

void Stop() {
  // Every face is freed before the FreeType library it belongs to is shut down.
  for (zFont* f : g_fonts) delete f;
  g_fonts.clear();
  delete g_default;
  g_default = nullptr;
  if (g_library) FT_Done_FreeType(g_library);
  g_library = nullptr;
}

zFont* Load(const zString& file) {
  for (zFont* f : g_fonts)
    if (f->Name() == file) return nullptr;
  zFont* font = zFont::FromFile(file);
  if (!font) return nullptr;
  g_fonts.push_back(font);
  ZLOG_PROGRESS() << "Font '" << file << "' loaded as '" << font->Name() << "'.\n";
  return font;
}

zFont* Get(const zString& name) {
  // An empty name, or one not in the list, gives the default font.
  if (!name.IsEmpty())
    for (zFont* f : g_fonts)
      if (f->Name() == name) return f;
  return g_default;
}

zFont* Default() { return g_default; }

void SetDefault(zFont* font) {
  // Installing the current default again is a no-op, so it is not deleted while still in use.
  if (font == g_default) return;
  delete g_default;
  g_default = font;
}

}  // namespace zFonts
