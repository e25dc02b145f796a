/*
 * Test doubles for zRenderer and zMixer. Every engine call each one overrides appends a string
 * literal to the public `events` vector. The test sets the public result fields before the engine
 * calls in, then reads Trace, Count or `events` afterwards. Events are stored as pointers to
 * literals, so recording copies no text.
 */
#pragma once
// A renderer and a mixer that record what the engine asks of them, for tests.
// Each call appends one event; Trace() gives them as "begin,end,present,...".

#include <cstdint>
#include <string>
#include <vector>

#include "core/zmixer.h"
#include "core/zrenderer.h"

namespace kvtest {

class RecordingRenderer : public zRenderer {
 public:
  // Reserves 65536 (1 << 16) events up front, so recording does not reallocate until that many
  // calls.
  RecordingRenderer(Korvane* engine, bool make_current = true) : zRenderer(engine, make_current) { events.reserve(1 << 16); }

  void BeginFrame() override { Record("begin"); }
  void EndFrame() override { Record("end"); }
  const char* Name() const override { return "Recording Renderer."; }
  const char* Description() const override { return "Records every call."; }
  const char* Version() const override { return "1.0"; }
  bool OpenVideo(int32_t width, int32_t height, int32_t bits, int32_t mode) override;
  void CloseVideo() override { Record("close-video"); }
  void* GetWindowHandle() const override { return window_handle; }
  void Present() override { Record("present"); }
  void PumpWindowMessages() override { Record("pump"); }
  bool SetupGeometry(zGeometry* geometry) override;
  void ReleaseGeometry(zGeometry* geometry) override;
  bool SetupTexture(zTexture* texture) override;
  bool LoadTextureFile(zTexture* texture, const zString& path) override;
  void ReleaseTexture(zTexture* texture) override;

  std::string Trace() const;
  int Count(const char* event) const;
  // Only the renderer offers Clear; a mixer's events are cleared through the public vector.
  void Clear() { events.clear(); }

  // Answers and effects the test can choose.
  bool open_video_result = true;
  // Starts false, so LoadTextureFile reports failure unless the test sets it.
  bool load_texture_file_result = false;
  void* window_handle = nullptr;
  // opened_mode starts at -1, and OpenVideo overwrites all four fields on each call.
  int32_t opened_width = 0, opened_height = 0, opened_bits = 0, opened_mode = -1;

  std::vector<const char*> events;

 private:
  // The renderer records through Record, while the mixer pushes to `events` directly.
  void Record(const char* event) { events.push_back(event); }
  // Renderer data of everything set up points here.
  char token_ = 0;
};

class RecordingMixer : public zMixer {
 public:
  // Same reservation as the renderer.
  RecordingMixer(Korvane* engine, bool make_current = true) : zMixer(engine, make_current) { events.reserve(1 << 16); }

  bool OpenAudio() override;
  void CloseAudio() override {
    events.push_back("close-audio");
    SetOpen(false);
  }
  bool SetupSound(zSound* sound) override;
  void ReleaseSound(zSound* sound) override;
  void Update() override { events.push_back("update"); }

  std::string Trace() const;
  int Count(const char* event) const;

  bool open_audio_result = true;
  std::vector<const char*> events;

 private:
  char token_ = 0;
};

}  // namespace kvtest
