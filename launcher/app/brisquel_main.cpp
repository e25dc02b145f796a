// brisquel: the game's launcher, the program a player starts.
#include <wx/app.h>

#include "launcher/app/launcherapp.h"

wxIMPLEMENT_APP(LauncherApp);
