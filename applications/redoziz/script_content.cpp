#include "applications/redoziz/script_content.h"

#include <new>
#include <vector>

#include "framework/filesystem/zdatasetup.h"
#include "framework/filesystem/zfilesystem.h"
#include "framework/filesystem/zwholefile.h"
#include "framework/data_structure/zlog.h"
#include "core/zrenderer.h"
#include "manager/zscene.h"
#include "manager/zsceneio.h"
#include "manager_binding/zbinding.h"
#include "manager_binding/zbindpush.h"
#include "manager_binding/zbindregistry.h"
#include "framework/system/device/zkeystate.h"
#include "ui/zfont.h"
#include "ui/zscene2d.h"

namespace {

// RendererHasShaderSupport(renderer): whether the renderer can draw the
// shader path (core/zrenderer.h), so that the start-up library may clear
// DisableShader before the video opens. False for a null renderer.
SQInteger RendererHasShaderSupport(HSQUIRRELVM v) {
  KV_BIND_HANDLE(renderer, zRenderer, 2, kHandleRenderer);
  return zBindReturnBool(v, renderer && renderer->HasShaderSupport());
}

}  // namespace

zScriptContent::zScriptContent() : project_(nullptr) { project_.SetNativeRegistrar(zBindRegisterAll); }

zScriptContent::~zScriptContent() {
  DestroyScene();
  project_.Close(true);
  RestoreFileSystem();
}

void zScriptContent::SetEngine(Korvane* engine) {
  engine_ = engine;
  project_.SetEngine(engine);
}

bool zScriptContent::MountArchive(const zString& path, bool keep_previous) {
  zDataSetup setup;
  setup.data_mode = 1;
  setup.data_path = path;
  setup.keep_previous_fs = keep_previous;
  zIOBaseFS* previous = nullptr;
  if (!zSetupDataFiles(setup, archive_, &previous)) return false;
  // A second start finds the archive still current: keep the file system
  // remembered at the first mount.
  if (!mounted_) previous_fs_ = previous;
  mounted_ = true;
  return true;
}

void zScriptContent::RestoreFileSystem() {
  if (!mounted_) return;
  zRestoreDataFiles(archive_, previous_fs_);
  previous_fs_ = nullptr;
  mounted_ = false;
}

void zScriptContent::AddSearchDirectory(const zString& directory) {
  zViewerContent::AddSearchDirectory(directory);
  zAddSearchDirectory(directory);
}

bool zScriptContent::ReadProject(const zString& file) { return project_.FromFile(file); }

bool zScriptContent::OpenProject(bool project_context) {
  if (project_.ScriptMaster().IsOpen()) project_.Close(true);  // a second run starts with a fresh machine
  if (!project_.Open(project_context)) return false;
  // Past the limit an allocation fails with the script error "out of memory"
  // and the run ends in order, instead of the process running out.
  const int64_t limit = script_memory_limit_ > 0 ? script_memory_limit_ : kDefaultScriptMemoryLimit;
  sq_setmemorylimit(project_.ScriptMaster().VM(), static_cast<SQInteger>(limit));
  // The viewer's own query beside the catalogue's families.
  zBindRegisterFunction(project_.ScriptMaster().VM(), "RendererHasShaderSupport", RendererHasShaderSupport, ".u");
  return true;
}

void zScriptContent::RegisterProperty(zProperty* property) {
  zScriptMaster& master = project_.ScriptMaster();
  if (!property || !master.IsOpen()) return;
  master.SetGlobal(*property);
}

void zScriptContent::RunScriptFile(const zString& file) { project_.ScriptMaster().RunScriptFileOnce(file); }

bool zScriptContent::DataFileUnreadable(const zString& file) const {
  if (!zExists(file)) return false;
  std::vector<uint8_t> bytes;
  return !zLoadWholeFile(file, bytes);
}

void zScriptContent::SetupProject() { project_.Setup(); }

void zScriptContent::EvaluateProject(int32_t flags) { project_.Evaluate(flags); }

void zScriptContent::RenderProject(int32_t flags) { project_.Render(flags); }

int32_t zScriptContent::ProjectEndRequest() const { return project_.EndRequest(); }

void zScriptContent::UpdateClockGlobals() { project_.UpdateClockGlobals(); }

void zScriptContent::CloseProject(bool release_script_master) { project_.Close(release_script_master); }

void zScriptContent::InterruptScripts() {
  // Only a flag store: this runs inside the signal handler. A script stuck
  // in a loop fails with "interrupted" at its next check.
  if (HSQUIRRELVM vm = project_.ScriptMaster().VM()) sq_requestinterrupt(vm);
}

bool zScriptContent::VirtualMachineSuspended() const { return project_.ScriptMaster().IsSuspended(); }

bool zScriptContent::ScriptsFailed() const {
  const zScriptMaster& master = project_.ScriptMaster();
  return master.IsOpen() && !master.IsRunning();
}

bool zScriptContent::ExecuteScriptFile(const zString& file) {
  zScriptMaster& master = project_.ScriptMaster();
  if (!master.IsOpen() || !master.IsRunning() || file.IsEmpty()) return false;
  // The script is a file on disk, wherever the game data is mounted: the
  // "disc:" name skips the archive and the search directories.
  std::vector<uint8_t> bytes;
  if (!zReadWholeFile(zString::Format("disc:%s", file.CStr()), bytes)) return false;
  bool ok = zScriptMaster::CompileAndRunText(master.VM(), reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<int64_t>(bytes.size()), file);
  return ok && master.IsRunning() && !master.IsSuspended();
}

bool zScriptContent::CreateScene() {
  DestroyScene();
  if (!engine_) {
    ZLOG_ERROR("zScriptContent::CreateScene") << "no engine.\n";
    return false;
  }
  scene_ = new (std::nothrow) zScene(engine_, &project_.ScriptMaster());
  return scene_ != nullptr;
}

bool zScriptContent::ReadScene(const zString& file) {
  if (!scene_) return false;
  if (file.IsEmpty()) return true;  // no start scene: the scene stays empty
  return zSceneFromFile(*scene_, file);
}

void zScriptContent::AttachSceneToRenderer(zRenderer* renderer) {
  if (scene_) scene_->AttachToRenderer(renderer);
}

void zScriptContent::SetSceneGlobal() {
  if (scene_) scene_->SetGlobal();
}

void zScriptContent::ResetScene() {
  if (scene_) scene_->Reset();
}

void zScriptContent::SetupScene(int32_t mode, int32_t capacity) {
  if (scene_) scene_->Setup(mode != 0, capacity);
}

void zScriptContent::SceneRenderSetup(int32_t flags) {
  if (scene_) scene_->RenderSetup(static_cast<uint32_t>(flags));
}

void zScriptContent::SceneUpdate(int32_t flags) {
  if (scene_) scene_->Update(static_cast<uint32_t>(flags));
}

void zScriptContent::SceneRenderUI(int32_t flags) {
  if (scene_) scene_->RenderUI(static_cast<uint32_t>(flags));
}

namespace {

// The game window's cursor, normalised across its client area.
bool ReadGameMouse(zUIMouse& mouse) {
  zKeyStateProvider* input = zInputKeyStateProvider();
  int32_t x = 0, y = 0, w = 0, h = 0;
  if (!input || !input->CursorInWindow(x, y, w, h) || w <= 0 || h <= 0) return false;
  mouse.x = static_cast<float>(x) / static_cast<float>(w);
  mouse.y = static_cast<float>(y) / static_cast<float>(h);
  mouse.left = input->MouseButtonDown(kMouseLeft);
  mouse.right = input->MouseButtonDown(kMouseRight);
  mouse.middle = input->MouseButtonDown(kMouseMiddle);
  return true;
}

}  // namespace

bool zScriptContent::StartWindowSystem() {
  if (!zFonts::Start()) ZLOG_WARNING("zScriptContent::StartWindowSystem") << "No default font: text is not drawn.\n";
  zScene2D::SetMouseSource(ReadGameMouse);
  return true;
}

void zScriptContent::StopWindowSystem() {
  zScene2D::SetMouseSource(nullptr);
  zFonts::Stop();
}

int32_t zScriptContent::SceneEndRequest() const { return scene_ && scene_->EndRequested() ? 1 : 0; }

void zScriptContent::DestroyScene() {
  zScene* scene = scene_;
  scene_ = nullptr;
  delete scene;
  zProject::ForgetSceneGlobal(&project_.ScriptMaster(), scene);
}
