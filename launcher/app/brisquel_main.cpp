// brisquel: the game's launcher, the program a player starts.
#include <cstdio>
#include <string>

#include <wx/app.h>

#include "applications/redoziz/gamedata.h"
#include "applications/redoziz/redoziz.h"
#include "audio/zaudiodevices.h"
#include "gl3/gl3renderer.h"
#include "kv_version.h"
#include "launcher/app/launcherapp.h"
#include "launcher/config/configlocation.h"
#include "launcher/logic/launcherlog.h"
#include "launcher/logic/launcheroptions.h"

namespace {

// The devices the launcher's game runs on: the OpenGL renderer for "gl2" and
// the mixers "al", "soft" and "file".
zRenderer* CreateRenderer(Korvane* engine, const zString& id) {
  return id == "gl2" ? zCreateGL3Renderer(engine, true) : nullptr;
}

// Only fills in function pointers: nothing platform-related runs before main.
struct RegisterDevices {
  RegisterDevices() {
    ViewerDevices().create_renderer = CreateRenderer;
    ViewerDevices().create_mixer = zCreateMixer;
    ViewerDevices().set_mixer_output_file = zSetMixerOutputFile;
    ViewerDevices().set_mixer_fixed_step = zSetMixerFixedStep;
    ViewerDevices().display_refresh_rate = zGL3DisplayRefreshRate;
  }
} g_register_devices;

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(LauncherApp);

// The command line is read before the toolkit starts, so --help works
// without a display.
int main(int argc, char** argv) {
  LauncherOptions& options = TheLauncherOptions();
  std::string error;
  if (!ParseLauncherOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "brisquel: %s\n", error.c_str());
    return 64;
  }
  if (options.help) {
    std::fputs(LauncherUsage(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("brisquel %s\n", KV_VERSION);
    return 0;
  }
  if (options.config.empty()) options.config = GameConfigurationUserPath();
  SetGameDataDirectory(options.data.empty() ? FindGameDataDirectory(ExecutableDirectory()) : options.data);
  if (!LauncherOpenLog(LauncherLogPath())) std::fprintf(stderr, "brisquel: the log file cannot be written\n");
  int toolkit_argc = 1;
  const int status = wxEntry(toolkit_argc, argv);
  LauncherCloseLog();
  return status;
}
