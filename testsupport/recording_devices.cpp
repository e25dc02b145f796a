/*
 * Implements the recording renderer and mixer. Each override appends one fixed event literal to
 * `events`, keeps what it was given, and returns the result field the test chose. Setup calls
 * point the resource's renderer_data or mixer_data at the device's private token, and release
 * calls set it back to null. A test can therefore tell a resource this device set up by that
 * pointer. Trace and Count read the events through two local helpers.
 */
#include "testsupport/recording_devices.h"

#include <cstring>

#include "core/zresources.h"

namespace kvtest {

namespace {
// Comma-separated with no trailing comma; an empty list gives "".
std::string Join(const std::vector<const char*>& events) {
  std::string s;
  for (const char* e : events) {
    if (!s.empty()) s += ",";
    s += e;
  }
  return s;
}
// Compares text with strcmp, not pointers, so any equal string counts.
int CountOf(const std::vector<const char*>& events, const char* event) {
  int n = 0;
  for (const char* e : events)
    if (std::strcmp(e, event) == 0) ++n;
  return n;
}
}  // namespace

bool RecordingRenderer::OpenVideo(int32_t width, int32_t height, int32_t bits, int32_t mode) {
  Record("open-video");
  opened_width = width;
  opened_height = height;
  opened_bits = bits;
  opened_mode = mode;
  return open_video_result;
}

bool RecordingRenderer::SetupGeometry(zGeometry* geometry) {
  Record("setup-geometry");
  // The pointer refers to this renderer's member and stays valid only while the renderer lives.
  geometry->renderer_data = &token_;
  return true;
}

void RecordingRenderer::ReleaseGeometry(zGeometry* geometry) {
  Record("release-geometry");
  geometry->renderer_data = nullptr;
}

bool RecordingRenderer::SetupTexture(zTexture* texture) {
  Record("setup-texture");
  texture->renderer_data = &token_;
  return true;
}

bool RecordingRenderer::LoadTextureFile(zTexture*, const zString&) {
  Record("load-texture-file");
  return load_texture_file_result;
}

void RecordingRenderer::ReleaseTexture(zTexture* texture) {
  Record("release-texture");
  texture->renderer_data = nullptr;
}

std::string RecordingRenderer::Trace() const { return Join(events); }
int RecordingRenderer::Count(const char* event) const { return CountOf(events, event); }

bool RecordingMixer::OpenAudio() {
  events.push_back("open-audio");
  // The chosen result goes both to the base through SetOpen and to the caller.
  SetOpen(open_audio_result);
  return open_audio_result;
}

bool RecordingMixer::SetupSound(zSound* sound) {
  events.push_back("setup-sound");
  sound->mixer_data = &token_;
  return true;
}

void RecordingMixer::ReleaseSound(zSound* sound) {
  events.push_back("release-sound");
  sound->mixer_data = nullptr;
}

std::string RecordingMixer::Trace() const { return Join(events); }
int RecordingMixer::Count(const char* event) const { return CountOf(events, event); }

}  // namespace kvtest
