// brisquel: the game's launcher, the program a player starts.
#include <wx/app.h>

#include "applications/redoziz/redoziz.h"
#include "audio/zaudiodevices.h"
#include "gl3/gl3renderer.h"
#include "launcher/app/launcherapp.h"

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

wxIMPLEMENT_APP(LauncherApp);
