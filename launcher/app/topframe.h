#pragma once
// TopFrame: the launcher window. Its vertical sizer holds, by position: 0 the
// banner, 1 the toolbar, 2 the settings page, 3 the about page (hidden at
// start), 4 the button bar. The toolbar switches pages by showing item 2 or 3.

#include <cstdint>
#include <functional>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "launcher/logic/rungame.h"

class wxBoxSizer;
class wxStaticBitmap;
class wxToolBar;
class wxRichTextCtrl;
class GeneralConfigPanel;
class KorvaneViewer;

// The about page: the credits in a read-only rich-text control (window 99)
// with a link to the maker's web site.
class AboutPanel : public wxPanel {
 public:
  explicit AboutPanel(wxWindow* parent);
  wxRichTextCtrl* Text() const { return text_; }

 private:
  wxRichTextCtrl* text_;
};

// The two big buttons: statistics page (id 1) and start (id 0).
class BottomButtons : public wxPanel {
 public:
  explicit BottomButtons(wxWindow* parent);
};

class TopFrame : public wxFrame, public LauncherHost {
 public:
  static constexpr int kTimerId = 999;
  enum ToolId { kToolConfig = 0, kToolAbout = 1, kToolFacebook = 2, kToolTwitter = 3 };

  TopFrame(const wxString& title, const wxPoint& position, const wxSize& size);
  ~TopFrame() override;

  void ShowConfigurationPage();
  void ShowAboutPage();
  // The start button.
  void RunGame();

  // LauncherHost
  bool SaveConfiguration() override;
  void StopTimer() override;
  void HideFrame() override;
  void ShowFrame() override;
  void CloseFrame() override;
  void FlushSteam() override;

  wxBoxSizer* MainSizer() const { return sizer_; }
  wxToolBar* Tools() const { return toolbar_; }
  GeneralConfigPanel* SettingsPage() const { return settings_; }
  AboutPanel* AboutPage() const { return about_; }
  BottomButtons* Buttons() const { return buttons_; }
  wxTimer& Timer() { return timer_; }
  int32_t LastStartCode() const { return last_start_code_; }

  // Test hooks: the viewer a start drives, the flush after a game and a bound
  // on the frames of a run (0: until the game ends).
  KorvaneViewer* viewer = nullptr;
  std::function<void()> flush_steam;
  int64_t max_frames = 0;

 private:
  void OnTool(wxCommandEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnClose(wxCloseEvent& event);

  wxBoxSizer* sizer_ = nullptr;
  wxStaticBitmap* banner_ = nullptr;
  wxToolBar* toolbar_ = nullptr;
  GeneralConfigPanel* settings_ = nullptr;
  AboutPanel* about_ = nullptr;
  BottomButtons* buttons_ = nullptr;
  wxTimer timer_;
  int32_t last_start_code_ = -1;
};

// Loads a picture from the working directory; a missing or bad file gives a
// plain bitmap of the fallback size and a log line.
class wxBitmap;
wxBitmap LauncherPicture(const char* file, int fallback_width, int fallback_height);
