#pragma once
// zRenderer: the abstract renderer everything draws through.
//
// The base keeps the renderer-independent state: owning engine, output size,
// control and system words, fog, viewport and view camera, the item stack the
// scenes fill each frame, statistics, the loaded shaders and shader libraries,
// and the queue and culling timing meters. The device operations are virtual;
// the ones every device must provide are pure, the others answer the null
// renderer's neutral values (nothing drawn, zero, false or none) until a
// device overrides them. Two implementations: zNullRenderer (core/, owned by
// the engine) and the OpenGL device (gl3/, zCreateGL3Renderer).
//
// A renderer constructed with make_current becomes the engine's active
// renderer. Destroying the active renderer reverts the engine to its null
// renderer; destroying the null renderer (only the engine does) clears it.
//
// Section index: bits and small types / zRendererShader / zRenderer (device
// operations, renderer-independent state, drawing helpers, shader libraries)
// / zNullRenderer.

#include <cstdint>

#include "framework/data_structure/zlinkedlist.h"
#include "framework/data_structure/zstring.h"
#include "framework/data_structure/ztlinkedlist.h"
#include "framework/metafile/zmetavalues.h"
#include "framework/system/ztimingmeter.h"

class Korvane;
class zTexture;
class zGeometry;
class zPicture;
class zMaterial;
class zLight;
class zObject;
class zRasterFont;
class zMetaFile;

// Control-word bits (configuration key in quotes).
enum : uint32_t {
  kRenderMotionBlur = 1,              // "MotionBlur": velocity buffer and motion blur pass
  kRenderShadowMapping = 2,           // "ShadowMapping"
  kRenderBloom = 8,                   // "Bloom"
  kRenderExposure = 16,               // "Exposure": kept, no pass acts on it
  kRenderDepthOfField = 32,           // "DepthOfField"
  kRenderLinearShadow = 64,           // "LinearShadow": split shadow maps for parallel lights
  kRenderAmbientOcclusion = 128,      // "AmbientOcclusion"
  kRenderFramebufferAsTexture = 256,  // "FramebufferAsTexture"
  kRenderLowResolutionFx = 512,       // "LowResolutionFx"
  kRenderVSync = 2048,                // kept; the OpenGL device does not act on it
};

// System-word bits (configuration key in quotes).
enum : uint32_t {
  kSystemEnableDebug = 1,                    // "EnableDebug"
  kSystemAntialiasing = 2,                   // "Antialiasing": 2x targets, multisampled window
  kSystemUseFloatTarget = 4,                 // "UseFloatTarget"
  kSystemOptimizeVideoRam = 8,               // "OptimizeVideoRam"
  kSystemDisableShader = 16,                 // "DisableShader": fixed-function path
  kSystemDisableMultipleRenderTarget = 32,   // "DisableMultipleRenderTarget"
  kSystemPowerOfTwoTargets = 64,             // targets and textures rounded to powers of two
  kSystemTextureNoDownscale = 128,           // "TextureNoDownscale"
  kSystemTextureForceTrueColor = 256,        // "TextureForceTrueColor"
  kSystemTextureNoCompression = 512,         // "TextureNoCompression"
  kSystemTextureForceSquare = 1024,          // "TextureForceSquare"
};

// Text alignment of Write (script WriterAlignLeft/Middle/Right).
enum : int32_t { kWriterAlignLeft = 0, kWriterAlignMiddle = 1, kWriterAlignRight = 2 };

// Frame statistics, in this order.
struct zRendererStatistics {
  uint32_t queue_passes = 0;
  uint32_t lights_processed = 0;
  uint32_t objects_sent = 0;
  uint32_t objects_drawn = 0;
  uint32_t triangles_drawn = 0;
  uint32_t lists_drawn = 0;
};

// A colour as four reals.
struct zRenderColor {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};

// What the render queue reads from a queued object (the scene's object
// implements it): its geometry, world matrix, alpha and invisible flag.
class zRenderObject {
 public:
  virtual ~zRenderObject() = default;
  virtual zGeometry* RenderGeometry() const = 0;
  virtual const zMatrix4& RenderWorldMatrix() = 0;
  virtual float RenderAlpha() const = 0;
  virtual bool RenderInvisible() const = 0;
  // The skin matrices of a skinned object, one per bone (count gets their
  // number); none by default. A palette slot past the count draws with the
  // identity.
  virtual const zMatrix4* RenderSkinMatrices(int32_t& count) {
    count = 0;
    return nullptr;
  }
};

// One entry of the item stack and its sort entry (view depth, item index).
struct zRenderStackItem {
  zRenderObject* object = nullptr;
  bool visible = false;
};
struct zRenderSortKey {
  float depth = 0.0f;
  int32_t index = 0;
};

// Viewport in pixels.
struct zRenderViewport {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// What ApplyView reads from the view camera (the camera item implements it).
class zRenderCamera {
 public:
  virtual ~zRenderCamera() = default;
  virtual zMatrix4 ViewMatrix() const = 0;
  // Projection for an output of this width / height ratio.
  virtual zMatrix4 ProjectionMatrix(float aspect_ratio) const = 0;
  // Viewport as fractions of the output size: x, y, width, height.
  virtual zVector ViewportFractions() const = 0;
  // World position of the viewer.
  virtual zVector ViewerPosition() const = 0;
  // Six world-space planes (a, b, c, d), a x + b y + c z + d >= 0 inside,
  // of the view for an output of this width / height ratio.
  virtual void FrustumPlanes(float aspect_ratio, float planes[6][4]) const = 0;
};

// Visibility of a world box against six planes: 0 outside, 1 inside, 2 partly.
int32_t zRenderCullBox(const float planes[6][4], const zVector& min, const zVector& max);
// The box (min, max) placed by the matrix: the bounds of its eight corners.
void zRenderTransformBox(const zMatrix4& matrix, const zVector& min, const zVector& max, zVector& out_min,
                         zVector& out_max);

// What the fixed-function lights read from a scene light (the light item
// implements it). Types: 1 point, 2 parallel, 3 spot; others light as points.
struct zRenderLightState {
  int32_t type = 1;
  float range = 0.0f;       // 0: unbounded
  float cone_angle = 0.0f;  // radians
  float edge_angle = 0.0f;
  zRenderColor diffuse;     // colour x intensity
  zRenderColor specular;
  zMatrix4 world;
  int32_t shadow_mode = 0;  // 0 none, 1 projection map, 2 shadow map
  float shadow_bias = 0.01f;
  float shadow_range = 100.0f;        // view depth covered by the slices of a parallel light
  float shadow_distribution = 0.9f;   // 0 uniform to 1 logarithmic slice splits
  float volume_range = 500.0f;  // bounds the drawn light volume (below the range)
  float clip_distance = 300.0f; // fades out over the last 50 units before clip distance + range
  float near_distance = 0.1f;   // near distance of the light as a camera (shadow maps)
};
class zRenderLight {
 public:
  virtual ~zRenderLight() = default;
  virtual zRenderLightState RenderState() = 0;
};

// Property source installed by the scene: a request code (1 nearest lights,
// 2 lights that light the view, 3 ambient colour) and the record below; the
// source answers false for a code it does not know.
enum : int32_t { kRenderRequestNearestLights = 1, kRenderRequestViewLights = 2, kRenderRequestAmbient = 3 };
inline constexpr int32_t kRenderRequestMaxLights = 8;
struct zRenderPropertyRequest {
  uint8_t answered = 0;        // set by the source when it filled the record
  void* context = nullptr;     // the source's own context
  uint32_t max_count = 0;      // request 1 only
  float viewer[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const float (*frustum)[4] = nullptr;  // six view planes, or none
  void* cursor = nullptr;      // none in the first request of a walk
  uint32_t result_count = 0;
  float ambient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  zRenderLight* results[kRenderRequestMaxLights] = {};
};
using zRenderPropertyRequestFn = bool (*)(int32_t request, void* record);

// A loaded shader: named after the shader, holding the device's program and
// shader objects. `valid` is set only when both sources compiled and the
// program linked; a shader that failed is kept (its logs were written) but
// is not valid.
class zRendererShader : public zLinkedListEntryId {
 public:
  explicit zRendererShader(const zString& name) : zLinkedListEntryId(name) {}
  uint32_t program = 0;
  uint32_t vertex_shader = 0;
  uint32_t fragment_shader = 0;
  bool loaded = false;
  bool valid = false;
  int32_t library_index = -1;  // position of the defining library in the library list
};

// Called after a shader library file was read (with its path).
using zShaderLibraryLoadedHook = void (*)(const zString& path);

class zRenderer {
 public:
  zRenderer(Korvane* engine, bool make_current);
  zRenderer(const zRenderer&) = delete;
  zRenderer& operator=(const zRenderer&) = delete;
  virtual ~zRenderer();

  // --- device operations, in slot order ---------------------------------------------
  // Loads the view camera's view matrix, projection (for the output's aspect
  // ratio) and viewport (fractions times the output size). Nothing without a
  // view camera.
  virtual void ApplyView();
  virtual void BeginFrame() = 0;
  virtual void EndFrame() = 0;
  virtual const char* Name() const = 0;
  virtual const char* Description() const = 0;
  virtual const char* Version() const = 0;
  // mode: 0 windowed, 1 full screen, 2 windowed and resizable. false when
  // already open or when any set-up step fails (the video is then closed).
  virtual bool OpenVideo(int32_t width, int32_t height, int32_t bits_per_pixel, int32_t mode) = 0;
  virtual void CloseVideo() = 0;
  // false for a zero or negative size or when not open; otherwise the
  // off-screen targets are rebuilt for the new size.
  virtual bool ResizeOutput(int32_t width, int32_t height) { return false; }
  // Reads the window's drawable size into the output size (open and ready).
  virtual void UpdateOutputSize() {}
  // Native handle of the output window; null when there is none.
  virtual void* GetWindowHandle() const = 0;
  // Makes the device's context current on its output window.
  virtual void SetOutputWindow() {}
  // Draws the item stack (render queue).
  virtual void RenderQueue() {}
  // Ends the frame on screen; unless a host tool runs the engine, also takes
  // and dispatches the pending window messages.
  virtual void Present() = 0;
  // Takes and dispatches every pending message of the output window without
  // presenting (the viewer's message pump). Sets the close request when the
  // window was asked to close.
  virtual void PumpWindowMessages() = 0;
  // Creates a shader from its two sources (none when a source is missing or
  // the device has no shaders). The caller owns the record until it is put
  // in the shader list; ReleaseShader frees the device objects and the record.
  virtual zRendererShader* LoadShader(const zString& name, const char* vertex_source, const char* pixel_source) {
    return nullptr;
  }
  virtual void ReleaseShader(zRendererShader* shader);
  // Clears the frame to (red, green, blue) and the depth buffer to depth, or
  // only the depth buffer.
  virtual void ClearFrame(float red, float green, float blue, float depth, bool depth_only) {}
  // Copies the displayed frame into the picture (output size, engine format,
  // top row first). false when nothing could be read.
  virtual bool GrabDisplayToPicture(zPicture* picture) { return false; }
  virtual void CopyDisplayToTexture(zTexture* texture) {}
  virtual void BindRenderTarget(zTexture* texture) {}
  // A 3D line; null colour: yellow (1, 1, 0, 1).
  virtual void Line3D(const zVector& from, const zVector& to, const zRenderColor* color) {}
  // One immediate triangle; null colour, UVs or texture mean none.
  virtual void DrawTriangle(const zVector* positions, const zRenderColor* color, const zVector2* uvs,
                            zTexture* texture, uint32_t render_flags) {}
  // A 2D quad over the frame in device coordinates (-1..1, y up; corners
  // top-left, top-right, bottom-right, bottom-left), blended with the
  // colour's alpha, no depth test; null texture or UVs: the colour alone.
  virtual void DrawQuad2D(const zVector2* corners, const zVector2* uvs, zTexture* texture, const zRenderColor& color,
                          bool additive) {}
  // Text in screen fractions with a raster font.
  virtual void Write(zRasterFont* font, const char* text, float x, float y, float size, bool keep_aspect,
                     int32_t alignment, const zRenderColor& color) {}
  virtual bool SetupGeometry(zGeometry* geometry) = 0;
  virtual void ReleaseGeometry(zGeometry* geometry) = 0;
  virtual bool SetupTexture(zTexture* texture) = 0;
  // The renderer's own loader for a texture file; false when it has none.
  virtual bool LoadTextureFile(zTexture* texture, const zString& path) = 0;
  virtual void ReleaseTexture(zTexture* texture) = 0;
  // Replaces a rectangle of an uploaded texture with RGBA8 pixels.
  virtual void UpdateTextureRect(zTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                                 const uint8_t* pixels) {}
  virtual bool SetupMaterial(zMaterial* material) { return false; }
  virtual void ReleaseMaterial(zMaterial* material) {}
  virtual void UpdateMaterial(zMaterial* material) {}
  virtual bool SetupLight(zLight* light) { return false; }
  virtual void ReleaseLight(zLight* light) {}
  virtual void UpdateLight(zLight* light) {}
  // Matrices: the base stores the view matrix; devices load them.
  virtual void SetViewMatrix(const zMatrix4& matrix) { view_matrix_ = matrix; }
  virtual void SetProjectionMatrix(const zMatrix4& matrix) {}
  virtual void SetModelMatrix(const zMatrix4& matrix) {}
  // Viewport in pixels; the base stores it (the OpenGL device also sets the
  // scissor box to it).
  virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
  // Whether the device can draw the shader path (clearing DisableShader
  // before OpenVideo is worth it). A device that learns the driver's support
  // only when its video opens answers true until then and falls back to the
  // fixed-function frame at the open when the driver has no shaders.
  virtual bool HasShaderSupport() const { return false; }

  // --- renderer-independent state -----------------------------------------------------
  Korvane* Engine() const { return engine_; }

  uint32_t ControlWord() const { return control_word_; }
  void SetControlWord(uint32_t word) { control_word_ = word; }
  uint32_t SystemWord() const { return system_word_; }
  void SetSystemWord(uint32_t word) { system_word_ = word; }
  // Sets or clears the bits; the Get forms answer true when any bit is set.
  void SetControlFlag(uint32_t bits, bool set) { control_word_ = set ? (control_word_ | bits) : (control_word_ & ~bits); }
  bool GetControlFlag(uint32_t bits) const { return (control_word_ & bits) != 0; }
  void SetSystemFlag(uint32_t bits, bool set) { system_word_ = set ? (system_word_ | bits) : (system_word_ & ~bits); }
  bool GetSystemFlag(uint32_t bits) const { return (system_word_ & bits) != 0; }
  // Renderer configuration document: every key of the two word tables as an
  // integer (non-zero sets the bit) plus "DebugChannel" (-1 when absent).
  void ReadConfiguration(const zMetaFile& document);
  // Writes the configuration keys as booleans, then "DebugChannel" unless -1.
  void WriteConfiguration(zMetaFile& document) const;
  int32_t DebugChannel() const { return debug_channel_; }
  void SetDebugChannel(int32_t channel) { debug_channel_ = channel; }

  // After an upload the memory copy of a geometry or texture is released
  // (true by default).
  bool DiscardUploadedData() const { return discard_uploaded_data_; }
  void SetDiscardUploadedData(bool discard) { discard_uploaded_data_ = discard; }

  const zRendererStatistics& Statistics() const { return statistics_; }
  zRendererStatistics& MutableStatistics() { return statistics_; }
  // Clears the frame counters (RendererResetStatistics).
  void ResetStatistics() { statistics_ = zRendererStatistics(); }

  // Open: a window and context exist. Not ready: set while the device is
  // being set up or torn down.
  bool IsOpen() const { return open_; }
  bool IsReady() const { return open_ && !not_ready_; }

  // Output size in pixels (the window's drawable size).
  float OutputWidth() const { return output_width_; }
  float OutputHeight() const { return output_height_; }
  // The output texture's picture size when one is set, else the window's.
  void GetOutputSize(float& width, float& height) const;
  zTexture* OutputTexture() const { return output_texture_; }
  void SetOutputTexture(zTexture* texture) { output_texture_ = texture; }

  // View camera applied by ApplyView (not owned) and the stored view matrix.
  zRenderCamera* ViewCamera() const { return view_camera_; }
  void SetViewCamera(zRenderCamera* camera) { view_camera_ = camera; }
  const zMatrix4& ViewMatrix() const { return view_matrix_; }
  const zRenderViewport& Viewport() const { return viewport_; }

  // Fog. SetFog is the script form: near is taken only when it is at least
  // 0.001; far becomes at least the resulting near + 0.001. Start values:
  // off, 0, 0, colour (0, 0, 0, 1).
  void SetFog(bool enabled, const zRenderColor& color, float fog_near, float fog_far);
  bool FogEnabled() const { return fog_enabled_; }
  float FogNear() const { return fog_near_; }
  float FogFar() const { return fog_far_; }
  const zRenderColor& FogColor() const { return fog_color_; }

  // Depth of field values handed over by the scene each frame.
  float FStop() const { return f_stop_; }
  float FocalDistance() const { return focal_distance_; }
  void SetDepthOfField(float f_stop, float focal_distance) {
    f_stop_ = f_stop;
    focal_distance_ = focal_distance;
  }

  // Property source (installed by the scene); none at start.
  void SetPropertySource(zRenderPropertyRequestFn request, void* context) {
    property_request_ = request;
    property_context_ = context;
  }
  zRenderPropertyRequestFn PropertyRequest() const { return property_request_; }
  void* PropertyContext() const { return property_context_; }

  // Item stack filled by the scenes each frame; the engine's EndDraw empties it.
  // AllocateItemStack replaces the stack (empty) with capacity entries; false
  // and no stack when it cannot be allocated.
  bool AllocateItemStack(int32_t capacity);
  int32_t ItemCapacity() const { return item_capacity_; }
  int32_t ItemCount() const { return item_count_; }
  bool ItemStackOverflow() const { return item_overflow_; }
  // Sets the count, bounded to [0, capacity].
  void SetItemCount(int32_t count);
  void EmptyItemStack() {
    item_count_ = 0;
    item_overflow_ = false;
  }
  // Appends an entry with its sort key; when the stack is full, logs the
  // full-stack error, sets the overflow flag and answers false.
  bool PushStackItem(zRenderObject* object, bool visible, float depth);
  // PushObject: queues an object that has a geometry with renderer data (or
  // a subdivision tree), keyed by the view depth of its geometry's centroid.
  // Refused with a log line without a view camera. false when not queued.
  bool PushObject(zRenderObject* object);
  // Orders the sort entries by depth, nearest first; equal depths keep their
  // push order so that frames do not flicker.
  void SortItemStack();
  // Sets every item's visible flag from its placed box against the planes.
  void CullItemStack(const float planes[6][4]);
  zRenderStackItem* StackItems() const { return items_; }
  zRenderSortKey* StackSortKeys() const { return sort_keys_; }

  zTimingMeter& QueueMeter() { return queue_meter_; }
  zTimingMeter& CullingMeter() { return culling_meter_; }

  // --- drawing helpers (through Line3D and DrawTriangle) --------------------------------
  // Three axis-aligned lines of half-length 1 through the point; white by default.
  void DrawCross(const zVector& position, const zRenderColor* color = nullptr);
  // Circle of 12 segments in the plane given by the matrix's x and y axes.
  void DrawCircle(const zMatrix4& matrix, float radius, const zRenderColor* color = nullptr);
  // Three circles of 24 segments (xy, yz, zx planes).
  void DrawSphere(const zMatrix4& matrix, float radius, const zRenderColor* color = nullptr);
  // Unit square (corners +-0.5 in x and y) transformed by the matrix.
  void DrawSquare(const zMatrix4& matrix, const zRenderColor* color = nullptr);
  // Unit cube (corners +-0.5) transformed by the matrix: 12 edges, or 12 triangles.
  void DrawBox(const zMatrix4& matrix, const zRenderColor* color = nullptr);
  void DrawSolidBox(const zMatrix4& matrix, const zRenderColor* color = nullptr);
  // The statistics overlay, starting at (x, y) in screen fractions.
  void DrawStatistics(zRasterFont* font, float x, float y, const zRenderColor& color);

  // --- shader libraries -------------------------------------------------------------------
  // Loads a shader library (ZML) with the profile tag (null: "Default").
  // A path already loaded answers true at once.
  bool LoadShaderLibrary(const zString& path, const char* profile);
  // First shader of the list with this name, or null.
  zRendererShader* FindShader(const zString& name) const;
  const zLinkedListId& Shaders() const { return shaders_; }
  const ztLinkedList<zString>& ShaderLibraries() const { return libraries_; }
  // Releases every shader and forgets every library.
  void ReleaseShaderLibraries();
  static void SetShaderLibraryLoadedHook(zShaderLibraryLoadedHook hook);

  // Process-wide window state: the output window's close request and active flag.
  static bool CloseRequest();
  static void SetCloseRequest(bool requested);
  static bool WindowActive();
  static void SetWindowActive(bool active);

 protected:
  void SetOpen(bool open) { open_ = open; }
  void SetNotReady(bool not_ready) { not_ready_ = not_ready; }
  void SetOutputSize(float width, float height) {
    output_width_ = width;
    output_height_ = height;
  }
  void StoreViewport(int32_t x, int32_t y, int32_t width, int32_t height) { viewport_ = {x, y, width, height}; }

 private:
  friend class Korvane;
  Korvane* engine_;
  // Item stack.
  int32_t item_capacity_ = 0;
  int32_t item_count_ = 0;
  bool item_overflow_ = false;
  zRenderStackItem* items_ = nullptr;
  zRenderSortKey* sort_keys_ = nullptr;

  bool discard_uploaded_data_ = true;
  zRendererStatistics statistics_;
  bool open_ = false;
  bool not_ready_ = true;
  float output_width_ = 0.0f;
  float output_height_ = 0.0f;
  zRenderCamera* view_camera_ = nullptr;
  zMatrix4 view_matrix_;
  zRenderViewport viewport_;
  zTexture* output_texture_ = nullptr;
  zLinkedListId shaders_;
  ztLinkedList<zString> libraries_;
  uint32_t control_word_ = 0;
  uint32_t system_word_ = 0;
  int32_t debug_channel_ = -1;
  bool fog_enabled_ = false;
  float fog_near_ = 0.0f;
  float fog_far_ = 0.0f;
  zRenderColor fog_color_{0.0f, 0.0f, 0.0f, 1.0f};
  float f_stop_ = 0.0f;
  float focal_distance_ = 0.0f;
  zRenderPropertyRequestFn property_request_ = nullptr;
  void* property_context_ = nullptr;
  zTimingMeter queue_meter_;
  zTimingMeter culling_meter_;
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
