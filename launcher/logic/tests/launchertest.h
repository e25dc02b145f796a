#pragma once
// Helpers of the launcher's tests.

#include <string>

#include "launcher/config/gameconfiguration.h"
#include "steam/steamlocalservice.h"

namespace launchertest {

// The local statistics service of a test run: nothing read or written.
inline SteamLocalOptions SteamWithoutStore() {
  SteamLocalOptions o;
  o.use_store = false;
  return o;
}

// Fills config with the default configuration file's document.
inline bool LoadDefaultConfiguration(GameConfiguration& config) {
  std::string text;
  return GameConfiguration::DefaultFileText(text) && config.Document().Parse(text.data(), text.size(), "brisquel.conf");
}

}  // namespace launchertest
