#include <cstring>
#include <new>

#include "core/korvane.h"
#include "core/zresources.h"
#include "framework/data_structure/zlog.h"

// --- zPicture ----------------------------------------------------------------------

bool zPicture::Allocate(int32_t width, int32_t height, Format format) {
  Free();
  // 16384 x 16384 is the largest picture the engine handles.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || format != kFormatRGBA8) return false;
  size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
  pixels_ = new (std::nothrow) uint8_t[bytes];
  if (!pixels_) return false;
  std::memset(pixels_, 0, bytes);
  width_ = width;
  height_ = height;
  format_ = format;
  return true;
}

void zPicture::Free() {
  delete[] pixels_;
  pixels_ = nullptr;
  width_ = height_ = 0;
  format_ = kFormatNone;
}

bool zPicture::Load(const zString& path) {
  Free();
  source_path = path;
  ZLOG_ERROR("zPicture::Load") << "no picture reader for '" << path << "' in this build.\n";
  return false;
}

void zPicture::ConvertToDefaultFormat() {}

// --- resources ---------------------------------------------------------------------

zTexture::zTexture(Korvane* engine) : engine(engine) {}

zTexture::~zTexture() {
  if (engine) engine->NotifyListeners(kEngineEventTextureDeleted, this);
  if (renderer_data && engine && engine->Renderer()) engine->Renderer()->ReleaseTexture(this);
  renderer_data = nullptr;
  if (owner) owner->textures.RemoveValue(this);
}

zSound::~zSound() {
  if (engine) engine->NotifyListeners(kEngineEventSoundDeleted, this);
  // Always offered to the mixer: a channel may play a sound not set up.
  if (engine && engine->Mixer()) engine->Mixer()->ReleaseSound(this);
  mixer_data = nullptr;
  if (owner) owner->sounds.RemoveValue(this);
}

bool zSound::Load(const zString& path) {
  source_path = path;
  ZLOG_ERROR("zSound::Load") << "no sample reader for '" << path << "' in this build.\n";
  return false;
}

zGeometry::~zGeometry() {
  if (engine) engine->NotifyListeners(kEngineEventGeometryDeleted, this);
  if (renderer_data && engine && engine->Renderer()) engine->Renderer()->ReleaseGeometry(this);
  renderer_data = nullptr;
  if (owner) owner->geometries.RemoveValue(this);
}

bool zGeometry::Load(const zString& path) {
  source_path = path;
  ZLOG_ERROR("zGeometry::Load") << "no geometry reader for '" << path << "' in this build.\n";
  return false;
}
