// The text writer of the OpenGL renderer: raster font glyphs as textured
// quads in normalised device coordinates, in front of everything and alpha
// blended, placed in screen fractions (x from the left, y from the top).
//
// Measures: the pen a runs in screen fractions; a glyph's left edge is
// (size x OffsetU + 2a - 1) x r in device coordinates, r the display aspect
// ratio; its top is (1 - y) x 2 - 1 - size x OffsetV. With keep_aspect the
// widths and steps are scaled by e = output height / output width. A line
// feed moves y down by line height x size x 0.5. Middle alignment centres
// each line on x; right alignment starts every line at
// (1 - x) - widest line x size x 0.5 (x counts from the right edge).

#include "core/korvane.h"
#include "core/zrasterfont.h"
#include "core/zresources.h"
#include "gl3/gl/zgl3api.h"
#include "gl3/gl/zgl3texture.h"
#include "gl3/zgl3renderer.h"

void zGL3Renderer::Write(zRasterFont* font, const char* text, float x, float y, float size, bool keep_aspect,
                         int32_t alignment, const zRenderColor& color) {
  if (!font || !text || !IsOpen()) return;
  float width = 0.0f, height = 0.0f;
  GetOutputSize(width, height);
  const float e = keep_aspect && width > 0.0f ? height / width : 1.0f;
  const float display = Korvane::State().display_aspect_ratio;
  const float r = display > 0.0f ? display : 1.0f;
  const float x0 = alignment == kWriterAlignRight ? (1.0f - x) - font->WidestLine(text) * size * 0.5f : x;

  ResetTextureUnits(0);
  glPushAttrib(GL_CURRENT_BIT | GL_VIEWPORT_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_ENABLE_BIT |
               GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_LIGHTING_BIT);
  if (zgl.UseProgramObject) zgl.UseProgramObject(0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_ALPHA_TEST);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glColor4f(color.r, color.g, color.b, color.a);

  int32_t bound_page = -1;
  bool drawing = false;
  bool line_start = true;
  float pen = x0;
  for (int32_t i = 0; text[i] != '\0'; ++i) {
    const auto code = static_cast<uint8_t>(text[i]);
    if (code == '\n') {
      y += font->LineHeight() * size * 0.5f;
      line_start = true;
      continue;
    }
    if (line_start) {
      line_start = false;
      pen = x0;
      if (alignment == kWriterAlignMiddle) {
        int32_t position = i;
        pen = x0 - size * (font->LineWidth(text, &position) * e) * 0.25f;
      }
    }
    const zRasterGlyph& g = font->Glyph(code);
    if (!g.present) continue;
    if (g.page != bound_page) {
      zTexture* page = font->Page(g.page);
      if (page && !page->renderer_data) SetupTexture(page);
      auto* data = page ? static_cast<zGL3TextureData*>(page->renderer_data) : nullptr;
      if (drawing) glEnd();
      drawing = false;
      glBindTexture(GL_TEXTURE_2D, data ? data->id : 0);
      bound_page = g.page;
      glBegin(GL_QUADS);
      drawing = true;
    }
    const float left = (size * g.offset_u + 2.0f * pen - 1.0f) * r;
    const float right = left + e * size * g.w * r;
    const float top = (1.0f - y) * 2.0f - 1.0f - size * g.offset_v;
    const float bottom = top - g.h * size;
    glTexCoord2f(g.u, g.v);
    glVertex3f(left, top, 0.001f);
    glTexCoord2f(g.u + g.w, g.v);
    glVertex3f(right, top, 0.001f);
    glTexCoord2f(g.u + g.w, g.v + g.h);
    glVertex3f(right, bottom, 0.001f);
    glTexCoord2f(g.u, g.v + g.h);
    glVertex3f(left, bottom, 0.001f);
    pen += g.step * e * size * 0.5f;
  }
  if (drawing) glEnd();

  glBindTexture(GL_TEXTURE_2D, 0);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
  ResetTextureUnits(0);
}
