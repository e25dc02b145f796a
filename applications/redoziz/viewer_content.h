#pragma once
// zViewerContent: what the viewer drives besides the engine, gathered behind
// one interface: mounting the data, the project with its script master, the
// start scene, the window system and the keyboard.
//
// The base class is the content of a build without those layers: data
// directories are remembered, archives cannot be mounted, scripts and scenes
// are empty and never ask to end. The file-system, project, scene and window
// layers replace these bodies with their real calls; tests override single
// operations to drive the viewer through its end conditions.

#include <cstdint>

#include "framework/data_structure/zstring.h"
#include "framework/data_structure/ztlinkedlist.h"
#include "script/zscriptmaster.h"  // zProperty

class Korvane;
class zRenderer;

class zViewerContent {
 public:
  zViewerContent() = default;
  zViewerContent(const zViewerContent&) = delete;
  zViewerContent& operator=(const zViewerContent&) = delete;
  virtual ~zViewerContent() = default;

  // The engine the content works with (set by the viewer that owns both).
  virtual void SetEngine(Korvane* engine) {}

  // --- file systems ------------------------------------------------------------------
  // Appends a directory to the search directory list (end, no duplicate check).
  virtual void AddSearchDirectory(const zString& directory);
  // True when MountArchive can work in this build.
  virtual bool CanMountArchives() const { return false; }
  // Opens the archive for reading and makes it the current file system; with
  // keep_previous the file system current before joins the fallback list.
  virtual bool MountArchive(const zString& path, bool keep_previous);
  // Puts back the file system that was current before MountArchive.
  virtual void RestoreFileSystem() {}

  // --- project and scripts -------------------------------------------------------------
  virtual bool ReadProject(const zString& file) { return true; }
  // Opens the project: creates the virtual machine and the script globals.
  virtual bool OpenProject(bool project_context) { return true; }
  // Runs a script file once through the script master (an already run name
  // is skipped); a missing file is not an error here.
  virtual void RunScriptFile(const zString& file) {}
  // True when the file is present in the data but cannot be read (a damaged
  // archive entry): a start-up library in that state fails the data start.
  virtual bool DataFileUnreadable(const zString& file) const { return false; }
  virtual void RegisterProperty(zProperty* property) {}
  // Project mode: the project's Setup (calls the project script's OnSetup).
  virtual void SetupProject() {}
  virtual void EvaluateProject(int32_t flags) {}
  virtual void RenderProject(int32_t flags) {}
  virtual int32_t ProjectEndRequest() const { return 0; }
  // g_dt_frame, g_raw_dt_frame and g_clock from the engine clock.
  virtual void UpdateClockGlobals() {}
  virtual void CloseProject(bool release_script_master) {}
  // State of the script virtual machine: true when suspended.
  virtual bool VirtualMachineSuspended() const { return false; }
  // True when a script error (a runtime error, a failed assertion) has stopped
  // every script of the open machine: nothing is left that could end the run.
  virtual bool ScriptsFailed() const { return false; }
  // Asks the script machine to stop the script it runs (a loop that never
  // ends): called from KorvaneViewer::RequestInterrupt, possibly inside a
  // signal handler, so it may only store into lock-free flags.
  virtual void InterruptScripts() {}
  // The script machine's memory limit in bytes for the next OpenProject (0:
  // the engine's default).
  virtual void SetScriptMemoryLimit(int64_t bytes) {}

  // --- start scene ------------------------------------------------------------------------
  // Creates the scene object over the engine and the script master; false
  // when it cannot be allocated.
  virtual bool CreateScene() { return has_scene_ = true; }
  virtual bool HasScene() const { return has_scene_; }
  virtual bool ReadScene(const zString& file) { return true; }
  virtual void AttachSceneToRenderer(zRenderer* renderer) {}
  // Publishes g_scene and g_clock_fq.
  virtual void SetSceneGlobal() {}
  virtual void ResetScene() {}
  virtual void SetupScene(int32_t mode, int32_t capacity) {}
  virtual void SceneRenderSetup(int32_t flags) {}
  virtual void SceneUpdate(int32_t flags) {}
  virtual void SceneRenderUI(int32_t flags) {}
  virtual int32_t SceneEndRequest() const { return 0; }
  virtual void DestroyScene() { has_scene_ = false; }

  // --- window system and input ---------------------------------------------------------------
  // Starts the window system (loads "default.ttf"); the result is not checked.
  virtual bool StartWindowSystem() { return true; }
  virtual void StopWindowSystem() {}
  // The input layer for the output window (null: no window).
  virtual void StartInput(void* window_handle);
  virtual void OpenJoypads();
  virtual void PollJoypads();
  // True while Escape is held down.
  virtual bool EscapeDown() const;

  const ztLinkedList<zString>& SearchDirectories() const { return search_directories_; }

 private:
  bool has_scene_ = false;
  ztLinkedList<zString> search_directories_;
};
