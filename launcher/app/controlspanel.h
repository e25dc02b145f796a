#pragma once
// The controls page (the lower half of the settings page): the player and
// controller choices, the "Configure" button and the current player's
// bindings in two columns; and the key capture dialog.

#include <cstdint>
#include <functional>
#include <memory>

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "launcher/app/namedchoicebox.h"
#include "launcher/logic/keycapture.h"

class wxButton;
class wxRichTextCtrl;
class wxStaticText;
class ControlsConfigPanel;

class PlayerID : public NamedChoiceBox {
 public:
  explicit PlayerID(ControlsConfigPanel* panel);
  void OnSelect(int index) override;
  void LoadSelection() override;

 private:
  ControlsConfigPanel* panel_;
};

class PlayerController : public NamedChoiceBox {
 public:
  explicit PlayerController(ControlsConfigPanel* panel);
  void OnSelect(int index) override;
  void LoadSelection() override;
  // Shows the first entries of the controller-name list.
  void Refill();
  int RememberedIndex() const { return remembered_; }

 private:
  ControlsConfigPanel* panel_;
  int remembered_ = -1;
};

class ControlsConfigPanel : public wxPanel {
 public:
  explicit ControlsConfigPanel(wxWindow* parent);

  // Rewrites both binding columns for the current player.
  void RewriteBindings();
  // The Configure button.
  void OnConfigure(wxCommandEvent& event);

  PlayerID* Player() const { return player_; }
  PlayerController* Controller() const { return controller_; }
  wxButton* ConfigureButton() const { return configure_; }
  wxRichTextCtrl* LeftColumn() const { return left_; }
  wxRichTextCtrl* RightColumn() const { return right_; }

 private:
  PlayerID* player_;
  PlayerController* controller_;
  wxButton* configure_;
  wxRichTextCtrl* left_;
  wxRichTextCtrl* right_;
};

// Where the capture dialog reads (tests give a fake device).
using CaptureDeviceFactory =
    std::function<std::unique_ptr<zInterfaceInstance>(int32_t controller_index, KeyCapture::Kind& kind)>;
void SetCaptureDeviceFactory(CaptureDeviceFactory factory);  // empty: CreateCaptureDevice

// The modal capture dialog. The device is polled from a timer (every 10 ms),
// never from a busy loop. While it is shown it swallows every key, so Return
// and Escape are bindable; it ends only by completing every action (the
// bindings are written) or by being cancelled (Cancel button, close box),
// which writes nothing.
class ConfigureKeysDialog : public wxDialog, public KeyCaptureWindow {
 public:
  static constexpr int kPollMilliseconds = 10;

  ConfigureKeysDialog(const wxString& title, int32_t controller_index);
  ~ConfigureKeysDialog() override;

  // Shows the dialog modally; true when every action was captured and
  // written into the configuration. Cancelled() answers the reverse.
  bool Run();
  static bool Cancelled();
  // The dialog being shown (null when none), for tests.
  static ConfigureKeysDialog* Active();

  KeyCapture& Capture() { return *capture_; }
  wxStaticText* PromptText() const { return prompt_; }
  void Cancel();

  // KeyCaptureWindow
  void GetWindowPosition(int32_t& x, int32_t& y) override;
  void MoveWindow(int32_t x, int32_t y) override;
  void SetPrompt(const zString& text) override;
  void Finish() override;

 private:
  void OnTimer(wxTimerEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnCloseBox(wxCloseEvent& event);

  wxStaticText* prompt_;
  wxButton* cancel_;
  wxTimer timer_;
  std::unique_ptr<KeyCapture> capture_;
};

// Runs the capture dialog for a controller list entry; true when not cancelled.
bool RunConfigureKeys(int32_t controller_index);
