// Text parameter tables and the text natives.
#include "manager_binding/zbindtext.h"

#include <cstring>

#include "framework/data_structure/zlog.h"
#include "manager_binding/zhandletypes.h"
#include "picture/zpicture.h"
#include "ui/zfont.h"

// Walks the table with sq_next: a pushed null starts the iteration, and each step leaves the key
// at -2 and the value at -1 above the iterator.
void zBindReadTextParameters(HSQUIRRELVM v, SQInteger idx, zTextParams& params) {
  if (sq_gettype(v, idx) != OT_TABLE) return;
  // A negative index is made absolute because the iterator and each key/value pair shift relative
  // positions. For example, idx -1 with a top of 6 becomes 6.
  const SQInteger table = idx < 0 ? sq_gettop(v) + idx + 1 : idx;
  sq_pushnull(v);
  while (SQ_SUCCEEDED(sq_next(v, table))) {
    const SQChar* key = nullptr;
    // Entries whose key is not a string are skipped without a warning but are still popped.
    if (SQ_SUCCEEDED(sq_getstring(v, -2, &key)) && key) {
      // Read once for both string-valued keys. It is null for a value that is not a string, and
      // such a value falls into the unknown-value warning.
      const char* text = zBindString(v, -1);
      if (!strcmp(key, "size")) {
        // The current size is the fallback, so a value that is not an integer keeps it, and the
        // result is clamped to the font limits.
        params.size = static_cast<int32_t>(zBindInteger(v, -1, params.size));
        if (params.size < zFont::kMinSize) params.size = zFont::kMinSize;
        if (params.size > zFont::kMaxSize) params.size = zFont::kMaxSize;
      } else if (!strcmp(key, "color")) {
        const uint32_t c = static_cast<uint32_t>(zBindInteger(v, -1, 0));
        // Bytes are taken from low to high. For example, 0x11223344 gives components 0x44, 0x33,
        // 0x22, 0x11 in that order.
        params.color = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                        static_cast<uint8_t>(c >> 24)};
      } else if (!strcmp(key, "tracking")) {
        params.tracking = static_cast<int32_t>(zBindInteger(v, -1, 0));
        // Tracking and heading are both clamped to the range -1024 to 1024.
        if (params.tracking < -1024) params.tracking = -1024;
        if (params.tracking > 1024) params.tracking = 1024;
      } else if (!strcmp(key, "heading")) {
        params.heading = static_cast<int32_t>(zBindInteger(v, -1, 0));
        if (params.heading < -1024) params.heading = -1024;
        if (params.heading > 1024) params.heading = 1024;
      } else if (!strcmp(key, "align")) {
        if (text && !strcmp(text, "left")) params.align = kTextAlignLeft;
        else if (text && !strcmp(text, "right")) params.align = kTextAlignRight;
        else if (text && !strcmp(text, "center")) params.align = kTextAlignCenter;
        else if (text && !strcmp(text, "justify")) params.align = kTextAlignJustify;
        else ZLOG_WARNING("IterateTextParameters") << "unknown text alignment command '" << (text ? text : "") << "'.\n";
      } else if (!strcmp(key, "format")) {
        if (text && !strcmp(text, "standard")) params.format = kTextFormatStandard;
        else if (text && !strcmp(text, "paragraph")) params.format = kTextFormatParagraph;
        else if (text && !strcmp(text, "column")) params.format = kTextFormatColumn;
        else ZLOG_WARNING("IterateTextParameters") << "unknown text format command '" << (text ? text : "") << "'.\n";
      } else {
        ZLOG_WARNING("IterateTextParameters") << "unknown text attribute '" << key << "'.\n";
      }
    }
    // Pops the key and the value, leaving the iterator for the next sq_next.
    sq_pop(v, 2);
  }
  // Pops the iterator that sq_next leaves on the stack when it reaches the end.
  sq_pop(v, 1);
}

namespace {

// The font is resolved first, with a missing name passed as an empty string, and then the table
// overrides the defaults field by field.
zTextParams ParamsFor(HSQUIRRELVM v, SQInteger font_idx, SQInteger table_idx) {
  zTextParams params;
  const char* font = zBindString(v, font_idx);
  params.font = zFonts::Get(font ? font : "");
  zBindReadTextParameters(v, table_idx, params);
  return params;
}

}  // namespace

SQInteger zBindPictureTextRender(HSQUIRRELVM v) {
  KV_BIND_HANDLE(picture, zPicture, 2, kHandlePicture);
  zBindRect r;
  const bool have_rect = zBindGetRect(v, 3, r);
  const char* text = zBindString(v, 4);
  bool ok = false;
  if (picture && have_rect && text) {
    // Pixel data in any other format is converted before drawing, so zTextDraw sees RGBA8 pixels.
    if (picture->HasPixels() && picture->PixelFormat() != zPicture::kFormatRGBA8) picture->ConvertToDefaultFormat();
    const zTextParams params = ParamsFor(v, 5, 6);
    const zTextRect rect{r.sx, r.sy, r.ex, r.ey};
    zTextDraw(picture, text, strlen(text), params, rect, &rect);
    // The result is true only if the picture has pixels and the font resolved. A missing picture,
    // rect or text gives false without drawing.
    ok = picture->HasPixels() && params.font;
  }
  sq_pushbool(v, ok ? SQTrue : SQFalse);
  return 1;
}

SQInteger zBindTextComputeRect(HSQUIRRELVM v) {
  zBindRect r;
  zBindGetRect(v, 2, r);
  const char* text = zBindString(v, 3);
  const zTextParams params = ParamsFor(v, 4, 5);
  // Null text is measured as an empty string of length 0.
  const zTextRect out = zTextComputeRect(text ? text : "", text ? strlen(text) : 0, params, {r.sx, r.sy, r.ex, r.ey});
  // Null is pushed when the rect cannot be pushed, so the native always returns exactly one value.
  if (!zBindPushRect(v, {out.left, out.top, out.right, out.bottom})) sq_pushnull(v);
  return 1;
}
