/*
 * Implements the launcher's seams: one installed message sink, fixed page addresses opened through
 * the framework's shell opener, and the process-wide sound mode and exit status.
 * LauncherShowMessage logs every message before passing it to the sink, so without a sink the text
 * still reaches the log. A failed page open is reported through that same message path.
 */
#include "launcher/logic/launcherseams.h"

#include <string>

#include "core/zmixer.h"
#include "framework/data_structure/zlog.h"
#include "framework/filesystem/zshell.h"

namespace {

// Not owned; whoever installs a sink must clear it before the sink is destroyed, as the tests do.
LauncherMessageSink* g_sink = nullptr;

}  // namespace

const char kOpenAlAddress[] = "https://openal-soft.org/";

void LauncherSetMessageSink(LauncherMessageSink* sink) { g_sink = sink; }
LauncherMessageSink* LauncherMessages() { return g_sink; }

void LauncherShowMessage(const char* caption, const char* text, ConfigurationUi::Icon icon, bool parent_frame) {
  // A warning icon is logged as a warning; every other icon is logged as an error.
  if (icon == ConfigurationUi::kWarning)
    ZLOG_WARNING("LauncherShowMessage") << caption << ": " << text << "\n";
  else
    ZLOG_ERROR("LauncherShowMessage") << caption << ": " << text << "\n";
  if (g_sink) g_sink->ShowMessage(caption, text, icon, parent_frame);
}

const char* LauncherPageAddress(LauncherPage page) {
  switch (page) {
    case LauncherPage::kFacebook: return "https://www.facebook.com/BrisquelGame";
    case LauncherPage::kTwitter: return "https://twitter.com/ostravo";
    case LauncherPage::kStats: return "https://steamcommunity.com/stats/1100540/achievements";
    case LauncherPage::kMaker: return "https://www.ostravo.com/";
  }
  // Reached only for a value outside the enum; LauncherOpenPage then hands this empty string to
  // zShellOpen.
  return "";
}

bool LauncherOpenPage(LauncherPage page) {
  const char* address = LauncherPageAddress(page);
  if (zShellOpen(address)) return true;
  // Nothing opens web pages on this desktop: say so, with the address.
  const std::string text = std::string("The web page could not be opened: no desktop opener (xdg-open) is "
                                       "installed.\nThe address is ") + address;
  LauncherShowMessage("Warning", text.c_str(), ConfigurationUi::kWarning, true);
  return false;
}

namespace {
// Stays -1 until the sound choice sets a mode.
int32_t g_sound_mode = -1;
int g_exit_status = 0;
}  // namespace

int LauncherExitStatus() { return g_exit_status; }
void LauncherSetExitStatus(int status) { g_exit_status = status; }

int32_t LauncherSoundMode() { return g_sound_mode; }
// The mixer's script functions read the same mode (an absent one plays all).
void LauncherSetSoundMode(int32_t mode) {
  g_sound_mode = mode;
  // A negative mode means none was chosen; the mixer then gets kSoundModeOn, while
  // LauncherSoundMode still answers the negative value.
  zMixerSetSoundMode(mode < 0 ? kSoundModeOn : mode);
}

void LauncherFrameSize(int32_t client_width, int32_t client_height, int32_t& width, int32_t& height) {
  // Each side grows by however much the client area falls short of the minimum. A 301 x 440 client
  // gives 313 + 6 = 319 by 495 + 29 = 524; a client at or above 307 x 469 keeps 313 x 495.
  width = client_width < 307 ? 313 + (307 - client_width) : 313;
  height = client_height < 469 ? 495 + (469 - client_height) : 495;
}
