/*
 * Builds the controls page and runs the modal key-capture dialog. Choosing a player rebuilds the
 * controller list and refreshes the controller choice and both binding columns. Choosing a
 * different controller first runs the capture dialog, and only a completed capture stores the
 * controller name and saves the configuration; otherwise the previous choice comes back. While
 * shown, the dialog installs the launcher's key-state provider and steps the capture object from a
 * timer until Finish or Cancel ends it. Run then commits the bindings only when every action was
 * captured.
 */
#include "launcher/app/controlspanel.h"

#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "framework/system/device/zkeystate.h"
#include "launcher/app/launcherapp.h"
#include "launcher/app/x11keystate.h"
#include "launcher/config/controllernames.h"
#include "launcher/logic/controls.h"

namespace {

const char* const kPlayerEntries[] = {"1", "2", "3", "4"};

GameConfiguration& Config() { return TheLauncher()->Configuration(); }

// Function-local static, built on first use; while it stays empty, the dialog falls back to
// CreateCaptureDevice.
CaptureDeviceFactory& DeviceFactory() {
  static CaptureDeviceFactory factory;
  return factory;
}

// Outcome of the last dialog: reset when a dialog is built, set by Cancel, and overwritten by Run
// once ShowModal returns.
bool g_cancelled = false;
ConfigureKeysDialog* g_active = nullptr;

// Each line becomes a bold label followed by " - name"; lines without line_break run on in the
// same paragraph.
void WriteColumn(wxRichTextCtrl* text, const std::vector<BindingLine>& lines) {
  text->Clear();
  for (const BindingLine& line : lines) {
    text->BeginBold();
    text->WriteText(wxString::FromUTF8(line.label.c_str()));
    text->EndBold();
    text->WriteText(wxString::FromUTF8((" - " + line.name).c_str()));
    if (line.line_break) text->Newline();
  }
}

// The basic and default styles carry the same 9-pixel font and the parent's background, so text
// that WriteColumn adds later matches the panel.
wxRichTextCtrl* MakeColumn(wxWindow* parent) {
  auto* text = new wxRichTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, 96),
                                  wxRE_READONLY | wxRE_MULTILINE | wxBORDER_NONE);
  text->SetBackgroundColour(parent->GetBackgroundColour());
  wxFont font = parent->GetFont();
  font.SetPixelSize(wxSize(0, 9));
  text->SetFont(font);
  wxRichTextAttr style;
  style.SetFont(font);
  style.SetBackgroundColour(parent->GetBackgroundColour());
  text->SetBasicStyle(style);
  text->SetDefaultStyle(style);
  return text;
}

}  // namespace

void SetCaptureDeviceFactory(CaptureDeviceFactory factory) { DeviceFactory() = std::move(factory); }

// --- PlayerID -----------------------------------------------------------------------

PlayerID::PlayerID(ControlsConfigPanel* panel) : NamedChoiceBox(5, panel, "Player", 4, kPlayerEntries), panel_(panel) {}

// Order matters: the controller list is rebuilt for the new player before Refill reads it, and
// LoadSelection picks that player's saved controller before the columns are rewritten.
void PlayerID::OnSelect(int index) {
  SetCurrentPlayer(index);
  BuildControllerList(Config());
  panel_->Controller()->Refill();
  panel_->Controller()->LoadSelection();
  panel_->RewriteBindings();
}

// Shows the first entry, then reapplies the current player, which refreshes the controller choice
// and the columns.
void PlayerID::LoadSelection() {
  SelectIndex(0);
  OnSelect(CurrentPlayer());
}

// --- PlayerController -------------------------------------------------------------------

PlayerController::PlayerController(ControlsConfigPanel* panel)
    : NamedChoiceBox(6, panel, "Controller", 0, nullptr), panel_(panel) {
  Refill();
}

// The choice holds pointers taken from the name list's entries, in list order.
void PlayerController::Refill() {
  const ControllerNameList& list = ControllerNames();
  std::vector<const char*> entries;
  for (int32_t i = 0; i < list.count; ++i) entries.push_back(list.entries[i].CStr());
  SetEntries(int(entries.size()), entries.data());
}

// A negative index leaves the shown selection as it is; remembered_ records whatever is shown, and
// OnSelect compares against it.
void PlayerController::LoadSelection() {
  const int index = ControllerSelection(Config());
  if (index >= 0) SelectIndex(index);
  remembered_ = Choice()->GetSelection();
}

// Indexes past the name list are ignored. Reselecting the remembered entry skips the dialog. For
// example, with 0 remembered, choosing 2 and cancelling shows 0 again and saves nothing.
void PlayerController::OnSelect(int index) {
  const ControllerNameList& list = ControllerNames();
  if (index >= list.count) return;
  if (index != remembered_ && !RunConfigureKeys(index)) {
    SelectIndex(remembered_);
    return;
  }
  Config().SetControllerName(CurrentPlayer(), list.entries[index].CStr());
  panel_->RewriteBindings();
  Config().SaveConfiguration(true);
  remembered_ = index;
}

// --- ControlsConfigPanel -----------------------------------------------------------------

ControlsConfigPanel::ControlsConfigPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  SetBackgroundColour(parent->GetBackgroundColour());
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->AddSpacer(10);
  sizer->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0, wxEXPAND);
  sizer->AddSpacer(4);
  // The columns exist before the choices fill them.
  left_ = MakeColumn(this);
  right_ = MakeColumn(this);
  player_ = new PlayerID(this);
  controller_ = new PlayerController(this);
  sizer->Add(player_, 0, wxEXPAND | wxALL, 2);
  sizer->Add(controller_, 0, wxEXPAND | wxALL, 2);
  sizer->AddSpacer(6);
  configure_ = new wxButton(this, 7, "Configure");
  sizer->Add(configure_, 0, wxEXPAND | wxLEFT | wxRIGHT, 23);
  sizer->AddSpacer(3);
  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  columns->Add(left_, 1);
  columns->Add(right_, 1);
  sizer->Add(columns, 0, wxEXPAND | wxLEFT | wxRIGHT, 20);
  SetSizer(sizer);
  // Bound after SetSizer and before the choices load, so the button is live once the panel is
  // filled.
  configure_->Bind(wxEVT_BUTTON, &ControlsConfigPanel::OnConfigure, this);
  Layout();
  // The player's load already refreshes the controller and the columns; the controller's load then
  // sets remembered_ once more from the same configuration.
  player_->LoadSelection();
  controller_->LoadSelection();
}

void ControlsConfigPanel::RewriteBindings() {
  std::vector<BindingLine> left, right;
  BindingColumns(Config(), CurrentPlayer(), left, right);
  WriteColumn(left_, left);
  WriteColumn(right_, right);
}

void ControlsConfigPanel::OnConfigure(wxCommandEvent&) {
  // Saves only after a completed capture; the columns are rewritten either way.
  if (RunConfigureKeys(controller_->Choice()->GetSelection())) Config().SaveConfiguration(true);
  RewriteBindings();
}

// --- ConfigureKeysDialog ------------------------------------------------------------------

bool RunConfigureKeys(int32_t controller_index) {
  ConfigureKeysDialog dialog("Configure", controller_index);
  return dialog.Run();
}

// The player number in the title is 1-based: player 0 reads "player 1 controls".
ConfigureKeysDialog::ConfigureKeysDialog(const wxString& title, int32_t controller_index)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(208, 123)), timer_(this) {
  g_cancelled = false;
  SetTitle(wxString::Format("player %d controls", CurrentPlayer() + 1));
  KeyCapture::Kind kind = KeyCapture::kNoDevice;
  std::unique_ptr<zInterfaceInstance> device =
      DeviceFactory() ? DeviceFactory()(controller_index, kind) : CreateCaptureDevice(controller_index, kind);
  capture_ = std::make_unique<KeyCapture>(Config(), CurrentPlayer(), kind, std::move(device), this);

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->AddSpacer(16);
  prompt_ = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
  sizer->Add(prompt_, 0, wxEXPAND);
  sizer->AddSpacer(4);
  cancel_ = new wxButton(this, 1, "Cancel");
  sizer->Add(cancel_, 0, wxALIGN_CENTER_HORIZONTAL);
  SetSizer(sizer);
  Centre();
  // Start comes after prompt_ exists, because SetPrompt writes into it.
  capture_->Start();

  cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(); });
  Bind(wxEVT_CHAR_HOOK, &ConfigureKeysDialog::OnCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, &ConfigureKeysDialog::OnCloseBox, this);
  Bind(wxEVT_TIMER, &ConfigureKeysDialog::OnTimer, this);
}

// Clears g_active only if it still points here, so Active never answers a destroyed dialog.
ConfigureKeysDialog::~ConfigureKeysDialog() {
  timer_.Stop();
  if (g_active == this) g_active = nullptr;
}

bool ConfigureKeysDialog::Cancelled() { return g_cancelled; }
ConfigureKeysDialog* ConfigureKeysDialog::Active() { return g_active; }

bool ConfigureKeysDialog::Run() {
  // The keyboard is read from the launcher's own key state while the dialog
  // is up (a game may have left its window's provider installed).
  zKeyStateProvider* previous = zInputKeyStateProvider();
  // The provider is replaced only when a launcher with a key state exists; the previous one is
  // restored after the modal loop either way.
  if (LauncherApp* app = TheLauncher(); app && app->KeyState()) zInputSetKeyStateProvider(app->KeyState());
  g_active = this;
  // The timer starts before ShowModal, which blocks until EndModal.
  timer_.Start(kPollMilliseconds);
  ShowModal();
  timer_.Stop();
  g_active = nullptr;
  zInputSetKeyStateProvider(previous);
  // Anything but completing every action cancels.
  g_cancelled = !capture_->Complete();
  if (!g_cancelled) capture_->Commit(Config());
  return !g_cancelled;
}

// Safe to call when not modal: only the flag is set, and Run overwrites it later.
void ConfigureKeysDialog::Cancel() {
  g_cancelled = true;
  if (IsModal()) EndModal(wxID_CANCEL);
}

void ConfigureKeysDialog::OnTimer(wxTimerEvent&) { capture_->Step(); }

void ConfigureKeysDialog::OnCharHook(wxKeyEvent&) {
  // Swallowed: keys are read from the device, and Return or Escape must not
  // press the button or close the dialog.
}

// When modal, EndModal ends the loop and the event is not skipped; otherwise Skip lets the default
// close go ahead.
void ConfigureKeysDialog::OnCloseBox(wxCloseEvent& event) {
  Cancel();
  if (!IsModal()) event.Skip();
}

void ConfigureKeysDialog::GetWindowPosition(int32_t& x, int32_t& y) {
  const wxPoint p = GetPosition();
  x = p.x;
  y = p.y;
}

void ConfigureKeysDialog::MoveWindow(int32_t x, int32_t y) { Move(x, y); }

void ConfigureKeysDialog::SetPrompt(const zString& text) {
  prompt_->SetLabel(wxString::FromUTF8(text.CStr()));
  Layout();
}

// Stopping the timer halts further Step calls; Run still decides the outcome from Complete().
void ConfigureKeysDialog::Finish() {
  timer_.Stop();
  if (IsModal()) EndModal(wxID_OK);
}
