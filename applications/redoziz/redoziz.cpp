/*
 * Runs the viewer: settings read from a ZML file, an optional renderer and mixer built through the
 * factory hooks in g_devices, data and start-up script libraries set up through the content
 * object, then a start scene or project, frames until something ends them, and teardown. Whenever
 * RunFrame returns false for a stop, end_reason_ has been set to why. g_missing_resource is a flag
 * raised through SetViewerMissingResource and read by CheckAbnormalTermination after every frame.
 */
#include "applications/redoziz/redoziz.h"

#include <new>
#include <vector>

#include "applications/redoziz/script_content.h"
#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zwholefile.h"

namespace {
bool g_missing_resource = false;
zViewerDevices g_devices;
}  // namespace

zViewerDevices& ViewerDevices() { return g_devices; }
bool ViewerMissingResource() { return g_missing_resource; }
void SetViewerMissingResource(bool missing) { g_missing_resource = missing; }

// The default content is a script content bound to the new engine; SetContent binds a replacement
// the same way.
KorvaneViewer::KorvaneViewer() : engine_(new Korvane), content_(new zScriptContent) {
  content_->SetEngine(engine_.get());
}

KorvaneViewer::~KorvaneViewer() { Shutdown(); }

void KorvaneViewer::SetContent(std::unique_ptr<zViewerContent> content) {
  // A null replacement keeps the current content.
  if (!content) return;
  content_ = std::move(content);
  content_->SetEngine(engine_.get());
}

bool KorvaneViewer::LoadSettings(const zString& file) {
  // The settings file is plain ZML whatever its name (a --config name ending
  // in ".conf" is not a compressed document).
  std::vector<uint8_t> bytes;
  if (!zReadWholeFile(zMetaMapConfigName(file), bytes) || !settings.Parse(std::move(bytes), file)) return false;
  // A key that is absent or of another type leaves its field unchanged.
  if (zMetaTag* t = settings.GetTypedTag("Fullscreen", TagType_Integer)) full_screen = t->Integer() != 0 ? 1 : 0;
  if (zMetaTag* t = settings.GetTypedTag("Width", TagType_Integer)) width = t->Integer();
  if (zMetaTag* t = settings.GetTypedTag("Height", TagType_Integer)) height = t->Integer();
  if (zMetaTag* t = settings.GetTypedTag("AspectRatio", TagType_Real)) aspect_ratio = t->Real();
  // The engine's display aspect ratio is written even when no AspectRatio key changed the field.
  Korvane::State().display_aspect_ratio = aspect_ratio;
  return true;
}

bool KorvaneViewer::SetupRenderer() {
  // "none" succeeds without creating a renderer object.
  if (renderer_id == "none") return true;
  if (renderer_id == "list") {
    zLog << "Available renderer ID:\n"
         << "\n"
         << "'none'\t\t\t\t: No video output.\n"
         << "'gl2'\t\t\t\t: OpenGL 2.0 based hardware renderer.\n"
         << "\n";
    // The list is printed and false returned, as for an id that is not known.
    return false;
  }
  if (renderer_id != "gl2") return false;
  if (!g_devices.create_renderer) {
    ZLOG_ERROR("KorvaneViewer::SetupRenderer") << "renderer '" << renderer_id << "' is not available in this build.\n";
    return false;
  }
  renderer_object_ = g_devices.create_renderer(engine_.get(), renderer_id);
  // A factory that returns null fails setup.
  if (!renderer_object_) return false;
  zRenderer* r = engine_->Renderer();
  // Fixed bits are cleared and set in the control and system words; extra_renderer_option adds one
  // more system bit.
  r->SetControlWord((r->ControlWord() & ~0x80u) | 0x16Au);
  uint32_t system = (r->SystemWord() & ~0x08u) | 0x100u;
  if (extra_renderer_option) system |= 0x10u;
  r->SetSystemWord(system);
  r->SetDiscardUploadedData(true);
  return true;
}

bool KorvaneViewer::SetupMixer() {
  if (mixer_id == "none") return true;
  if (mixer_id == "list") {
    zLog << "Available mixer ID:\n"
         << "\n"
         << "'none'\t\t\t\t: No sound output.\n"
         << "'al'\t\t\t\t: OpenAL based hardware mixer.\n"
         << "'soft'\t\t\t\t: Platform independent software mixer.\n"
         << "'file' <output.wav>\t: Software mixer with output to file.\n"
         << "\n";
    return false;
  }
  if (mixer_id != "al" && mixer_id != "soft" && mixer_id != "file") return false;
  if (!g_devices.create_mixer) {
    ZLOG_ERROR("KorvaneViewer::SetupMixer") << "mixer '" << mixer_id << "' is not available in this build.\n";
    return false;
  }
  mixer_object_ = g_devices.create_mixer(engine_.get(), mixer_id);
  // The file mixer is remembered so RunFrame can step it by each frame's delta; its output file is
  // set here.
  if (mixer_object_ && mixer_id == "file") {
    file_mixer_ = mixer_object_;
    if (g_devices.set_mixer_output_file) g_devices.set_mixer_output_file(file_mixer_, mixer_output_file);
  }
  return mixer_object_ != nullptr;
}

bool KorvaneViewer::SetupData() {
  // data_mode 0 searches a directory, 1 mounts an archive, other values add neither; the extra
  // directories are added in every case.
  if (data_mode == 0) {
    content_->AddSearchDirectory(data_path);
  } else if (data_mode == 1) {
    if (!content_->MountArchive(data_path, keep_previous_file_system != 0)) return false;
  }
  for (const zString& directory : extra_search_directories) content_->AddSearchDirectory(directory);
  // A project is read only in start mode 1, and OpenProject is told which mode it is.
  if (start_mode == 1 && !content_->ReadProject(start_file)) return false;
  content_->SetScriptMemoryLimit(script_memory_limit);
  if (!content_->OpenProject(start_mode == 1)) return false;
  // A library missing from the data is not an error; one that is there but
  // cannot be read (a damaged archive entry) is a data failure.
  auto run_library = [this](const zString& file) {
    if (content_->DataFileUnreadable(file)) {
      ZLOG_ERROR("KorvaneViewer::SetupData") << "Start-up script library '" << file << "' cannot be read.\n";
      return false;
    }
    // Running the file does not decide the result; only an unreadable file fails setup.
    content_->RunScriptFile(file);
    return true;
  };
  // The start-up library decides on the renderer's shader path by the
  // detail level chosen in the launcher (g_detail_level: the settings'
  // "DetailLevel" text, empty without one).
  zProperty detail_level;
  detail_level.name = "g_detail_level";
  detail_level.kind = zProperty::kString;
  if (const zMetaTag* tag = settings.GetTypedTag("DetailLevel", TagType_String))
    detail_level.text = tag->Text() ? tag->Text() : "";
  // Registered before the first library runs, so zad.nut can read g_detail_level.
  content_->RegisterProperty(&detail_level);
  if (!run_library("scriptlib/zad.nut")) return false;
  for (const zString& library : extra_script_libraries)
    if (!run_library(library)) return false;
  // The caller's properties are registered only after every library has run.
  for (zProperty* property : script_properties) content_->RegisterProperty(property);
  return true;
}

bool KorvaneViewer::SetupInput() {
  content_->StartWindowSystem();
  if (start_mode == 1) {
    content_->SetupProject();
    return true;
  }
  // Start modes other than 0 and 1 set nothing up and still succeed.
  if (start_mode != 0) return true;
  if (!content_->CreateScene()) {
    ZLOG_ERROR("KorvaneViewer::SetupInput") << "Failed to create scene object.\n";
    return false;
  }
  if (!content_->ReadScene(start_file)) {
    ZLOG_ERROR("KorvaneViewer::SetupInput") << "Start scene '" << start_file << "' could not be read.\n";
    return false;
  }
  // Engine resources are set up after the scene is read and before it is attached to the renderer.
  engine_->SetupResources();
  content_->AttachSceneToRenderer(engine_->Renderer());
  content_->SetSceneGlobal();
  return true;
}

bool KorvaneViewer::RunFrame() {
  // Set before drawing, so the file mixer advances by this frame's delta.
  if (file_mixer_ && g_devices.set_mixer_fixed_step) g_devices.set_mixer_fixed_step(file_mixer_, engine_->FrameDelta());
  engine_->BeginDraw(true, true);
  bool stop = false;
  if (start_mode == 1) {
    content_->EvaluateProject(63);
    content_->RenderProject(0);
    // Only bit 0 of the end request ends the run.
    stop = (content_->ProjectEndRequest() & 1) != 0;
  } else if (start_mode == 0) {
    content_->UpdateClockGlobals();
    content_->SceneRenderSetup(1);
    content_->SceneUpdate(63);
    content_->SceneRenderUI(0);
    stop = (content_->SceneEndRequest() & 1) != 0;
  }
  engine_->EndDraw(false, false, true);
  engine_->Renderer()->ResetStatistics();
  // The interrupt is checked before script failures and end requests, so it decides the end reason
  // when several hold at once.
  if (interrupt_signal_.load() != 0) {
    end_reason_ = zViewerEnd::kInterrupted;
    return false;
  }
  if (CheckAbnormalTermination()) return false;
  if (stop) {
    end_reason_ = zViewerEnd::kRequested;
    return false;
  }
  return PumpMessages();
}

void KorvaneViewer::RequestInterrupt(int signal_number) {
  // Zero or negative numbers are stored as -1 so the flag stays nonzero, e.g. 0 becomes -1.
  interrupt_signal_.store(signal_number > 0 ? signal_number : -1);
  if (content_) content_->InterruptScripts();
}

bool KorvaneViewer::CheckAbnormalTermination() {
  // Checked in this order, so a suspended machine outranks a script failure and both outrank
  // missing resources.
  if (content_->VirtualMachineSuspended()) {
    end_reason_ = zViewerEnd::kVmSuspended;
    return true;
  }
  // A failed callback stops every script; the frames would otherwise run on
  // with nothing left that could ask for the end.
  if (content_->ScriptsFailed()) {
    ZLOG_ERROR("KorvaneViewer::CheckAbnormalTermination") << "Exiting due to a script error.\n";
    end_reason_ = zViewerEnd::kScriptFailure;
    return true;
  }
  // Missing resources end the run only while ignore_missing_resources is 0.
  if (g_missing_resource && ignore_missing_resources == 0) {
    ZLOG_ERROR("KorvaneViewer::CheckAbnormalTermination") << "Exiting due to missing resources.\n";
    end_reason_ = zViewerEnd::kMissingResources;
    return true;
  }
  return false;
}

bool KorvaneViewer::PumpMessages() {
  // Escape ends the run unless escape_ignored is set; a window close request is checked after it.
  if (escape_ignored == 0 && content_->EscapeDown()) {
    end_reason_ = zViewerEnd::kEscape;
    return false;
  }
  if (zRenderer::CloseRequest()) {
    end_reason_ = zViewerEnd::kWindowClosed;
    return false;
  }
  engine_->Renderer()->PumpWindowMessages();
  return true;
}

bool KorvaneViewer::Shutdown() {
  // The scene is destroyed before the project is closed and engine resources deleted, and video
  // and audio are closed before the device objects are deleted.
  if (content_->HasScene()) content_->DestroyScene();
  content_->CloseProject(true);
  engine_->DeleteAllResources();
  content_->StopWindowSystem();
  engine_->Renderer()->CloseVideo();
  engine_->Mixer()->CloseAudio();
  delete renderer_object_;
  // Nulled so a second Shutdown, such as the destructor's after an explicit call, deletes nothing
  // twice.
  renderer_object_ = nullptr;
  delete mixer_object_;
  mixer_object_ = nullptr;
  file_mixer_ = nullptr;
  return true;
}
