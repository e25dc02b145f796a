// The launcher's windows on a private X server: the frame's layout and size,
// the choices writing "brisquel.conf", the pages, the controls page with the
// capture dialog, and the start button's outcomes.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

#include "applications/redoziz/viewer_run.h"
#include "core/zmixer.h"
#include "launcher/app/controlspanel.h"
#include "launcher/app/generalconfig.h"
#include "launcher/app/launcherapp.h"
#include "launcher/app/tests/xvfb.h"
#include "launcher/app/topframe.h"
#include "launcher/logic/controls.h"
#include "framework/filesystem/zshell.h"
#include "launcher/config/configlocation.h"
#include "launcher/logic/launcheroptions.h"
#include "launcher/logic/launcherseams.h"
#include "launcher/logic/tests/launchertest.h"
#include "steam/steamlocalservice.h"
#include "launcher/logic/tests/fakedevice.h"
#include "launcher/logic/tests/testcontent.h"
#include "testsupport/testsupport.h"

// The process environment is passed to xdotool so that it talks to the same X display as the
// launcher.
extern char** environ;

namespace {

// Takes the place of the modal boxes. Each message is kept as caption|text together with whether
// the frame was visible at that moment, which lets a test tell a message shown over the launcher
// from one shown after it closed.
struct Recorder : LauncherMessageSink {
  std::vector<std::string> messages;  // caption|text
  std::vector<bool> frame_shown;      // the frame's state when each box came
  void ShowMessage(const char* caption, const char* text, ConfigurationUi::Icon, bool) override {
    messages.push_back(std::string(caption) + "|" + text);
    TopFrame* frame = TheLauncher() ? TheLauncher()->Frame() : nullptr;
    frame_shown.push_back(frame && frame->IsShown());
  }
};

// Target of RecordAssert. It is set only between SetUp and TearDown, and any entry in it fails the
// test in TearDown.
std::vector<std::string>* g_asserts = nullptr;

// Turns a toolkit assertion into a line of text instead of the default handling, so a failed check
// inside wx code becomes a test failure.
void RecordAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
  if (g_asserts) g_asserts->push_back((file + ":" + wxString::Format("%d", line) + " " + cond + " " + msg).ToStdString());
}

// Takes the place of the shell opener. It adds each requested address to the vector given as user
// and reports success, so no browser starts.
bool RecordOpen(const char* address, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(address);
  return true;
}

// Runs five rounds of pending events, yield and idle work, because handling one round's events can
// queue more.
void Pump() {
  for (int i = 0; i < 5; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
  }
}

class Launcher : public ::testing::Test {
 protected:
  // Each test runs in a fresh working directory. The launcher's pictures are linked from the
  // source tree, and short text files are written under the archive and index names so OnInit
  // finds the archive and shows no warning.
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(launchertest::StartDisplay(why)) << "no display for the window tests: " << why;
    ASSERT_TRUE(dir_.Enter());
    ASSERT_EQ(mkdir("data", 0755), 0);
    for (const char* name : {"banner.png", "icon_config.png", "icon_facebook.png", "icon_twitter.png",
                             "icon_about.png", "icon_score.png", "icon_go.png"}) {
      const std::string from = std::string(KV_SOURCE_DIR) + "/data/" + name;
      ASSERT_EQ(symlink(from.c_str(), (std::string("data/") + name).c_str()), 0) << name;
    }
    ASSERT_TRUE(dir_.Write("data/brisquel.zac", "archive"));
    ASSERT_TRUE(dir_.Write("data/brisquel.idx", "index"));
    // These global hooks are set here and undone in TearDown. Player 0 and the capture's shake
    // offset are reset so that one test's choices cannot leak into the next.
    g_asserts = &asserts_;
    wxSetAssertHandler(RecordAssert);
    LauncherSetMessageSink(&recorder_);
    zSetShellOpener(RecordOpen, &opened_);
    SetCurrentPlayer(0);
    KeyCapture::ResetShakeOffset();
  }

  // OnInit of the one application object, over the working directory's files.
  bool Init() {
    // The test program has a single wxApp object, so OnInit runs on it again for each test. After
    // that, the frame's viewer and Steam flush are replaced with a headless viewer and a counter.
    app_ = static_cast<LauncherApp*>(wxTheApp);
    if (!app_->OnInit()) return false;
    frame_ = app_->Frame();
    content_ = MakeHeadless(viewer_);
    frame_->viewer = &viewer_;
    // Counts the flushes and shuts Steam down, so a test can check that a start flushed exactly
    // once.
    frame_->flush_steam = [this] {
      ++flushes_;
      SteamAPI_Shutdown();
    };
    Pump();
    return true;
  }

  // The frame is destroyed and pumped before OnExit so its delayed deletion still runs. The
  // assertion list is checked only after every hook has been removed.
  void TearDown() override {
    if (app_) {
      if (TopFrame* frame = app_->Frame()) frame->Destroy();
      Pump();
      app_->OnExit();
    }
    SetCaptureDeviceFactory(nullptr);
    SteamAPI_Shutdown();
    viewer_.Shutdown();
    LauncherSetMessageSink(nullptr);
    zSetShellOpener(nullptr, nullptr);
    wxSetDefaultAssertHandler();
    g_asserts = nullptr;
    EXPECT_TRUE(asserts_.empty()) << asserts_.front();
    ASSERT_TRUE(dir_.Leave());
  }

  // Reads the file from disk on each call, so a check sees what was written rather than what the
  // configuration holds in memory.
  std::string Conf() const { return kvtest::ReadFile(dir_.File("brisquel.conf")); }

  // Acts like a user's pick: it sets the list, then sends wxEVT_CHOICE with the index as the
  // event's int, since SetSelection alone raises no event. The event carries the list's own id,
  // which another box may share.
  static void Choose(NamedChoiceBox* box, int index) {
    wxChoice* choice = box->Choice();
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->GetEventHandler()->ProcessEvent(event);
  }
  // Sends a toolbar click with this id straight to the frame's toolbar handler.
  void Tool(int id) {
    wxCommandEvent event(wxEVT_TOOL, id);
    event.SetEventObject(frame_->Tools());
    frame_->Tools()->GetEventHandler()->ProcessEvent(event);
  }
  // The start button is the child of Buttons() with window id 0. The event is handled
  // synchronously, so the whole start, including any game run, is over before PressStart returns.
  void PressStart() {
    wxWindow* go = frame_->Buttons()->FindWindow(0);
    ASSERT_NE(go, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, 0);
    event.SetEventObject(go);
    go->GetEventHandler()->ProcessEvent(event);
  }
  std::string Column(wxRichTextCtrl* text) const { return text->GetValue().ToStdString(); }

  kvtest::WorkDir dir_;
  // A local Steam service without a store that lives as long as the fixture.
  // SteamMissingEndsBeforeAnyWindow turns it off to make SteamAPI_Init fail.
  SteamLocalService steam_{launchertest::SteamWithoutStore()};
  Recorder recorder_;
  std::vector<std::string> opened_;
  std::vector<std::string> asserts_;
  LauncherApp* app_ = nullptr;
  TopFrame* frame_ = nullptr;
  // The fixture owns this viewer, separate from LauncherViewer(); Init makes it headless and
  // TearDown shuts it down.
  KorvaneViewer viewer_;
  TestContent* content_ = nullptr;
  int flushes_ = 0;
};

}  // namespace

TEST_F(Launcher, FrameLayoutSizeAndPages) {
  ASSERT_TRUE(Init());
  EXPECT_TRUE(recorder_.messages.empty());  // a missing file is written silently
  EXPECT_EQ(frame_->GetTitle(), "Brisquel");
  EXPECT_TRUE(frame_->IsShown());
  EXPECT_TRUE(frame_->Timer().IsRunning());
  // While the launcher waits, the frame's timer runs every 250 ms.
  EXPECT_EQ(frame_->Timer().GetInterval(), 250);

  const wxSize size = frame_->GetSize();
  const wxSize client = frame_->GetClientSize();
  EXPECT_GE(client.x, 307);
  EXPECT_GE(client.y, 469);
  int32_t w = 0, h = 0;
  // Subtracting the decoration (outer size minus client size) from 313 x 495 recovers the client
  // size the frame had when first made. The frame must then have the size LauncherFrameSize gives
  // for it, as in OnInit.
  LauncherFrameSize(313 - (size.x - client.x), 495 - (size.y - client.y), w, h);
  EXPECT_EQ(size, wxSize(w, h));

  wxBoxSizer* sizer = frame_->MainSizer();
  ASSERT_EQ(sizer->GetItemCount(), 5u);
  EXPECT_EQ(sizer->GetItem(size_t(1))->GetWindow(), frame_->Tools());
  EXPECT_EQ(sizer->GetItem(size_t(2))->GetWindow(), frame_->SettingsPage());
  EXPECT_EQ(sizer->GetItem(size_t(3))->GetWindow(), frame_->AboutPage());
  EXPECT_EQ(sizer->GetItem(size_t(4))->GetWindow(), frame_->Buttons());
  auto shown = [&] {
    std::string s;
    for (size_t i = 0; i < 5; ++i) s += sizer->IsShown(i) ? '1' : '0';
    return s;
  };
  // One digit per sizer item, 1 when shown. The settings page (item 2) is shown and the about page
  // (item 3) hidden at first, and the toolbar swaps them. Pressing About twice leaves it shown.
  EXPECT_EQ(shown(), "11101");
  Tool(TopFrame::kToolAbout);
  EXPECT_EQ(shown(), "11011");
  Tool(TopFrame::kToolAbout);
  EXPECT_EQ(shown(), "11011");
  Tool(TopFrame::kToolConfig);
  EXPECT_EQ(shown(), "11101");

  // Web pages: fixed addresses through the opener, never the link's text.
  Tool(TopFrame::kToolFacebook);
  Tool(TopFrame::kToolTwitter);
  wxTextUrlEvent link(99, wxMouseEvent(wxEVT_LEFT_DOWN), 0, 5);
  link.SetString("https://elsewhere.example/");
  link.SetEventObject(frame_->AboutPage()->Text());
  frame_->AboutPage()->Text()->GetEventHandler()->ProcessEvent(link);
  // The order matters: the Facebook tool, the Twitter tool, then the about page's link click,
  // which opens the maker page whatever the event's string holds.
  const std::vector<std::string> expected = {LauncherPageAddress(LauncherPage::kFacebook),
                                             LauncherPageAddress(LauncherPage::kTwitter),
                                             LauncherPageAddress(LauncherPage::kMaker)};
  EXPECT_EQ(opened_, expected);
  const std::string credits = frame_->AboutPage()->Text()->GetValue().ToStdString();
  for (const char* role : {"--Game Designer--", "--Artist--", "--Programmers--", "--Composer--",
                           "--Project Manager--", "--Support--", "Come visit us at "})
    EXPECT_NE(credits.find(role), std::string::npos) << role;
}

TEST_F(Launcher, EveryChoiceRewritesTheConfiguration) {
  ASSERT_TRUE(Init());
  GeneralConfigPanel* page = frame_->SettingsPage();
  // These defaults come from the newly written file: the first language, resolution entry 3 and
  // detail entry 1.
  EXPECT_EQ(page->Langage()->Choice()->GetSelection(), 0);
  EXPECT_EQ(page->Resolution()->Choice()->GetSelection(), 3);
  EXPECT_EQ(page->Details()->Choice()->GetSelection(), 1);
  // The list holds UTF-8 text, which is read back with utf8_str so that the accented name compares
  // equal.
  EXPECT_EQ(std::string(page->Langage()->Choice()->GetString(1).utf8_str()), "Français");

  struct Step {
    NamedChoiceBox* box;
    int index;
    std::vector<const char*> written;
  };
  // Each step names the box, the index to choose and texts that must then appear in the file. In
  // the fullscreen step, the width of 800 is entry 3's value already in the file, so finding it
  // unchanged shows that the resolution handler did not run for the shared id.
  const Step steps[] = {
      {page->Langage(), 1, {"<Langage=\"FR\">"}},
      {page->Sound(), 2, {"<Sound=2>"}},
      {page->Details(), 2, {"<DetailLevel=\"HIGH\">"}},
      {page->Fullscreen(), 1, {"<Fullscreen=1>", "<Width=800>"}},  // the same window id as the resolution
      {page->Resolution(), 4, {"<Width=1024>", "<Height=768>", "<Fullscreen=1>"}},
      {page->Resolution(), 0, {"<Width=320>", "<Height=240>"}},
  };
  // The file is read back after every single choice, which shows that each choice is written at
  // once.
  for (const Step& step : steps) {
    Choose(step.box, step.index);
    const std::string conf = Conf();
    for (const char* text : step.written) EXPECT_NE(conf.find(text), std::string::npos) << text << "\n" << conf;
  }
  // The last sound choice, 2, reached the launcher's mode as well as the file.
  EXPECT_EQ(LauncherSoundMode(), 2);
  EXPECT_EQ(zMixerSoundMode(), 2);  // what the mixer's script functions consult
  EXPECT_TRUE(recorder_.messages.empty());
}

TEST_F(Launcher, DamagedConfigurationIsReportedAndRepaired) {
  // A file holding only these three entries is treated as damaged: one warning is shown, the file
  // is replaced by the default text, and the resolution list shows entry 3 again.
  ASSERT_TRUE(dir_.Write("brisquel.conf", "<ZML=1.0>\n<Width=1024>\n<Height=600>\n"));
  ASSERT_TRUE(Init());
  ASSERT_EQ(recorder_.messages.size(), 1u);
  EXPECT_EQ(recorder_.messages[0], "Warning|The configuration file seems corrupted, it will be reverted to default");
  std::string defaults;
  ASSERT_TRUE(GameConfiguration::DefaultFileText(defaults));
  EXPECT_EQ(Conf(), defaults);
  EXPECT_EQ(frame_->SettingsPage()->Resolution()->Choice()->GetSelection(), 3);
}

TEST_F(Launcher, SettingsLiveInTheUserDirectoryAndTheOldFileMovesThere) {
  const std::string user = dir_.File("config/brisquel/brisquel.conf");
  const std::string old = "<ZML=1.0>\n<Width=1024>\n<Height=768>\n<DetailLevel=\"HIGH\">\n<Fullscreen=0>\n"
                          "<Langage=\"DE\">\n<Sound=3>\n";  // no players: repaired, the rest kept
  ASSERT_TRUE(dir_.Write("brisquel.conf", old));
  // With a path set and config_given false, OnInit moves the working directory's file to that
  // path.
  TheLauncherOptions().config = user;
  TheLauncherOptions().config_given = false;
  const bool started = Init();
  // The options are reset before any assertion, so a failed start cannot leave them set for later
  // tests.
  TheLauncherOptions() = LauncherOptions();
  ASSERT_TRUE(started);
  EXPECT_EQ(access(dir_.File("brisquel.conf").c_str(), F_OK), -1);  // moved away
  // The old text is kept unchanged beside the new file under a .bad suffix.
  EXPECT_EQ(kvtest::ReadFile(user + ".bad"), old);
  const std::string conf = kvtest::ReadFile(user);
  for (const char* kept : {"<Width=1024>", "<Height=768>", "\"HIGH\"", "\"DE\"", "<Sound=3>", "<Player3="})
    EXPECT_NE(conf.find(kept), std::string::npos) << kept << "\n" << conf;
  // 1024 x 768 is resolution entry 4, just as entry 3 wrote a width of 800 in the choice test.
  EXPECT_EQ(frame_->SettingsPage()->Resolution()->Choice()->GetSelection(), 4);
  // A change is written there too, and the game start reads that file.
  Choose(frame_->SettingsPage()->Resolution(), 3);
  EXPECT_NE(kvtest::ReadFile(user).find("<Width=800>"), std::string::npos);
  EXPECT_EQ(std::string(GameConfigurationPath().CStr()), user);
  // Clears the global path so later tests use the default location again.
  SetGameConfigurationPath(zString());
}

TEST_F(Launcher, SteamMissingEndsBeforeAnyWindow) {
  // With Steam not running, OnInit stops at its first check: no frame, one fatal message and no
  // configuration file.
  steam_.SetRunning(false);
  app_ = static_cast<LauncherApp*>(wxTheApp);
  EXPECT_FALSE(app_->OnInit());
  EXPECT_EQ(app_->Frame(), nullptr);
  ASSERT_EQ(recorder_.messages.size(), 1u);
  // rfind with position 0 returns 0 only when the text starts with this prefix.
  EXPECT_EQ(recorder_.messages[0].rfind("Fatal Error|Error initializing Steam.\nPossible problems:\n1. ", 0), 0u);
  EXPECT_FALSE(kvtest::ReadFile(dir_.File("brisquel.conf")).size() > 0);
}

TEST_F(Launcher, ControlsPageShowsEachPlayer) {
  ASSERT_TRUE(Init());
  ControlsConfigPanel* controls = frame_->SettingsPage()->Controls();
  // Player 1 (index 0) on the default keys; only the left column is compared here.
  EXPECT_EQ(Column(controls->LeftColumn()),
            "Up - Up Arrow\nLeft - Left Arrow\nSwitch Blocks - RCtrl\nBack (menu) - Backspace");
  // Index 1 is the second player, whose keys are Z, Q, S, D, Space and Tab.
  Choose(controls->Player(), 1);
  EXPECT_EQ(CurrentPlayer(), 1);
  EXPECT_EQ(Column(controls->LeftColumn()), "Up - Z\nLeft - Q\nSwitch Blocks - Space\n");
  EXPECT_EQ(Column(controls->RightColumn()), "Down - S\nRight - D\nMenu - Tab\n");
  EXPECT_EQ(controls->Controller()->Choice()->GetString(0), "Keyboard");
  EXPECT_EQ(controls->Controller()->Choice()->GetSelection(), 0);

  // The entry already selected: saved again, no dialog.
  const std::string before = Conf();
  ASSERT_EQ(unlink("brisquel.conf"), 0);
  Choose(controls->Controller(), 0);
  EXPECT_EQ(Conf(), before);
}

// Closes a capture dialog still up after 10 s, so a fault fails instead of hanging.
struct DialogWatchdog {
  wxTimer timer;
  DialogWatchdog() {
    timer.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
      if (ConfigureKeysDialog* dialog = ConfigureKeysDialog::Active()) dialog->Close();
    });
    // A single shot after 10 000 ms. If the dialog ended earlier, the handler finds no active
    // dialog and does nothing.
    timer.StartOnce(10000);
  }
};

TEST_F(Launcher, ConfigureCapturesThroughTheDialog) {
  ASSERT_TRUE(Init());
  ControlsConfigPanel* controls = frame_->SettingsPage()->Controls();
  Choose(controls->Player(), 0);  // player 1: eight actions
  // The factory serves player index 0 with a FakeDevice that plays the frame list below as
  // keyboard input.
  SetCaptureDeviceFactory([](int32_t index, KeyCapture::Kind& kind) -> std::unique_ptr<zInterfaceInstance> {
    EXPECT_EQ(index, 0);
    kind = KeyCapture::kKeyboard;
    auto device = std::make_unique<FakeDevice>();
    // Held at start, then Return, Escape, z (player 2's: refused with a
    // shake), then a, b, c, e, f, g.
    device->frames = {FakeDevice::Keys({kKeyReturn}), {}, FakeDevice::Keys({kKeyReturn}), {},
                      FakeDevice::Keys({kKeyEscape}), {}, FakeDevice::Keys({FakeDevice::Char('z')})};
    // Thirty empty frames leave a gap after the refused z before the next keys arrive.
    for (int i = 0; i < 30; ++i) device->frames.push_back({});
    // Each key is followed by an empty frame, so it reads as pressed and then released.
    for (char c : {'a', 'b', 'c', 'e', 'f', 'g'})
      device->frames.insert(device->frames.end(), {FakeDevice::Keys({FakeDevice::Char(c)}), {}});
    return device;
  });
  bool checked = false;
  int shakes = 0;
  // CallAfter runs once the modal dialog's loop processes events. If no dialog is active by then,
  // checked stays false and the test fails.
  wxTheApp->CallAfter([&checked] {
    ConfigureKeysDialog* dialog = ConfigureKeysDialog::Active();
    if (!dialog) return;
    checked = true;
    EXPECT_EQ(dialog->GetTitle(), "player 1 controls");
    // Keys reach the dialog as toolkit events too: they must not end it.
    for (int key : {WXK_ESCAPE, WXK_RETURN}) {
      wxKeyEvent key_event(wxEVT_CHAR_HOOK);
      key_event.m_keyCode = key;
      dialog->GetEventHandler()->ProcessEvent(key_event);
    }
    EXPECT_TRUE(dialog->IsModal());
  });
  // Samples the shake counter every 5 ms while the dialog runs. Any positive sample shows that the
  // refused key caused a shake.
  wxTimer shake_watch;
  shake_watch.Bind(wxEVT_TIMER, [&shakes](wxTimerEvent&) {
    if (ConfigureKeysDialog* dialog = ConfigureKeysDialog::Active())
      if (dialog->Capture().ShakeCounter() > 0) ++shakes;
  });
  shake_watch.Start(5);
  DialogWatchdog watchdog;
  // ProcessEvent runs the modal dialog to its end, so the checks below see the finished capture.
  wxCommandEvent press(wxEVT_BUTTON, 7);
  press.SetEventObject(controls->ConfigureButton());
  controls->ConfigureButton()->GetEventHandler()->ProcessEvent(press);
  shake_watch.Stop();
  EXPECT_TRUE(checked);
  EXPECT_GT(shakes, 0);
  EXPECT_FALSE(ConfigureKeysDialog::Cancelled());
  // The eight actions are taken in the order Up, Down, Left, Right, Switch Blocks, Valid, Back,
  // Menu and received Return, Escape, a, b, c, e, f, g. The refused z went to none of them.
  EXPECT_EQ(Column(controls->LeftColumn()), "Up - Return\nLeft - A\nSwitch Blocks - C\nBack (menu) - F");
  EXPECT_EQ(Column(controls->RightColumn()), "Down - Escape\nRight - B\nValid (menu) - E\nMenu - G\n");
  const std::string conf = Conf();
  EXPECT_NE(conf.find("<Player0=\n\t<Controller=\"Keyboard\">\n\t<Up=15>\n\t<Down=26>\n"), std::string::npos) << conf;
}

// Real keys: pressed on the X server while the dialog is up, read through the
// launcher's key state and the keyboard device. Return and Escape are bound
// like any other key and do not end the dialog.
TEST_F(Launcher, RealKeysThroughTheXServer) {
  ASSERT_TRUE(Init());
  ASSERT_NE(app_->KeyState(), nullptr) << "the launcher reads no key state on this display";
  ControlsConfigPanel* controls = frame_->SettingsPage()->Controls();
  pid_t typist = 0;
  int spawned = -1;
  // xdotool is spawned only once the dialog's loop is running, which is why spawned is checked
  // after the press returns.
  wxTheApp->CallAfter([&] {
    // Each key held and released long enough for the capture's polling to
    // see both on a busy machine, after the dialog had time to take its
    // released-at-start state.
    std::vector<std::string> args = {"xdotool", "sleep", "0.5"};
    for (const char* key : {"Return", "Escape", "a", "b", "c", "e", "f", "g"}) {
      for (const char* part : {"keydown", key, "sleep", "0.25", "keyup", key, "sleep", "0.25"}) args.push_back(part);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    spawned = posix_spawnp(&typist, "xdotool", nullptr, nullptr, argv.data(), environ);
  });
  DialogWatchdog watchdog;
  wxCommandEvent press(wxEVT_BUTTON, 7);
  press.SetEventObject(controls->ConfigureButton());
  controls->ConfigureButton()->GetEventHandler()->ProcessEvent(press);
  ASSERT_EQ(spawned, 0) << "cannot start xdotool";
  int status = 0;
  // Waits for xdotool to exit so that no key reaches a later test.
  waitpid(typist, &status, 0);
  EXPECT_FALSE(ConfigureKeysDialog::Cancelled());
  EXPECT_EQ(Column(controls->LeftColumn()), "Up - Return\nLeft - A\nSwitch Blocks - C\nBack (menu) - F");
  EXPECT_EQ(Column(controls->RightColumn()), "Down - Escape\nRight - B\nValid (menu) - E\nMenu - G\n");
}

TEST_F(Launcher, ClosingTheDialogCancelsTheControllerChange) {
  ASSERT_TRUE(Init());
  ControlsConfigPanel* controls = frame_->SettingsPage()->Controls();
  // A joypad named by player 1 that is not attached.
  app_->Configuration().SetControllerName(0, "Joypad 2");
  Choose(controls->Player(), 0);
  PlayerController* controller = controls->Controller();
  // Two entries: the keyboard, and the remembered joypad marked as not connected, which stays
  // selected.
  ASSERT_EQ(controller->Choice()->GetCount(), 2u);
  EXPECT_EQ(controller->Choice()->GetString(1), "Joypad 2 (not connected!)");
  EXPECT_EQ(controller->RememberedIndex(), 1);
  const std::string before = Conf();

  SetCaptureDeviceFactory([](int32_t, KeyCapture::Kind& kind) -> std::unique_ptr<zInterfaceInstance> {
    kind = KeyCapture::kKeyboard;
    // Nothing is ever pressed, so only the Close in the CallAfter can end the dialog.
    return std::make_unique<FakeDevice>();  // nothing is ever pressed
  });
  wxTheApp->CallAfter([] {
    if (ConfigureKeysDialog* dialog = ConfigureKeysDialog::Active()) dialog->Close();
  });
  DialogWatchdog watchdog;
  Choose(controller, 0);  // to the keyboard: the dialog runs, and is closed
  EXPECT_TRUE(ConfigureKeysDialog::Cancelled());
  // Cancelling puts the list back on entry 1 and leaves both the file and the stored name
  // unchanged.
  EXPECT_EQ(controller->Choice()->GetSelection(), 1);
  EXPECT_EQ(Conf(), before);
  EXPECT_STREQ(app_->Configuration().ControllerName(0).CStr(), "Joypad 2");
}

TEST_F(Launcher, StartButtonRunsTheGameThenCloses) {
  ASSERT_TRUE(Init());
  // Entry 2 is 640 x 480, and the viewer's size shows that the start read it from the file.
  Choose(frame_->SettingsPage()->Resolution(), 2);
  PressStart();
  EXPECT_EQ(frame_->LastStartCode(), kStartOk);
  EXPECT_EQ(viewer_.width, 640);  // read back from the file
  EXPECT_EQ(viewer_.height, 480);
  EXPECT_EQ(content_->frames, 3);
  EXPECT_EQ(flushes_, 1);
  // After a good start the timer is stopped, and the frame is gone after the next pump.
  EXPECT_FALSE(frame_->Timer().IsRunning());
  EXPECT_TRUE(recorder_.messages.empty());
  Pump();
  EXPECT_EQ(app_->Frame(), nullptr);  // closed
}

TEST_F(Launcher, VideoFailureBringsTheLauncherBackAndASecondStartWorks) {
  ASSERT_TRUE(Init());
  // With this renderer id the video start fails, and the launcher stays usable.
  viewer_.renderer_id = "gl2-unavailable";
  PressStart();
  EXPECT_EQ(frame_->LastStartCode(), kStartVideoFailed);
  ASSERT_EQ(recorder_.messages.size(), 1u);
  EXPECT_EQ(recorder_.messages[0].rfind("Error|Video init error, please try another resolution", 0), 0u);
  // The error came while the frame was visible, and the frame stays up with its timer stopped.
  EXPECT_TRUE(recorder_.frame_shown[0]);
  EXPECT_TRUE(frame_->IsShown());
  EXPECT_FALSE(frame_->Timer().IsRunning());  // not started again
  Choose(frame_->SettingsPage()->Details(), 0);  // the page is usable
  EXPECT_NE(Conf().find("<DetailLevel=\"LOW\">"), std::string::npos);

  viewer_.renderer_id = "none";
  PressStart();
  EXPECT_EQ(frame_->LastStartCode(), kStartOk);
  // Only the second, successful start flushed Steam; the failed one did not.
  EXPECT_EQ(flushes_, 1);
}

TEST_F(Launcher, AudioFailureMessageComesAfterTheGameIsGone) {
  ASSERT_TRUE(Init());
  viewer_.mixer_id = "al-unavailable";
  PressStart();
  EXPECT_EQ(frame_->LastStartCode(), kStartAudioFailed);
  ASSERT_EQ(recorder_.messages.size(), 1u);
  EXPECT_EQ(recorder_.messages[0], std::string("Fatal Error|") + RunGameMessage(kStartAudioFailed));
  // Unlike the video failure, this message comes with the frame already hidden and the scene gone,
  // and the launcher then closes.
  EXPECT_FALSE(recorder_.frame_shown[0]);
  EXPECT_FALSE(content_->HasScene());
  Pump();
  EXPECT_EQ(app_->Frame(), nullptr);
}

// Keeps a picture of the launcher: KV_LAUNCHER_SCREENSHOT names the file
// (otherwise it goes to the temporary directory and is only checked).
TEST_F(Launcher, Screenshot) {
  ASSERT_TRUE(Init());
  frame_->Move(0, 0);
  frame_->Raise();
  // Twenty rounds of pumping and updating give the frame time to paint before the screen is
  // copied.
  for (int i = 0; i < 20; ++i) {
    Pump();
    frame_->Update();
  }
  const wxRect rect = frame_->GetScreenRect();
  wxBitmap bitmap(rect.width, rect.height, 24);
  {
    wxScreenDC screen;
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
  }
  const char* target = std::getenv("KV_LAUNCHER_SCREENSHOT");
  const std::string file = target && *target ? std::string(target) : dir_.File("launcher.png");
  ASSERT_TRUE(bitmap.SaveFile(file, wxBITMAP_TYPE_PNG)) << file;
  wxImage image(file, wxBITMAP_TYPE_PNG);
  ASSERT_TRUE(image.IsOk());
  EXPECT_EQ(image.GetWidth(), rect.width);
  // The frame's own colour shows somewhere (the picture is not blank).
  bool found = false;
  // Every third pixel in each direction is checked, stopping at the first match.
  for (int y = 0; y < image.GetHeight() && !found; y += 3)
    for (int x = 0; x < image.GetWidth() && !found; x += 3)
      found = image.GetRed(x, y) == 212 && image.GetGreen(x, y) == 208 && image.GetBlue(x, y) == 200;
  EXPECT_TRUE(found);
}
