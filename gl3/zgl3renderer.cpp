// zGL3Renderer: frame operations (clear, present and the message pump, grab),
// matrices and viewport, lines and immediate triangles.

#include "gl3/zgl3renderer.h"

#include <cstring>
#include <vector>

#include "core/korvane.h"
#include "core/zpicture.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"
#include "framework/math/ztransform.h"
#include "gl3/gl/zgl3api.h"
#include "gl3/gl/zgl3texture.h"

namespace {

// Row-major matrix (column vectors) to OpenGL's column-major order.
void Transposed(const zMatrix4& m, GLfloat out[16]) {
  // Element (r, c) moves to index c * 4 + r. For example, m.s[3], row 0 column 3, lands at
  // out[12], where OpenGL keeps the x translation.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = m.s[r * 4 + c];
}

}  // namespace

// --- viewport and matrices -------------------------------------------------------------

void zGL3Renderer::ApplyGLViewport(const zRenderViewport& v, int32_t scale, int32_t output_height) {
  // The output occupies the bottom-left corner of a larger target (power-of-two
  // sizes), where texture coordinates 0 to 1 / ratio find it.
  int32_t x = v.x * scale, w = v.width * scale, h = v.height * scale;
  // OpenGL counts y from the bottom. With an output height of 300, a viewport at y 10 that is 100
  // high gets y = 300 - 10 - 100 = 190.
  int32_t y = (output_height - v.y - v.height) * scale;
  // Negative sizes are clamped to zero, because glViewport rejects a negative width or height.
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  glViewport(x, y, w, h);
  // The scissor rectangle matches the viewport, and glClear honours the scissor, so clears stay
  // inside the viewport.
  glScissor(x, y, w, h);
  glEnable(GL_SCISSOR_TEST);
}

void zGL3Renderer::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  zRenderer::SetViewport(x, y, width, height);
  // While closed, the viewport is only stored. ClearFrame applies it later.
  if (IsOpen()) ApplyGLViewport(Viewport(), 1, static_cast<int32_t>(OutputHeight()));
}

void zGL3Renderer::SetViewMatrix(const zMatrix4& matrix) {
  zRenderer::SetViewMatrix(matrix);
  // Setting the view also resets the model part, making the model-view matrix the view alone until
  // SetModelMatrix.
  model_view_matrix_ = matrix;
  if (!IsOpen()) return;
  GLfloat m[16];
  Transposed(model_view_matrix_, m);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(m);
}

// The matrix is stored even while closed. When open, the GL_MODELVIEW stack is made current again
// afterwards.
void zGL3Renderer::SetProjectionMatrix(const zMatrix4& matrix) {
  projection_matrix_ = matrix;
  if (!IsOpen()) return;
  GLfloat m[16];
  Transposed(matrix, m);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(m);
  glMatrixMode(GL_MODELVIEW);
}

void zGL3Renderer::SetModelMatrix(const zMatrix4& matrix) {
  // Built from ViewMatrix(), so the view must be set before the model matrix for the product to be
  // right.
  model_view_matrix_ = zTxMultiply(ViewMatrix(), matrix);
  if (!IsOpen()) return;
  GLfloat m[16];
  Transposed(model_view_matrix_, m);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(m);
}

// --- clearing ----------------------------------------------------------------------------

void zGL3Renderer::ClearBoundTarget(float r, float g, float b, float a, bool colour, bool depth, float depth_value) {
  GLbitfield mask = 0;
  zRendererShader* workaround = core_shaders_[kCoreShaderClearWorkaround];
  // Colour is drawn instead of cleared only when the driver was marked as clamping, the workaround
  // shader exists and the program entry point is loaded. In every other case glClearColor is used.
  if (colour && clamped_clear_ && workaround && zgl.UseProgramObject) {
    // The driver clamps clear colours: draw the colour instead.
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDepthMask(GL_FALSE);
    zgl.UseProgramObject(workaround->program);
    // A location of -1 means the shader has no such uniform, and the colour is then left unset.
    GLint location = zgl.GetUniformLocation(workaround->program, "clear_color");
    if (location >= 0) zgl.Uniform4f(location, r, g, b, a);
    // Identity matrices make the corners at -1 and 1 fall on the edges of the viewport.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    zgl.UseProgramObject(0);
    glPopAttrib();
  } else if (colour) {
    glClearColor(r, g, b, a);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (depth) {
    glClearDepth(depth_value);
    // glClear honours the depth mask, so writing must be on. It is left on afterwards.
    glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  // The mask may be empty, when the workaround drew the colour and no depth was asked for.
  if (mask) glClear(mask);
}

void zGL3Renderer::ClearFrame(float red, float green, float blue, float depth, bool depth_only) {
  if (!IsOpen()) return;
  int32_t window_height = static_cast<int32_t>(OutputHeight());
  if (!shader_path_) {
    // Fixed-function path: the window, or the output texture through the
    // post-effect framebuffer.
    bool to_texture = OutputTexture() && OutputTexture()->renderer_data && post_framebuffer_;
    if (to_texture) {
      BindFramebuffer(post_framebuffer_);
      BindRenderTarget(OutputTexture());
      auto* data = static_cast<zGL3TextureData*>(OutputTexture()->renderer_data);
      // The texture's height is used, so the y flip is measured from the texture's bottom edge.
      ApplyGLViewport(Viewport(), 1, data->height);
    } else {
      BindFramebuffer(0);
      ApplyGLViewport(Viewport(), 1, window_height);
    }
    // Alpha is always 1. Depth is always cleared, and colour is cleared unless depth_only is set.
    ClearBoundTarget(red, green, blue, 1.0f, !depth_only, true, depth);
    if (to_texture) BindFramebuffer(0);
    // The window viewport is restored whichever target was cleared.
    ApplyGLViewport(Viewport(), 1, window_height);
    return;
  }
  ApplyTargetViewport();
  if (!depth_only && gbuffer_framebuffer_) {
    BindFramebuffer(gbuffer_framebuffer_);
    // Each G-buffer target is cleared in colour only. Depth is cleared once, on the window, below.
    const zGL3Target order[4] = {kTargetAttr0, kTargetAttr2, kTargetAttr3, kTargetAttr1};
    for (zGL3Target t : order) {
      BindRenderTarget(targets_[t]);
      ClearBoundTarget(red, green, blue, 1.0f, true, false, depth);
    }
  }
  // The window too: colour as well as depth, so a frame that only draws in
  // 2D shows the clear colour rather than what the buffer held.
  BindFramebuffer(0);
  ApplyGLViewport(Viewport(), 1, window_height);
  glClearColor(red, green, blue, 1.0f);
  glClearDepth(depth);
  glDepthMask(GL_TRUE);
  // Depth is cleared in both cases. depth_only only skips the colour.
  glClear(depth_only ? GL_DEPTH_BUFFER_BIT : (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
}

// --- present and messages ------------------------------------------------------------------

void zGL3Renderer::PumpWindowMessages() {
  if (!window_.IsOpen()) return;
  // Each flag reported by the pump is applied on its own, so one pump can change close, focus and
  // size together.
  zGL3WindowEvents events = window_.Pump();
  if (events.close_requested) SetCloseRequest(true);
  if (events.focus_changed) SetWindowActive(events.active);
  if (events.resized) ResizeOutput(events.width, events.height);
}

void zGL3Renderer::Present() {
  if (!window_.IsOpen()) return;
  // Outside tool mode, Present pumps before the swap. Inside it, events stay queued for whoever
  // drains them.
  if (Korvane::State().tool_mode == NoTool) PumpWindowMessages();
  window_.Swap();
}

// --- grabbing -------------------------------------------------------------------------------

bool zGL3Renderer::GrabDisplayToPicture(zPicture* picture) {
  // Reads the back buffer, so a frame can be grabbed after drawing and before Present.
  if (!picture || !IsOpen()) return false;
  int32_t w = static_cast<int32_t>(OutputWidth());
  int32_t h = static_cast<int32_t>(OutputHeight());
  // A zero output size or a failed allocation returns false before any read.
  if (w <= 0 || h <= 0 || !picture->Allocate(w, h, zPicture::kFormatRGBA8)) return false;
  BindFramebuffer(0);
  glReadBuffer(GL_BACK);
  // Rows are packed with no padding, exactly w * 4 bytes apart, as the picture lays them out.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  uint8_t* pixels = picture->Pixels();
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // OpenGL reads the bottom row first; pictures start with the top row.
  const size_t row = static_cast<size_t>(w) * 4;
  std::vector<uint8_t> swap(row);
  // Swaps h / 2 row pairs. For h = 300 that is 150 pairs; an odd middle row stays where it is.
  for (int32_t y = 0; y < h / 2; ++y) {
    uint8_t* a = pixels + static_cast<size_t>(y) * row;
    uint8_t* b = pixels + static_cast<size_t>(h - 1 - y) * row;
    std::memcpy(swap.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, swap.data(), row);
  }
  // The result is the OpenGL error check, so a failed read reports false even with the picture
  // allocated.
  return ZGL3_CHECK_ERROR();
}

void zGL3Renderer::CopyDisplayToTexture(zTexture* texture) {
  auto* data = texture ? static_cast<zGL3TextureData*>(texture->renderer_data) : nullptr;
  if (!data || !IsOpen()) return;
  int32_t w = static_cast<int32_t>(OutputWidth()), h = static_cast<int32_t>(OutputHeight());
  // The copy is clipped to the texture. A 400 x 300 output copied into a 256 x 256 texture copies
  // the bottom-left 256 x 256.
  if (w > data->width) w = data->width;
  if (h > data->height) h = data->height;
  glBindTexture(GL_TEXTURE_2D, data->id);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// --- lines and triangles -------------------------------------------------------------------

void zGL3Renderer::Line3D(const zVector& from, const zVector& to, const zRenderColor* color) {
  if (!lines_) return;
  // Lines beyond kMaxLines are dropped and flagged. DrawLines clears the flag.
  if (line_count_ >= kMaxLines) {
    lines_full_ = true;
    return;
  }
  static const zRenderColor kYellow{1.0f, 1.0f, 0.0f, 1.0f};
  // A null colour draws the line yellow.
  lines_[line_count_++] = {from, to, color ? *color : kYellow};
}

void zGL3Renderer::DrawLines() {
  // Lines are drawn with the current matrices and no shader. The count is reset even while closed,
  // so lines never carry over into the next frame.
  if (line_count_ > 0 && IsOpen()) {
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    if (zgl.UseProgramObject) zgl.UseProgramObject(0);
    glBegin(GL_LINES);
    for (int32_t i = 0; i < line_count_; ++i) {
      const Line& l = lines_[i];
      glColor4f(l.color.r, l.color.g, l.color.b, l.color.a);
      glVertex3f(l.from.x, l.from.y, l.from.z);
      glVertex3f(l.to.x, l.to.y, l.to.z);
    }
    glEnd();
    glPopAttrib();
  }
  line_count_ = 0;
  lines_full_ = false;
}

void zGL3Renderer::DrawQuad2D(const zVector2* corners, const zVector2* uvs, zTexture* texture,
                              const zRenderColor& color, bool additive) {
  if (!corners || !IsOpen()) return;
  auto* data = texture ? static_cast<zGL3TextureData*>(texture->renderer_data) : nullptr;
  // Texturing needs both an uploaded texture and UVs. Otherwise the quad is flat-coloured.
  const bool textured = data && uvs;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  // Additive mode adds the alpha-scaled colour. Otherwise the colour is blended over what is
  // there.
  glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  if (zgl.UseProgramObject) zgl.UseProgramObject(0);
  if (textured) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, data->id);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  // Identity matrices put the corners in clip coordinates, -1 to 1 across the viewport.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glColor4f(color.r, color.g, color.b, color.a);
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; ++i) {
    if (textured) glTexCoord2f(uvs[i].x, uvs[i].y);
    glVertex2f(corners[i].x, corners[i].y);
  }
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  if (textured) glBindTexture(GL_TEXTURE_2D, 0);
  // Popping the attributes restores blending, the depth mask, texturing and the current colour, as
  // the text test checks.
  glPopAttrib();
}

void zGL3Renderer::DrawTriangle(const zVector* positions, const zRenderColor* color, const zVector2* uvs,
                                zTexture* texture, uint32_t render_flags) {
  if (!positions || !IsOpen()) return;
  auto* data = texture ? static_cast<zGL3TextureData*>(texture->renderer_data) : nullptr;
  // Unlike DrawQuad2D, the current matrices, depth test and blending are left as they are.
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  if (zgl.UseProgramObject) zgl.UseProgramObject(0);
  if (data && uvs) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, data->id);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  // A null colour draws the triangle white.
  if (color) glColor4f(color->r, color->g, color->b, color->a);
  else glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 3; ++i) {
    if (data && uvs) glTexCoord2f(uvs[i].x, uvs[i].y);
    glVertex3f(positions[i].x, positions[i].y, positions[i].z);
  }
  glEnd();
  if (data && uvs) glBindTexture(GL_TEXTURE_2D, 0);
  glPopAttrib();
}
