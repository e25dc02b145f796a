#pragma once
// zRenderer: the abstract renderer everything draws through.
//
// The base keeps the renderer-independent state (owning engine, control and
// system words, statistics, the item-stack count, the discard-uploaded-data
// switch); the device operations are pure virtual. Two implementations:
// zNullRenderer (core/, owned by the engine) and the OpenGL device (gl3/).
//
// A renderer constructed with make_current becomes the engine's active
// renderer. Destroying the active renderer reverts the engine to its null
// renderer; destroying the null renderer (only the engine does) clears it.

#include <cstdint>

#include "framework/data_structure/zstring.h"

class Korvane;
class zTexture;
class zGeometry;

// Control-word bits.
enum : uint32_t {
  kRenderMotionBlur = 1,
  kRenderShadowMapping = 2,
  kRenderBloom = 8,
  kRenderExposure = 16,
  kRenderDepthOfField = 32,
  kRenderLinearShadow = 64,
  kRenderAmbientOcclusion = 128,
  kRenderFramebufferAsTexture = 256,
  kRenderLowResolutionFx = 512,
  kRenderVSync = 2048,
};

// System-word bits.
enum : uint32_t {
  kSystemEnableDebug = 1,
  kSystemAntialiasing = 2,
  kSystemUseFloatTarget = 4,
  kSystemOptimizeVideoRam = 8,
  kSystemDisableShader = 16,
  kSystemDisableMultipleRenderTarget = 32,
  kSystemPowerOfTwoTargets = 64,
  kSystemTextureNoDownscale = 128,
  kSystemTextureForceTrueColor = 256,
  kSystemTextureNoCompression = 512,
  kSystemTextureForceSquare = 1024,
};

// Frame statistics, in this order.
struct zRendererStatistics {
  uint32_t queue_passes = 0;
  uint32_t lights_processed = 0;
  uint32_t objects_sent = 0;
  uint32_t objects_drawn = 0;
  uint32_t triangles_drawn = 0;
  uint32_t lists_drawn = 0;
};

class zRenderer {
 public:
  zRenderer(Korvane* engine, bool make_current);
  zRenderer(const zRenderer&) = delete;
  zRenderer& operator=(const zRenderer&) = delete;
  virtual ~zRenderer();

  // --- device operations -----------------------------------------------------
  virtual void BeginFrame() = 0;
  virtual void EndFrame() = 0;
  virtual const char* Name() const = 0;
  virtual const char* Description() const = 0;
  virtual const char* Version() const = 0;
  // mode: 0 windowed, 1 full screen, 2 windowed and resizable.
  virtual bool OpenVideo(int32_t width, int32_t height, int32_t bits_per_pixel, int32_t mode) = 0;
  virtual void CloseVideo() = 0;
  // Native handle of the output window; null when there is none.
  virtual void* GetWindowHandle() const = 0;
  // Ends the frame on screen; unless a host tool runs the engine, also takes
  // and dispatches the pending window messages.
  virtual void Present() = 0;
  // Takes and dispatches every pending message of the output window without
  // presenting (the viewer's message pump). Sets the close request when the
  // window was asked to close.
  virtual void PumpWindowMessages() = 0;
  virtual bool SetupGeometry(zGeometry* geometry) = 0;
  virtual void ReleaseGeometry(zGeometry* geometry) = 0;
  virtual bool SetupTexture(zTexture* texture) = 0;
  // The renderer's own loader for a texture file; false when it has none.
  virtual bool LoadTextureFile(zTexture* texture, const zString& path) = 0;
  virtual void ReleaseTexture(zTexture* texture) = 0;

  // --- renderer-independent state ----------------------------------------------
  Korvane* Engine() const { return engine_; }

  uint32_t ControlWord() const { return control_word_; }
  void SetControlWord(uint32_t word) { control_word_ = word; }
  uint32_t SystemWord() const { return system_word_; }
  void SetSystemWord(uint32_t word) { system_word_ = word; }
  // After an upload the memory copy of a geometry or texture is released
  // (true by default).
  bool DiscardUploadedData() const { return discard_uploaded_data_; }
  void SetDiscardUploadedData(bool discard) { discard_uploaded_data_ = discard; }

  const zRendererStatistics& Statistics() const { return statistics_; }
  zRendererStatistics& MutableStatistics() { return statistics_; }
  // Clears the frame counters (RendererResetStatistics).
  void ResetStatistics() { statistics_ = zRendererStatistics(); }

  // Item stack filled by the scenes each frame; the engine's EndDraw empties it.
  int32_t ItemCount() const { return item_count_; }
  void SetItemCount(int32_t count) { item_count_ = count; }
  void EmptyItemStack() { item_count_ = 0; }

  // Process-wide window state: the output window's close request and active flag.
  static bool CloseRequest();
  static void SetCloseRequest(bool requested);
  static bool WindowActive();
  static void SetWindowActive(bool active);

 private:
  friend class Korvane;
  Korvane* engine_;
  int32_t item_count_ = 0;
  bool discard_uploaded_data_ = true;
  zRendererStatistics statistics_;
  uint32_t control_word_ = 0;
  uint32_t system_word_ = 0;
};

// The engine's stand-in: draws nothing, answers zero or false, and true for
// the texture and geometry set-ups. Name "Null Renderer.", description "A null
// renderer that renders nothing.", version "0.0".
class zNullRenderer : public zRenderer {
 public:
  using zRenderer::zRenderer;
  void BeginFrame() override {}
  void EndFrame() override {}
  const char* Name() const override { return "Null Renderer."; }
  const char* Description() const override { return "A null renderer that renders nothing."; }
  const char* Version() const override { return "0.0"; }
  bool OpenVideo(int32_t, int32_t, int32_t, int32_t) override { return true; }
  void CloseVideo() override {}
  void* GetWindowHandle() const override { return nullptr; }
  void Present() override {}
  void PumpWindowMessages() override {}
  bool SetupGeometry(zGeometry*) override { return true; }
  void ReleaseGeometry(zGeometry*) override {}
  bool SetupTexture(zTexture*) override { return true; }
  bool LoadTextureFile(zTexture*, const zString&) override { return false; }
  void ReleaseTexture(zTexture*) override {}
};
