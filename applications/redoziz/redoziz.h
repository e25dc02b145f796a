#pragma once
// KorvaneViewer: the runtime shell that turns the engine into a running game.
//
// It holds the start options (renderer, mixer, data, start file, window size
// and mode), creates the renderer and the mixer, mounts the data, runs the
// start-up script library, creates and loads the start scene (or sets up the
// project), advances the engine one frame at a time until the game asks to
// end, and releases everything in a fixed order (Shutdown).
//
// One viewer per process serves any number of runs. Construction touches no
// platform layer: windows, audio devices and input start in StartGame.
// Shutdown is always called explicitly (the destructor calls it too, as a
// last resort; it is idempotent).
//
// Renderer and mixer ids: "none" keeps the engine's null device; "list"
// prints the ids and fails; "gl2" (renderer) and "al", "soft", "file" (mixer)
// are built by the device factories of zViewerDevices; anything else fails.
// Ids compare exactly (case-sensitive).

#include <atomic>
#include <cstdint>
#include <memory>

#include "applications/redoziz/viewer_content.h"
#include "core/korvane.h"
#include "framework/data_structure/zstring.h"
#include "framework/data_structure/ztlinkedlist.h"
#include "framework/metafile/zmetafile.h"


// Constructors of the concrete devices, filled in by the renderer and audio
// layers (none in this build: "gl2", "al", "soft" and "file" then fail).
struct zViewerDevices {
  // Constructs the renderer for the id with (engine, make current); null when
  // the id is not built or allocation fails.
  zRenderer* (*create_renderer)(Korvane* engine, const zString& id) = nullptr;
  // Constructs the mixer for the id ("al", "soft", "file") with (engine, make current).
  zMixer* (*create_mixer)(Korvane* engine, const zString& id) = nullptr;
  // File output of the software mixer: the WAV file, and the bytes to mix per
  // frame from the engine's last frame duration in ticks.
  bool (*set_mixer_output_file)(zMixer* mixer, const zString& file) = nullptr;
  void (*set_mixer_fixed_step)(zMixer* mixer, int64_t ticks) = nullptr;
  // Refresh rate in Hz of the display showing the output window (the
  // renderer's GetWindowHandle); 0 when unknown. The paced run loop uses it.
  int32_t (*display_refresh_rate)(void* window_handle) = nullptr;
};
zViewerDevices& ViewerDevices();

// Why the last run ended.
enum class zViewerEnd : int32_t {
  kNone = 0,          // still running
  kRequested,         // SceneEnd / ProjectEnd
  kVmSuspended,       // the script virtual machine was suspended
  kScriptFailure,     // a script error stopped every script
  kMissingResources,  // a resource file was missing
  kWindowClosed,      // the output window was asked to close
  kEscape,            // Escape, when not ignored
  kFrameLimit,        // the run loop's frame limit
  kInterrupted,       // RequestInterrupt (SIGINT, SIGTERM)
};

// Process-wide flag set by the engine's missing-file hooks (PrepareRun).
bool ViewerMissingResource();
void SetViewerMissingResource(bool missing);

class KorvaneViewer {
 public:
  KorvaneViewer();
  KorvaneViewer(const KorvaneViewer&) = delete;
  KorvaneViewer& operator=(const KorvaneViewer&) = delete;
  virtual ~KorvaneViewer();

  // false: the run must end now (Escape when not ignored, window close request).
  virtual bool PumpMessages();

  // Reads the settings file (Fullscreen, Width, Height, AspectRatio; DetailLevel
  // for ApplyDetailLevel), then copies the aspect ratio to the display aspect
  // ratio. false (fields unchanged) when the file cannot be read.
  bool LoadSettings(const zString& file);
  bool SetupRenderer();
  bool SetupMixer();
  // Mounts the data (an archive with an index beside it must match it, see
  // framework/filesystem/zdatasetup.h), opens the project and runs the start
  // scripts; a start-up library present but unreadable fails it. The start
  // scripts find g_detail_level (the settings' DetailLevel text, "" without
  // one) and RendererHasShaderSupport(renderer) from the script content.
  bool SetupData();
  // Creates and loads the start scene (single-scene mode) or sets up the project.
  bool SetupInput();
  // One frame; false when the run has ended (see EndReason()).
  bool RunFrame();
  // true: the run must end now: a suspended VM (silently), a script error that
  // stopped the scripts ("Exiting due to a script error.\n": the error itself
  // was logged by the script master), or a missing resource unless ignored.
  bool CheckAbnormalTermination();
  // Releases scene, project, resources, window system, video, audio, renderer
  // and mixer. Safe when nothing was started and when called twice. Always true.
  bool Shutdown();

  // Asks the run to end in order: the frame under way completes, RunFrame
  // answers false (end reason kInterrupted) and the host shuts down as after
  // any end. The script machine is asked to stop the running script too
  // (zViewerContent::InterruptScripts). Async-signal-safe: it only stores
  // into lock-free atomics, so SIGINT and SIGTERM handlers call it directly.
  // signal_number (above 0) is kept for the exit status 128 + n.
  void RequestInterrupt(int signal_number);
  // The signal number given to RequestInterrupt (-1 when asked without one);
  // 0 when none was asked.
  int InterruptSignal() const { return interrupt_signal_.load(); }
  void ClearInterrupt() { interrupt_signal_.store(0); }

  zViewerEnd EndReason() const { return end_reason_; }
  void SetEndReason(zViewerEnd reason) { end_reason_ = reason; }
  Korvane& Engine() { return *engine_; }
  zViewerContent& Content() { return *content_; }
  // Replaces the content layer (tests, tools); the viewer owns it.
  void SetContent(std::unique_ptr<zViewerContent> content);
  zRenderer* RendererObject() const { return renderer_object_; }
  zMixer* MixerObject() const { return mixer_object_; }
  zMixer* FileMixer() const { return file_mixer_; }

  // --- start options (defaults set by construction) -----------------------------------
  ztLinkedList<zProperty*> script_properties;   // handed to the script master after the start scripts
  ztLinkedList<zString> extra_script_libraries;  // run after "scriptlib/zad.nut", in order
  ztLinkedList<zString> extra_search_directories;
  int32_t data_mode = 0;                  // 0: data path is a directory; 1: an archive file
  int32_t start_mode = 0;                 // 0: start file is a scene; 1: a project
  zString renderer_id = "gl2";
  zString mixer_id = "al";
  zString mixer_output_file;              // WAV file for mixer id "file"
  zString data_path = "./";
  zString start_file = "scene.zms";
  uint8_t escape_ignored = 1;             // 0: holding Escape ends the run
  uint8_t ignore_missing_resources = 0;   // 1: missing files do not end the run
  uint8_t keep_previous_file_system = 0;  // 1: the previous file system becomes a fallback
  uint8_t extra_renderer_option = 0;      // 1: SetupRenderer also sets system word bit 0x10
  uint8_t full_screen = 0;
  int32_t width = 800;
  int32_t height = 600;
  float aspect_ratio = 1.0f;
  // 1: the run loop paces itself to the display's refresh rate, or 60 Hz
  // when the rate is unknown or there is no window (renderer "none"), so a
  // run without vsync does not spin. 0 (tests, bounded runs): unpaced.
  uint8_t pace_frames = 0;
  // Memory the script machine may hold, in bytes; 0: the engine's default.
  int64_t script_memory_limit = 0;

  // The settings document as read by LoadSettings (also read by ApplyDetailLevel).
  zMetaFile settings;

 private:
  std::unique_ptr<Korvane> engine_;
  zRenderer* renderer_object_ = nullptr;
  zMixer* mixer_object_ = nullptr;
  zMixer* file_mixer_ = nullptr;
  std::unique_ptr<zViewerContent> content_;
  zViewerEnd end_reason_ = zViewerEnd::kNone;
  std::atomic<int> interrupt_signal_{0};
  static_assert(std::atomic<int>::is_always_lock_free, "RequestInterrupt runs inside signal handlers");
};
