#pragma once
// Korvane: the engine object.
//
// One per process, constructed first of all engine objects. It holds the
// active renderer and mixer (its own null renderer and null mixer stand in
// when no real one is installed, so callers never test for a missing device),
// owns every loaded resource through resource sets, brackets each frame with
// BeginDraw/EndDraw and keeps the engine clock in ticks of 1/10000 s.
//
// The clock, the BeginDraw depth, the hooks, the tool mode and the auto set-up
// flag are process-wide (zEngineState): every engine object shares them.
//
// Resource sets: loads look in the current set first (newest first, by
// normalised path or name) so a file is loaded once per set and shared.
// A new set is put at the front of the set list; the default set is embedded.
// Every set is released when the engine goes, not only the current one.

#include <cstdint>

#include "core/zmixer.h"
#include "core/zrenderer.h"
#include "core/zresources.h"
#include "framework/data_structure/zstring.h"
#include "framework/data_structure/ztlinkedlist.h"
#include "framework/system/ztimingmeter.h"

// Tool modes: the runtime runs with NoTool; in any other mode the renderer
// leaves window messages to the host tool.
enum zToolMode : int32_t { NoTool = 0, ToolEdit = 1, ToolPreview = 2, ToolProjectPreview = 3 };

// Listener event codes. 3 is sent by the geometry reader after each load; the
// deletion events are sent with the resource (as void*) as the record, before
// it is freed, so that materials, fonts and channels can drop their pointers.
// A material sends 20 from its destructor (scene records drop it); the engine
// sends 21, with itself as the record, as it goes (listeners still registered
// then are removed without being told otherwise).
enum zEngineEvent : int32_t {
  kEngineEventGeometryLoaded = 3,
  kEngineEventTextureDeleted = 16,
  kEngineEventSoundDeleted = 17,
  kEngineEventGeometryDeleted = 18,
  kEngineEventPictureDeleted = 19,
  kEngineEventMaterialDeleted = 20,
  kEngineEventEngineDeleted = 21,
};

using zLocateHook = void (*)(zString& path);
using zGeometryHook = void (*)(zGeometry* geometry);
using zTextureHook = void (*)(zTexture* texture);
using zPictureHook = void (*)(zPicture* picture);
using zSoundHook = void (*)(zSound* sound);
using zProgressHook = void (*)(const char* step);
using zLoadProgressHook = void (*)(float fraction, const char* text);
using zEndOfFrameHook = void (*)();
using zLoadHook = void (*)();
using zNotificationChangeHook = void (*)(bool enabled);
using zListenerFn = void (*)(int32_t event, void* record, void* user);

// Clock ticks per second.
inline constexpr int64_t kEngineClockFrequency = 10000;

// Bounds of the clock settings; the setters clamp to them and log a warning.
// Together they keep every product in UpdateClock far inside 64 bits:
// |scale| <= 10^6, one frame's elapsed time counts at most kEngineClockMaxElapsed
// (a day) and a fixed delta at most 10 s, so a step stays below 2^40 ticks.
inline constexpr int32_t kEngineClockScaleLimit = 1'000'000;       // thousandths: 1000 times
inline constexpr int64_t kEngineFixedDeltaLimit = 100'000;         // ticks: 10 s
inline constexpr int32_t kEngineCorrectionLimit = 1000;            // frames per second
inline constexpr int64_t kEngineClockMaxElapsed = 864'000'000;     // ticks: one day
// The correction accumulator never sinks below this (nanoseconds): a fixed
// delta longer than the corrected frame period only ever lags further, and the
// floor keeps that lag from running out of range.
inline constexpr int64_t kEngineCorrectionFloor = -1'000'000'000'000'000;

// Process-wide engine state, shared by every engine object.
struct zEngineState {
  bool clock_paused = false;
  int32_t draw_depth = 0;             // BeginDraw nesting
  int64_t total_clock = 0;            // ticks, advanced by UpdateClock only
  int64_t last_stamp = 0;             // ticks; 0: no previous frame
  int64_t frame_delta = 0;            // ticks, scaled, never negative
  int64_t raw_frame_delta = 0;        // ticks, unscaled
  int64_t correction_accumulator = 0; // nanoseconds
  int32_t tool_mode = NoTool;

  zLocateHook locate_geometry = nullptr;
  zLocateHook locate_texture = nullptr;
  zLocateHook locate_shader_library = nullptr;
  zLocateHook locate_sound = nullptr;
  zGeometryHook geometry_loaded = nullptr;
  zTextureHook texture_content = nullptr;
  zPictureHook picture_loaded = nullptr;
  zSoundHook sound_loaded = nullptr;
  zProgressHook setup_progress = nullptr;  // "Texture Setup", "Geometry Setup", "Sound Setup", ...
  // Scene reading: (share of the items read, "Parsing item '<name>'..."),
  // then (1, "Parsing scene globals...") and (1, "Preparing assets...").
  zLoadProgressHook load_progress = nullptr;
  zEndOfFrameHook end_of_frame = nullptr;

  int32_t clock_scale = 1000;             // thousandths
  int64_t fixed_frame_delta = -1;         // ticks; -1: off
  int32_t fixed_framerate_correction = -1;  // frames per second; -1: off
  bool auto_setup = true;

  // Display aspect ratio (set by the viewer's settings; read by the renderer,
  // the window system and scripts).
  float display_aspect_ratio = 1.0f;
};

class Korvane {
 public:
  Korvane();
  Korvane(const Korvane&) = delete;
  Korvane& operator=(const Korvane&) = delete;
  ~Korvane();

  // The process-wide state, and its reset to the start values (tests, tools).
  static zEngineState& State();
  static void ResetState();

  // --- devices -------------------------------------------------------------------
  zRenderer* Renderer() const { return renderer_; }
  zMixer* Mixer() const { return mixer_; }
  zRenderer* NullRenderer() const { return null_renderer_; }
  zMixer* NullMixer() const { return null_mixer_; }

  // --- frame bracket -------------------------------------------------------------
  // Outermost call: the renderer's BeginFrame. Nested calls only count.
  void BeginDraw(bool update_textures = true, bool restart_meter = true);
  // Ends the frame when the depth reaches (or already was) 0, or when forced:
  // EndFrame, the mixer's Update, Present, the end-of-frame hook, UpdateClock.
  // Unless keep_queue, the renderer's item stack is emptied.
  void EndDraw(bool force = false, bool keep_queue = false, bool update_clock = true);
  const zTimingMeter& FrameMeter() const { return frame_meter_; }

  // --- resource sets --------------------------------------------------------------
  zResourceSet* NewResourceSet();
  // Makes the set current (none: the default set); returns the previous one.
  zResourceSet* SetResourceSet(zResourceSet* set);
  zResourceSet* CurrentResourceSet() const { return current_set_; }
  zResourceSet* DefaultResourceSet() { return &default_set_; }
  int32_t ResourceSetCount() const { return sets_.Count(); }
  // Deletes every resource of the current set (textures, pictures, sounds,
  // geometries); the set stays current.
  void DeleteAllResources();
  // Sets up every texture, geometry and sound of the current set.
  void SetupResources();
  // Frees every created set and its resources, then empties the default set.
  void DropResourceSets();

  // --- loading ---------------------------------------------------------------------
  zGeometry* LoadGeometry(const zString& path, bool use_cache = true, bool keep_in_set = true, bool defer_setup = false);
  zTexture* LoadTexture(const zString& path, bool use_cache = true, bool keep_in_set = true, float priority = 0.5f,
                        bool defer_setup = false);
  bool SetTextureContent(zTexture* texture, const zString& path);
  zSound* LoadSound(const zString& path);
  zPicture* LoadPicture(const zString& path, bool use_cache = true, bool keep_in_set = true);
  bool UnloadPicture(const zString& path);
  // An empty texture at the front of the current set's textures; null name: "tx".
  zTexture* CreateTexture(const char* name, int32_t storage_format, int32_t sizing_mode, bool full_size,
                          float priority);
  // EngineCreateCanvasTexture / EngineCreateTexture: width x height pixels,
  // set up at once. A canvas keeps its pixels (flags 1 and 2).
  zTexture* CreateCanvasTexture(int32_t width, int32_t height);
  zTexture* CreateSizedTexture(int32_t width, int32_t height, bool full_size);
  // First texture of the current set with this name, or null.
  zTexture* FindTexture(const zString& name) const;
  // Releases the renderer data, unlinks the texture from its set, deletes it.
  void DeleteTexture(zTexture* texture);
  bool SetupTexture(zTexture* texture);
  bool SetupGeometry(zGeometry* geometry);
  bool SetupSound(zSound* sound);
  void SetupAllGeometries();

  // --- load notification -------------------------------------------------------------
  void EnableLoadCallback(bool enabled);
  bool LoadCallbackEnabled() const { return load_notification_; }
  void SetLoadHook(zLoadHook hook) { load_hook_ = hook; }
  void SetNotificationChangeHook(zNotificationChangeHook hook) { notification_change_hook_ = hook; }

  // --- listeners -------------------------------------------------------------------------
  void AddListener(zListenerFn callback, void* user);
  bool RemoveListener(zListenerFn callback, void* user);
  void NotifyListeners(int32_t event, void* record);

  // --- clock ---------------------------------------------------------------------------------
  // Ticks of 1/10000 s from the time source.
  static int64_t SystemClock();
  void UpdateClock();
  // Last stamp = now, frame delta = 166 (1/60 s).
  void ResetClock();
  // Clamped to +-kEngineClockScaleLimit (a warning names the clamp).
  void SetClockScale(int32_t thousandths);
  int32_t ClockScale() const { return State().clock_scale; }
  // Ticks; 0 or less switches the fixed delta off (stored as given); above
  // kEngineFixedDeltaLimit clamped with a warning.
  void SetFixedDeltaFrame(int64_t ticks);
  // Frames per second; 0 or less switches the correction off (stored as given);
  // above kEngineCorrectionLimit clamped with a warning. Clears the accumulator.
  void SetFixedFramerateCorrection(int32_t frames_per_second);
  void PauseClock(bool paused) { State().clock_paused = paused; }
  int64_t TotalClock() const { return State().total_clock; }
  int64_t FrameDelta() const { return State().frame_delta; }
  int64_t RawFrameDelta() const { return State().raw_frame_delta; }
  // Script forms: EngineSetClockScale (real x 1000, truncated, then clamped as
  // above), EngineGetClockScale, EngineSetFixedDeltaFrame (seconds; negative
  // or not a number: off; clamped as above; also switches the correction off
  // and clears the accumulator).
  void SetClockScaleReal(float scale);
  float ClockScaleReal() const { return static_cast<float>(State().clock_scale) * 0.001f; }
  void SetFixedDeltaFrameSeconds(float seconds);

  // --- diagnostics -------------------------------------------------------------------------
  void PrintResourceStatistics() const;
  void PrintMemoryLayout(bool core) const;
  static constexpr int32_t kTextureStages = 6;
  static constexpr int32_t kUVSets = 3;

 private:
  friend class zRenderer;
  friend class zMixer;
  struct Listener {
    zListenerFn callback;
    void* user;
    bool operator==(const Listener& o) const { return callback == o.callback && user == o.user; }
  };

  void DeleteSetResources(zResourceSet* set);
  zGeometry* FindGeometry(const zString& key) const;
  zSound* FindSound(const zString& key) const;
  zTexture* FindTextureForLoad(const zString& file, const zString& key) const;
  void AfterLoad();

  zRenderer* renderer_ = nullptr;
  zMixer* mixer_ = nullptr;
  zRenderer* null_renderer_ = nullptr;
  zMixer* null_mixer_ = nullptr;
  bool load_notification_ = false;
  zTimingMeter frame_meter_;
  zLoadHook load_hook_ = nullptr;
  zNotificationChangeHook notification_change_hook_ = nullptr;
  ztLinkedList<zResourceSet*> sets_;
  zResourceSet default_set_;
  zResourceSet* current_set_ = &default_set_;
  ztLinkedList<Listener> listeners_;
};
