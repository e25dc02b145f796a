#pragma once
// LauncherApp: the application object of the launcher. It connects to
// Steam, loads (or repairs) "brisquel.conf", starts the input layer so the
// joypads can be listed, and shows the TopFrame.
//
// Message boxes go through the message sink (launcherseams.h): OnInit
// installs one that shows modal boxes unless one was installed before.

#include <memory>

#include <wx/app.h>

#include "launcher/config/gameconfiguration.h"

class KorvaneViewer;
class TopFrame;
class X11KeyStateProvider;
class LauncherMessageSink;

class LauncherApp : public wxApp, public ConfigurationUi {
 public:
  LauncherApp();
  ~LauncherApp() override;

  bool OnInit() override;
  // The event loop's status, or the launcher's exit status when a start
  // failed or the game was interrupted (LauncherExitStatus).
  int OnRun() override;
  int OnExit() override;

  GameConfiguration& Configuration() { return configuration_; }
  TopFrame* Frame() const { return top_frame_; }
  void ForgetFrame() { top_frame_ = nullptr; }
  // The launcher's key-state provider (null without an X display); installed
  // while the launcher reads keys.
  X11KeyStateProvider* KeyState() const { return key_state_.get(); }

  // ConfigurationUi
  void ShowMessage(const char* caption, const char* text, Icon icon, bool parent_frame) override;
  void CloseFrame() override;

 private:
  TopFrame* top_frame_ = nullptr;
  GameConfiguration configuration_;
  std::unique_ptr<X11KeyStateProvider> key_state_;
  std::unique_ptr<LauncherMessageSink> box_sink_;
};

// The one launcher (set by OnInit; null before and after).
LauncherApp* TheLauncher();

// The one viewer of the process (made on first use).
KorvaneViewer& LauncherViewer();
