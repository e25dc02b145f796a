// zRasterFont: reading the description, loading and releasing the pages, and
// the line measures the text writer places text with.

#include "core/zrasterfont.h"

#include <cmath>
#include <new>

#include "core/korvane.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "framework/metafile/zmetafile.h"
#include "framework/metafile/zmetatag.h"

namespace {

// Numbers may be reals or integers; any other value reads as -999.
float Number(const zMetaTag* tag) { return tag->AsReal(); }

// A rectangle lies on its page when it starts inside it and ends before its
// far edges (a little tolerance for the rounding of decimal text).
bool InsidePage(const zRasterGlyph& g) {
  // Decimal text such as U=0.95 with W=0.05 may sum to slightly more than 1, so edges are allowed
  // to pass 0 or 1 by this much before the rectangle counts as off its page.
  constexpr float kSlack = 1e-4f;
  // A value read as -999 or one that overflowed must not reach the range test below. The offsets
  // and the step are only checked for being finite here, not for any range.
  const float values[6] = {g.u, g.v, g.w, g.h, g.offset_u, g.offset_v};
  for (float value : values)
    if (!std::isfinite(value)) return false;
  if (!std::isfinite(g.step)) return false;
  // Example: u=0.9, w=0.1 gives a right edge of 1.0 and is accepted. The same u with w=0.2 gives
  // 1.1 and is refused, as is any negative width or height.
  return g.u >= -kSlack && g.v >= -kSlack && g.w >= 0.0f && g.h >= 0.0f && g.u + g.w <= 1.0f + kSlack &&
         g.v + g.h <= 1.0f + kSlack;
}

}  // namespace

// The font registers itself as the listener's user pointer so that the static OnEngineEvent can
// find it again. Without an engine nothing is registered.
zRasterFont::zRasterFont(Korvane* engine) : engine_(engine) {
  if (engine_) engine_->AddListener(&zRasterFont::OnEngineEvent, this);
}

// Reset runs while the font is still a listener. Owned pages deleted through the engine call
// OnEngineEvent, which finds pages_ already emptied by Reset.
zRasterFont::~zRasterFont() {
  Reset();
  if (engine_) engine_->RemoveListener(&zRasterFont::OnEngineEvent, this);
}

// Load has already logged its own failure, so only the allocation failure is logged here. A font
// that fails to load is deleted and never handed out.
zRasterFont* zRasterFont::Create(Korvane* engine, const zString& description_path, const zString& picture_base_path) {
  auto* font = new (std::nothrow) zRasterFont(engine);
  if (!font) {
    ZLOG_ERROR("zRasterFont::Create") << "Failed to allocate raster font.\n";
    return nullptr;
  }
  if (!font->Load(description_path, picture_base_path)) {
    delete font;
    return nullptr;
  }
  return font;
}

// Entries for the deleted texture stay in pages_ with a null texture, so PageCount is unchanged
// and Page answers null. Clearing owned keeps Reset from deleting the texture a second time.
void zRasterFont::OnEngineEvent(int32_t event, void* record, void* user) {
  if (event != kEngineEventTextureDeleted) return;
  auto* font = static_cast<zRasterFont*>(user);
  for (PageEntry& page : font->pages_)
    if (page.texture == record) {
      page.texture = nullptr;
      page.owned = false;
    }
}

void zRasterFont::Reset() {
  // Take the list first: deleting a texture notifies the listeners, this
  // font among them.
  std::vector<PageEntry> pages;
  pages.swap(pages_);
  for (PageEntry& page : pages) {
    // Entries not owned belong to a resource set, and entries already cleared by the engine event
    // point at nothing.
    if (!page.owned || !page.texture) continue;
    // Deleting through the engine lets its other listeners hear of the removal. Without an engine
    // the texture is deleted directly.
    if (engine_) engine_->DeleteTexture(page.texture);
    else delete page.texture;
  }
  for (zRasterGlyph& g : glyphs_) g = zRasterGlyph();
}

// Lets each failure path both empty the font and answer false in one return statement.
bool zRasterFont::Fail() {
  Reset();
  return false;
}

zTexture* zRasterFont::Page(int32_t index) const {
  // Negative and past-the-end indices answer null rather than reading outside the vector.
  if (index < 0 || index >= static_cast<int32_t>(pages_.size())) return nullptr;
  return pages_[static_cast<size_t>(index)].texture;
}

bool zRasterFont::Load(const zString& description_path, const zString& picture_base_path) {
  // A failed parse still leaves the font empty, even when an earlier load had succeeded.
  Reset();
  zMetaFile description;
  if (!description.Load(description_path)) {
    ZLOG_ERROR("zRasterFont::Load") << "Failed to load raster font description file '" << description_path << "'.\n";
    return Fail();
  }
  return Load(description, description_path, picture_base_path);
}

bool zRasterFont::Load(const zMetaFile& description, const zString& path, const zString& picture_base_path) {
  // Reset again because this overload may be called directly with a parsed description.
  Reset();
  zMetaTag* common = description.GetTag("Font:Common;");
  if (!common) {
    ZLOG_ERROR("zRasterFont::Load") << "Missing base tag in font description ('" << path << "').\n";
    return Fail();
  }
  // One page is assumed when PageCount is absent. Height and BaseLine, when absent, keep their
  // previous values, because Reset does not clear the metrics.
  int32_t page_count = 1;
  for (zMetaTag* tag : common->Children()) {
    if (tag->NameEquals("Height")) {
      line_height_ = Number(tag);
    } else if (tag->NameEquals("BaseLine")) {
      baseline_ = Number(tag);
    } else if (tag->NameEquals("PageCount")) {
      // A non-integer page count is turned into a value the range check below refuses.
      page_count = tag->Is(TagType_Integer) ? tag->Integer() : -999;
    } else {
      ZLOG_WARNING("zRasterFont::Load") << "Unexpected tag in font description header ('" << tag->NameString()
                                        << "').\n";
    }
  }
  if (page_count < 1 || page_count > kMaxPages) {
    ZLOG_ERROR("zRasterFont::Load") << "Invalid page count in font description ('" << path << "'): a whole number from 1 to "
                                    << kMaxPages << " is expected.\n";
    return Fail();
  }

  // "Font:Common;" was found, so "Font;" is a node.
  zMetaTag* font = description.GetTag("Font;");
  for (zMetaTag* entry : font->Children()) {
    // Children other than Char, Common among them, are passed over.
    if (!entry->NameEquals("Char")) continue;
    zMetaTag* id_tag = entry->GetTag("Id;");
    // The Id indexes glyphs_ directly, so only integers from 0 to kGlyphCount - 1 are taken.
    if (!id_tag || !id_tag->Is(TagType_Integer) || id_tag->Integer() < 0 || id_tag->Integer() >= kGlyphCount) {
      ZLOG_WARNING("zRasterFont::Load") << "Glyph with no or invalid ID in font '" << path << "', skipping.\n";
      continue;
    }
    const int32_t id = id_tag->Integer();
    zRasterGlyph glyph;
    // Fields a Char does not name stay at zero, and the page defaults to 0.
    glyph.present = 1;
    bool page_ok = true;
    for (zMetaTag* field : entry->Children()) {
      if (field->NameEquals("U")) glyph.u = Number(field);
      else if (field->NameEquals("V")) glyph.v = Number(field);
      else if (field->NameEquals("W")) glyph.w = Number(field);
      else if (field->NameEquals("H")) glyph.h = Number(field);
      else if (field->NameEquals("OffsetU")) glyph.offset_u = Number(field);
      else if (field->NameEquals("OffsetV")) glyph.offset_v = Number(field);
      else if (field->NameEquals("Step")) glyph.step = Number(field);
      else if (field->NameEquals("Page")) {
        // A page index must be below the declared page count. The break stops reading the rest of
        // the fields for this Char.
        if (!field->Is(TagType_Integer) || field->Integer() < 0 || field->Integer() >= page_count) {
          page_ok = false;
          break;
        }
        glyph.page = field->Integer();
      }
    }
    if (!page_ok) {
      ZLOG_WARNING("zRasterFont::Load") << "Invalid glyph page in font '" << path << "' (Glyph #" << id
                                        << "), skipping.\n";
      // Clearing the slot means a bad Char also erases an earlier valid Char with the same Id. A
      // later valid Char would simply overwrite it.
      glyphs_[id] = zRasterGlyph();
      continue;
    }
    if (!InsidePage(glyph)) {
      ZLOG_WARNING("zRasterFont::Load") << "Glyph rectangle outside its page in font '" << path << "' (Glyph #" << id
                                        << "), skipping.\n";
      glyphs_[id] = zRasterGlyph();
      continue;
    }
    glyphs_[id] = glyph;
  }
  // Code 32 is the space character. Its absence is only warned about.
  if (!glyphs_[32].present)
    ZLOG_WARNING("zRasterFont::Load") << "No space character in font '" << path << "'.\n";

  for (int32_t i = 0; i < page_count; ++i) {
    // The empty entry is pushed first, so if this page fails, Fail finds a null texture there and
    // skips it, while earlier owned pages are deleted.
    pages_.push_back(PageEntry());
    // Example: base "fonts/small" and page 3 give "fonts/small_03.tga".
    zString name = zString::Format("%s_%02d.tga", picture_base_path.CStr(), static_cast<int>(i));
    // Loaded outside the resource set: the font owns the texture. The cache
    // may still answer with a texture of the set, which stays the set's.
    zTexture* texture = engine_ ? engine_->LoadTexture(name, true, false, 0.5f, true) : nullptr;
    // A texture counts as usable if it has pixels in memory or has already been set up.
    const bool readable = texture && (texture->picture.HasPixels() || texture->IsSetUp());
    // An unusable texture with no owner is the font's own and is deleted. One held by a resource
    // set is left to that set.
    if (texture && !readable && !texture->owner) engine_->DeleteTexture(texture);
    if (!readable) {
      ZLOG_ERROR("zRasterFont::Load") << "Failed to allocate raster font page texture '" << picture_base_path
                                      << "'.\n";
      return Fail();
    }
    pages_.back().texture = texture;
    // Only textures that no set owns are deleted by Reset.
    pages_.back().owned = texture->owner == nullptr;
    if (Korvane::State().auto_setup) engine_->SetupTexture(texture);
  }
  // The path changes only after every page has loaded, so a failed load leaves the previous path
  // in place.
  description_path_ = path;
  return true;
}

float zRasterFont::LineWidth(const char* text, int32_t* position) const {
  float width = 0.0f;
  int32_t i = position ? *position : 0;
  if (!text) return 0.0f;
  for (; text[i] != '\0'; ++i) {
    // Casting to unsigned makes bytes above 127 index glyphs 128 to 255 instead of negative slots.
    const auto code = static_cast<uint8_t>(text[i]);
    if (code == '\n') {
      // The line feed is consumed, so the next call starts on the following line. Example:
      // "ab\ncd" from 0 with steps of 0.05 answers 0.1 and sets the position to 3.
      ++i;
      break;
    }
    // Characters without a glyph add no width.
    if (glyphs_[code].present) width += glyphs_[code].step;
  }
  if (position) *position = i;
  return width;
}

float zRasterFont::WidestLine(const char* text) const {
  if (!text) return 0.0f;
  float widest = 0.0f;
  int32_t position = 0;
  // A trailing line feed ends the loop because the position then lands on the terminator. Example:
  // "a\n\nbbb" measures lines of 1, 0 and 3 steps and answers the 3-step width.
  while (text[position] != '\0') {
    const float width = LineWidth(text, &position);
    if (width > widest) widest = width;
  }
  return widest;
}
