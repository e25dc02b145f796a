#pragma once
// The launcher's outside world behind small seams, so that its logic runs in
// tests without blocking: message boxes and web pages.
//
// Message boxes: the window layer installs a sink that shows a modal box;
// tests install one that records. Without a sink the text only reaches the
// log.
//
// Web pages: the addresses are fixed here; the opener starts "xdg-open" with
// posix_spawnp and an argument vector (never a shell). Tests install a fake
// that records the address.

#include "launcher/config/gameconfiguration.h"

class LauncherMessageSink {
 public:
  virtual ~LauncherMessageSink() = default;
  // A box with an OK button and the icon; parent_frame: owned by the launcher
  // frame, else no parent.
  virtual void ShowMessage(const char* caption, const char* text, ConfigurationUi::Icon icon, bool parent_frame) = 0;
};

// Installs the sink (not owned; null: log only).
void LauncherSetMessageSink(LauncherMessageSink* sink);
LauncherMessageSink* LauncherMessages();
// Shows a message through the sink (and logs it).
void LauncherShowMessage(const char* caption, const char* text, ConfigurationUi::Icon icon, bool parent_frame);

// The pages the launcher opens.
enum class LauncherPage {
  kFacebook,  // the game's page on the social network (toolbar tool 2)
  kTwitter,   // the maker's page (toolbar tool 3)
  kStats,     // the game's statistics page on the Steam community (button 1)
  kMaker,     // the maker's web site (link of the about page)
};
// The fixed address of a page.
const char* LauncherPageAddress(LauncherPage page);
// Where the OpenAL runtime can be obtained (inside the code-3 message).
extern const char kOpenAlAddress[];

// Opens a fixed page through the desktop opener of the framework
// (zShellOpen; tests install a fake with zSetShellOpener). When no opener
// starts (xdg-open is not installed) a "Warning" message says so and gives
// the address; false.
bool LauncherOpenPage(LauncherPage page);

// The sound mode the sound choice sets (0 on, 1 sounds only, 2 music only,
// 3 off; -1 before any), for the mixer's script functions.
int32_t LauncherSoundMode();
void LauncherSetSoundMode(int32_t mode);

// The status the launcher process exits with (0 unless a start failed or the
// game was interrupted by a signal).
int LauncherExitStatus();
void LauncherSetExitStatus(int status);

// The launcher frame's size: 313 x 495, grown so that the client area is at
// least 307 x 469 whatever the window border (client_* is the client size of
// a 313 x 495 frame).
void LauncherFrameSize(int32_t client_width, int32_t client_height, int32_t& width, int32_t& height);
