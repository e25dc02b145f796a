/*
 * Runs the launcher's start-up and shutdown around the toolkit's event loop. OnInit works in a
 * fixed order: it installs a message sink, starts Steam, publishes the app through TheLauncher,
 * points the configuration at its file, starts input and the X key state, loads the configuration,
 * warns about missing game data, then builds, sizes and shows the frame. Every message along the
 * way goes through the sink, so the sink comes first. A failure with Steam or the configuration
 * returns false before any window exists.
 */
#include "launcher/app/launcherapp.h"

#include <cstdlib>
#include <string>

#include <wx/icon.h>
#include <wx/image.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>

#include "applications/redoziz/gamedata.h"
#include "applications/redoziz/redoziz.h"
#include "framework/system/device/zinput.h"
#include "framework/system/device/zkeystate.h"
#include "launcher/app/gtkstyle.h"
#include "launcher/app/launchericon.h"
#include "launcher/app/topframe.h"
#include "launcher/app/x11keystate.h"
#include "launcher/config/configlocation.h"
#include "launcher/logic/controls.h"
#include "launcher/logic/launcheroptions.h"
#include "launcher/logic/launcherseams.h"
#include "steam/steam_api.h"
#include "steam/steamobjects.h"

namespace {

LauncherApp* g_launcher = nullptr;

const char kSteamInitText[] =
    "Error initializing Steam.\nPossible problems:\n1. The Steam client isn't running. A running Steam client is "
    "required to provide implementations of the various Steamworks interfaces.\n2. The Steam client couldn't "
    "determine the AppID of game. (Contact Valve)";
const char kConfigWriteText[] = "Error writing configuration file to hard drive (disk is full or read only ?)";

// Shows the launcher's messages as modal boxes.
class BoxSink : public LauncherMessageSink {
 public:
  // The box gets the frame as parent only when asked and when both the launcher and its frame
  // exist; otherwise it is top-level. A kWarning icon maps to the warning icon, and every other
  // value maps to the error icon.
  void ShowMessage(const char* caption, const char* text, ConfigurationUi::Icon icon, bool parent_frame) override {
    wxWindow* parent = parent_frame && TheLauncher() ? TheLauncher()->Frame() : nullptr;
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption),
                 wxOK | (icon == ConfigurationUi::kWarning ? wxICON_WARNING : wxICON_ERROR), parent);
  }
};

}  // namespace

LauncherApp* TheLauncher() { return g_launcher; }

KorvaneViewer& LauncherViewer() {
  static KorvaneViewer viewer;
  return viewer;
}

LauncherApp::LauncherApp() = default;

// Each global hook is cleared only if it still points at this object's member. A sink or provider
// installed by someone else, such as a recorder, is left in place.
LauncherApp::~LauncherApp() {
  if (g_launcher == this) g_launcher = nullptr;
  if (zInputKeyStateProvider() == key_state_.get()) zInputSetKeyStateProvider(nullptr);
  if (LauncherMessages() == box_sink_.get()) LauncherSetMessageSink(nullptr);
}

// Goes through the message seam rather than calling wxMessageBox directly, so whatever sink is
// installed also receives the configuration's messages.
void LauncherApp::ShowMessage(const char* caption, const char* text, Icon icon, bool parent_frame) {
  LauncherShowMessage(caption, text, icon, parent_frame);
}

void LauncherApp::CloseFrame() {
  if (top_frame_) top_frame_->Close(true);
}

bool LauncherApp::OnInit() {
  // A sink installed before OnInit is kept. Otherwise this object owns the modal-box sink through
  // box_sink_.
  if (!LauncherMessages()) {
    box_sink_ = std::make_unique<BoxSink>();
    LauncherSetMessageSink(box_sink_.get());
  }
  // Steam is checked before g_launcher is set or the configuration is touched, so a failure here
  // leaves no configuration file written.
  if (!SteamAPI_Init()) {
    LauncherShowMessage("Fatal Error", kSteamInitText, ConfigurationUi::kError, false);
    return false;
  }
  SteamCreateProcessObjects();

  g_launcher = this;
  wxImage::AddHandler(new wxPNGHandler);
  configuration_.SetUi(this);
  // The settings file: --config, or the user's configuration directory,
  // where an older launcher's file in the working directory is moved.
  const LauncherOptions& options = TheLauncherOptions();
  // An empty option leaves the configuration at its default path. The file in the working
  // directory is moved only when config_given is false.
  if (!options.config.empty()) {
    if (!options.config_given) MoveWorkingDirectoryConfiguration(options.config);
    SetGameConfigurationPath(options.config.c_str());
  }

  // The launcher ends on SIGTERM and SIGINT like any desktop program; the
  // joypad layer must not take those signals over.
  setenv("SDL_NO_SIGNAL_HANDLERS", "1", 0);
  StartInput(nullptr);
  // Open can return null, for example without an X display. Then no provider is installed and
  // KeyState() stays null.
  key_state_ = X11KeyStateProvider::Open();
  if (key_state_) zInputSetKeyStateProvider(key_state_.get());

  // A false result is reported as a write failure and ends the start before any window is made.
  if (!configuration_.LoadConfiguration()) {
    LauncherShowMessage("Fatal Error", kConfigWriteText, ConfigurationUi::kError, false);
    return false;
  }

  // Without its data the launcher still opens (the settings can be changed),
  // but says at once what is missing instead of showing blank pictures.
  const std::string archive = GameDataPath("data/brisquel.zac");
  if (!wxFileExists(wxString::FromUTF8(archive.c_str()))) {
    const std::string text = "The game data was not found: '" + archive +
                             "' is missing.\nStart Brisquel from where it is installed, or name the data "
                             "directory with --data DIR.";
    LauncherShowMessage("Warning", text.c_str(), ConfigurationUi::kWarning, false);
  }

  LauncherCompactStyle();
  // The frame is first made at 313 x 495. Its client area is read back, and LauncherFrameSize
  // derives the outer width and height that are then set.
  top_frame_ = new TopFrame("Brisquel", wxPoint(50, 50), wxSize(313, 495));
  const wxSize client = top_frame_->GetClientSize();
  int32_t width = 0, height = 0;
  LauncherFrameSize(client.x, client.y, width, height);
  top_frame_->SetSize(width, height);
  top_frame_->Centre(wxBOTH);
  SetTopWindow(top_frame_);
  top_frame_->SetIcon(wxIcon(kLauncherIconXpm));
  // The controller list is built from the loaded configuration before the frame is shown.
  BuildControllerList(configuration_);
  top_frame_->Show();
  return true;
}

int LauncherApp::OnRun() {
  const int status = wxApp::OnRun();
  // A nonzero LauncherExitStatus takes precedence over the loop's own status. For example, a loop
  // status of 0 with an exit status of 3 returns 3.
  return LauncherExitStatus() != 0 ? LauncherExitStatus() : status;
}

int LauncherApp::OnExit() {
  // Deletes the Steam process objects made in OnInit and always returns 0; the process status
  // comes from OnRun.
  SteamDeleteProcessObjects();
  return 0;
}
