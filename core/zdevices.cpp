#include "core/korvane.h"
#include "core/zmixer.h"
#include "core/zrenderer.h"

namespace {
bool g_close_request = false;
bool g_window_active = true;
}  // namespace

zRenderer::zRenderer(Korvane* engine, bool make_current) : engine_(engine) {
  if (engine_ && make_current) engine_->renderer_ = this;
}

zRenderer::~zRenderer() {
  delete[] items_;
  delete[] sort_keys_;
  // The shader list owns its records; devices free their objects first.
  shaders_.Clear();
  if (!engine_ || engine_->renderer_ != this) return;
  // The null renderer goes only with the engine; it leaves no renderer behind.
  engine_->renderer_ = engine_->null_renderer_ == this ? nullptr : engine_->null_renderer_;
}

bool zRenderer::CloseRequest() { return g_close_request; }
void zRenderer::SetCloseRequest(bool requested) { g_close_request = requested; }
bool zRenderer::WindowActive() { return g_window_active; }
void zRenderer::SetWindowActive(bool active) { g_window_active = active; }

zMixer::zMixer(Korvane* engine, bool make_current) : engine_(engine) {
  if (engine_ && make_current) engine_->mixer_ = this;
}

zMixer::~zMixer() {
  if (!engine_ || engine_->mixer_ != this) return;
  engine_->mixer_ = engine_->null_mixer_ == this ? nullptr : engine_->null_mixer_;
}
