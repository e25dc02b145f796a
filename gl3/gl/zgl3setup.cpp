// zGL3Renderer: construction, opening and closing the video, the OpenGL
// set-up sequence and the initial state.

#include <new>

#include "core/korvane.h"
#include "framework/data_structure/zlog.h"
#include "gl3/gl/zgl3api.h"
#include "gl3/gl3renderer.h"
#include "gl3/zgl3renderer.h"

// A function-local static gives one shared options object, created on the first call.
zGL3Options& zGL3RendererOptions() {
  static zGL3Options options;
  return options;
}

zRenderer* zCreateGL3Renderer(Korvane* engine, bool make_current) {
  // The nothrow form returns null instead of throwing when allocation fails.
  return new (std::nothrow) zGL3Renderer(engine, make_current);
}

zGL3Renderer::zGL3Renderer(Korvane* engine, bool make_current) : zRenderer(engine, make_current) {
  AllocateItemStack(kItemStackSize);
  // lines_ is null if this allocation fails. Ambient occlusion starts switched off.
  lines_ = new (std::nothrow) Line[kMaxLines];
  SetControlFlag(kRenderAmbientOcclusion, false);
}

zGL3Renderer::~zGL3Renderer() {
  // The device is closed before the line array is freed; delete[] of null does nothing.
  CloseVideo();
  delete[] lines_;
}

bool zGL3Renderer::HasFramebuffers() const { return IsOpen() && zgl.framebuffers; }
// Queries also need the query object that SetupOpenGL creates.
bool zGL3Renderer::HasQueries() const { return IsOpen() && zgl.queries && query_ != 0; }

zTexture* zGL3Renderer::ShadowMap(int32_t index) const {
  // An index outside the shadow-map range gives null.
  return (index >= 0 && index < kShadowMapCount) ? shadow_maps_[index] : nullptr;
}

bool zGL3Renderer::OpenVideo(int32_t width, int32_t height, int32_t bits_per_pixel, int32_t mode) {
  // A second open is refused. After that, any failure closes everything opened so far, so a false
  // result leaves the renderer closed.
  if (IsOpen() || window_.IsOpen()) return false;
  mode_ = mode;
  requested_width_ = width;
  requested_height_ = height;
  requested_bits_ = bits_per_pixel;
  if (!OpenVideoWindow(width, height, bits_per_pixel, mode) || !SetupOpenGL()) {
    CloseVideo();
    return false;
  }
  return true;
}

bool zGL3Renderer::OpenVideoWindow(int32_t width, int32_t height, int32_t bits, int32_t mode) {
  // Any mode other than 0, 1 or 2 becomes windowed, in the stored mode_ as well.
  if (mode != 0 && mode != 1 && mode != 2) {
    zLog << "[*] (GL2 OpenVideo) Unsupported mode (" << mode << "), defaulting to windowed.\n";
    mode = 0;
    mode_ = 0;
  }
  const char* title = mode == 1 ? "Korvane [OpenGL]" : Description();
  if (!window_.Open(title, width, height, bits, mode, GetSystemFlag(kSystemAntialiasing))) return false;
  // The mode change of a full-screen request may not happen: the output is
  // what the context really draws to.
  int32_t w = 0, h = 0;
  window_.DrawableSize(w, h);
  // The drawable may differ from the request; a zero dimension falls back to the requested size.
  SetOutputSize(static_cast<float>(w > 0 ? w : width), static_cast<float>(h > 0 ? h : height));
  if (window_.IsMultisampled()) glEnable(GL_MULTISAMPLE);
  return true;
}

bool zGL3Renderer::SetupOpenGL() {
  depth_fallback_ = false;
  clamped_clear_ = false;
  ZLOG_HEADING() << "Starting OpenGL 3 renderer...\n";
  // The factor is 2 per axis, so the "4x" in the log means four samples per pixel.
  supersampling_ = GetSystemFlag(kSystemAntialiasing) ? 2 : 1;
  zLog << (supersampling_ == 2 ? "Using 4x supersampling.\n" : "No supersampling.\n");
  if (GetSystemFlag(kSystemUseFloatTarget)) {
    zLog << "Full HDR support.\n";
  } else {
    zLog << "No HDR support.\n";
    SetControlFlag(kRenderExposure, false);
  }

  zGL3SetMissingNames(zGL3RendererOptions().missing_names.CStr());
  // The loader may change the system flags; they are written back before the check, so the changes
  // stay even when loading fails.
  uint32_t system = SystemWord();
  bool extensions = zGL3LoadExtensions(system);
  SetSystemWord(system);
  if (!extensions) return false;
  // Shaders are used unless disabled, and then the default library is required.
  shader_path_ = !GetSystemFlag(kSystemDisableShader);
  if (shader_path_ && !LoadShaderLibrary(zGL3RendererOptions().shader_library, "GLSL_Deferred;")) {
    ZLOG_ERROR("zGL3Renderer::SetupOpenGL") << "could not load the default shader library.\n";
    return false;
  }

  // The renderer is marked open but not ready until set-up finishes.
  SetOpen(true);
  SetNotReady(true);
  // glGetString can return null; an empty string is logged in that case.
  auto text = [](GLenum name) {
    const char* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
  };
  zLog << "Vendor: " << text(GL_VENDOR) << "\n"
       << "Renderer: " << text(GL_RENDERER) << "\n"
       << "Version: " << text(GL_VERSION) << "\n"
       << "\n";

  SetInitialState();
  if (zgl.queries) zgl.GenQueries(1, &query_);

  // Framebuffers, when the driver has them, in both paths; the G-buffer
  // targets, the core shaders and the shadow maps only with shaders.
  if (!CreateFramebuffers()) return false;
  if (shader_path_ && !LookupCoreShaders()) return false;
  if (!SetupDeferredFramebuffer()) return false;
  if (shader_path_ && !SetupShadowMaps()) return false;

  BindFramebuffer(0);
  glDrawBuffer(GL_BACK);
  glReadBuffer(GL_BACK);
  SetNotReady(false);
  CheckGLClear();
  QueueMeter().Reset();
  CullingMeter().Reset();
  if (GetSystemFlag(kSystemDisableMultipleRenderTarget))
    ZLOG_WARNING("zGL3Renderer::SetupOpenGL") << "MRT support is disabled.\n";
  ZGL3_CHECK_ERROR();
  return true;
}

void zGL3Renderer::SetInitialState() {
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glDisable(GL_LIGHTING);
  glFrontFace(GL_CCW);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  glEnable(GL_NORMALIZE);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glAlphaFunc(GL_GREATER, 0.1f);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  glNormalPointer(GL_FLOAT, 0, nullptr);
  glColorPointer(4, GL_FLOAT, 0, nullptr);
  glMatrixMode(GL_MODELVIEW);
  const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
}

void zGL3Renderer::CheckGLClear() {
  ZLOG_HEADING() << "Checking glClear() range.\n";
  clamped_clear_ = false;
  // Without framebuffers or the first attribute target, the flag stays false.
  if (!zgl.framebuffers || !gbuffer_framebuffer_ || !targets_[kTargetAttr0]) return;
  BindFramebuffer(gbuffer_framebuffer_);
  BindRenderTarget(targets_[kTargetAttr0]);
  glViewport(0, 0, 1, 1);
  glDisable(GL_SCISSOR_TEST);
  // A 1x1 clear to 2.0 is read back; a value below 1.9 means clears are clamped to 0 to 1.
  glClearColor(2.0f, 2.0f, 2.0f, 2.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  GLfloat pixel[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, pixel);
  clamped_clear_ = pixel[0] < 1.9f;
  BindFramebuffer(0);
  const zRenderViewport& v = Viewport();
  // The viewport changed by the 1x1 probe is restored.
  ApplyGLViewport(v, 1, static_cast<int32_t>(OutputHeight()));
}

bool zGL3Renderer::ResizeOutput(int32_t width, int32_t height) {
  // Only positive sizes on an open renderer are accepted, and the deferred targets are rebuilt for
  // the new size.
  if (width <= 0 || height <= 0 || !IsOpen()) return false;
  SetOutputSize(static_cast<float>(width), static_cast<float>(height));
  return SetupDeferredFramebuffer();
}

void zGL3Renderer::UpdateOutputSize() {
  if (!IsReady()) return;
  int32_t w = 0, h = 0;
  window_.DrawableSize(w, h);
  // A zero dimension from the window is ignored and the old size is kept.
  if (w > 0 && h > 0) SetOutputSize(static_cast<float>(w), static_cast<float>(h));
}

void zGL3Renderer::SetOutputWindow() { window_.MakeCurrent(); }

void zGL3Renderer::CloseVideo() {
  if (window_.IsOpen()) {
    // The context is made current first so that the deletes reach this window's objects.
    window_.MakeCurrent();
    SetNotReady(true);
    ReleaseMapPrograms();
    ReleaseTargets();
    for (zTexture*& t : shadow_maps_) DeleteTarget(t);
    DeleteTarget(velocity_target_);
    DeleteTarget(noise_texture_);
    DeleteTarget(dither_texture_);
    if (white_texture_) {
      GLuint id = white_texture_;
      glDeleteTextures(1, &id);
      white_texture_ = 0;
    }
    if (zgl.framebuffers) {
      // Framebuffer 0 is bound before the deletes, and zero names are skipped.
      GLuint fbos[3] = {post_framebuffer_, gbuffer_framebuffer_, velocity_framebuffer_};
      zgl.BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
      for (GLuint f : fbos)
        if (f) zgl.DeleteFramebuffers(1, &f);
    }
    if (query_ && zgl.DeleteQueries) zgl.DeleteQueries(1, &query_);
    ReleaseShaderLibraries();
  } else {
    // Nothing on the device; records only.
    ReleaseMapPrograms();
    ReleaseShaderLibraries();
  }
  // Names are cleared in both branches, so a later open starts from zero.
  post_framebuffer_ = gbuffer_framebuffer_ = velocity_framebuffer_ = 0;
  query_ = 0;
  for (zRendererShader*& s : core_shaders_) s = nullptr;
  line_count_ = 0;
  lines_full_ = false;
  SetOpen(false);
  SetNotReady(true);
  shader_path_ = false;
  window_.Close();
  // The API table is replaced with a default-constructed one.
  zgl = zGL3Api();
}
