/*
 * Builds the launcher window, which stacks a banner, a toolbar, two pages of which one is visible
 * at a time, and a pair of bitmap buttons. Toolbar tools either switch pages by sizer index or
 * open an outside page. A 250 ms timer pumps Steam callbacks while the frame lives. The start
 * button reaches RunGame through its parent frame. RunGame hands the frame itself, as a
 * LauncherHost, to RunGameFlow, which drives the overrides at the end of this file. Pictures come
 * from LauncherPicture, which falls back to a grey block of the requested size.
 */
#include "launcher/app/topframe.h"

#include <string>

#include <wx/bmpbuttn.h>
#include <wx/image.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/toolbar.h>

#include "applications/redoziz/gamedata.h"
#include "applications/redoziz/redoziz.h"
#include "framework/data_structure/zlog.h"
#include "launcher/app/generalconfig.h"
#include "launcher/app/launcherapp.h"
#include "launcher/logic/launcherseams.h"
#include "steam/steam_api.h"

wxBitmap LauncherPicture(const char* file, int fallback_width, int fallback_height) {
  // The pictures sit with the game data, wherever that was found.
  const std::string path = GameDataPath(file);
  wxImage image;
  // When the file is absent nothing is loaded, so the image stays invalid and the fallback path
  // below is taken.
  if (wxFileExists(wxString::FromUTF8(path.c_str()))) {
    wxLogNull quiet;  // a bad file is reported below, not in a box
    image.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG);
  }
  if (image.IsOk()) return wxBitmap(image);
  ZLOG_WARNING("LauncherPicture") << "Cannot load picture '" << path << "'.\n";
  wxImage blank(fallback_width, fallback_height);
  // The fallback uses the same grey as the frame background, so a missing picture shows as an
  // empty area.
  blank.SetRGB(wxRect(0, 0, fallback_width, fallback_height), 212, 208, 200);
  return wxBitmap(blank);
}

// --- AboutPanel -----------------------------------------------------------------------

namespace {

struct Credit {
  const char* role;
  const char* people;
};

// The people behind the game.
const Credit kCredits[] = {
    {"--Game Designer--", "Mira Kolvenbach"},
    {"--Artist--", "Tomas Edelrand\nJuna Vireo"},
    {"--Programmers--", "Ilse Brandvold\nOren Castellane"},
    {"--Composer--", "Pavel Sorrentin"},
    {"--Project Manager--", "Agathe Lindqvist"},
    {"--Support--", "support@ostravo.com"},
};

}  // namespace

AboutPanel::AboutPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  text_ = new wxRichTextCtrl(this, 99, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxRE_READONLY | wxRE_MULTILINE);
  sizer->Add(text_, 1, wxEXPAND);
  SetSizer(sizer);

  text_->BeginAlignment(wxTEXT_ALIGNMENT_CENTRE);
  // Each credit gives a bold role line, then the names (embedded newlines split several names),
  // then a blank line.
  for (const Credit& credit : kCredits) {
    text_->BeginBold();
    text_->WriteText(credit.role);
    text_->EndBold();
    text_->Newline();
    text_->WriteText(credit.people);
    text_->Newline();
    text_->Newline();
  }
  text_->WriteText("Come visit us at ");
  text_->BeginTextColour(wxColour(0, 0, 255));
  text_->BeginUnderline();
  // The link target and its visible text are both the maker page address.
  text_->BeginURL(LauncherPageAddress(LauncherPage::kMaker));
  text_->WriteText(LauncherPageAddress(LauncherPage::kMaker));
  text_->EndURL();
  text_->EndUnderline();
  text_->EndTextColour();
  text_->EndAlignment();
  // The page opened is always the fixed one, never the text of the event.
  text_->Bind(wxEVT_TEXT_URL, [](wxTextUrlEvent&) { LauncherOpenPage(LauncherPage::kMaker); });
}

// --- BottomButtons -------------------------------------------------------------------------

BottomButtons::BottomButtons(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  auto* score = new wxBitmapButton(this, 1, LauncherPicture("data/icon_score.png", 150, 38), wxDefaultPosition,
                                   wxDefaultSize, wxBU_AUTODRAW);
  auto* go = new wxBitmapButton(this, 0, LauncherPicture("data/icon_go.png", 150, 38), wxDefaultPosition,
                                wxDefaultSize, wxBU_AUTODRAW);
  sizer->Add(score, 1, wxALL, 2);
  sizer->Add(go, 1, wxALL, 2);
  SetSizer(sizer);
  score->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { LauncherOpenPage(LauncherPage::kStats); });
  // If the panel's parent is not a TopFrame, the cast yields null and the click does nothing.
  go->Bind(wxEVT_BUTTON, [parent](wxCommandEvent&) {
    if (auto* frame = dynamic_cast<TopFrame*>(parent)) frame->RunGame();
  });
}

// --- TopFrame --------------------------------------------------------------------------------

TopFrame::TopFrame(const wxString& title, const wxPoint& position, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, position, size,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN),
      timer_(this, kTimerId) {
  sizer_ = new wxBoxSizer(wxVERTICAL);
  SetBackgroundColour(wxColour(212, 208, 200));

  banner_ = new wxStaticBitmap(this, wxID_ANY, LauncherPicture("data/banner.png", 307, 80));
  banner_->SetBackgroundColour(GetBackgroundColour());
  sizer_->Add(banner_, 0, wxEXPAND);

  toolbar_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_FLAT | wxTB_NODIVIDER | wxNO_BORDER);
  toolbar_->AddTool(kToolConfig, "Configure", LauncherPicture("data/icon_config.png", 24, 24), "Configure");
  toolbar_->AddTool(kToolFacebook, "Facebook", LauncherPicture("data/icon_facebook.png", 24, 24),
                    "Become a fan on Facebook");
  toolbar_->AddTool(kToolTwitter, "Twitter", LauncherPicture("data/icon_twitter.png", 24, 24),
                    "Follow Ostravo on Twitter");
  toolbar_->AddTool(kToolAbout, "About", LauncherPicture("data/icon_about.png", 24, 24), "About");
  toolbar_->Realize();
  sizer_->Add(toolbar_, 0, wxEXPAND | wxLEFT | wxTOP | wxBOTTOM, 4);

  settings_ = new GeneralConfigPanel(this);
  // The two pages share proportion 4 because only one of them is shown at once. The order of these
  // Add calls fixes indices 2 and 3, which the page switchers rely on.
  sizer_->Add(settings_, 4, wxEXPAND);
  about_ = new AboutPanel(this);
  about_->Hide();
  sizer_->Add(about_, 4, wxEXPAND);
  buttons_ = new BottomButtons(this);
  sizer_->Add(buttons_, 0, wxEXPAND);
  SetSizer(sizer_);
  Layout();

  toolbar_->Bind(wxEVT_TOOL, &TopFrame::OnTool, this);
  Bind(wxEVT_CLOSE_WINDOW, &TopFrame::OnClose, this);
  // Bound to kTimerId only, so events from other timers are not handled here.
  Bind(wxEVT_TIMER, &TopFrame::OnTimer, this, kTimerId);
  timer_.Start(250);
}

TopFrame::~TopFrame() {
  timer_.Stop();
  // Clears the launcher's pointer only while it still refers to this frame.
  if (TheLauncher() && TheLauncher()->Frame() == this) TheLauncher()->ForgetFrame();
}

void TopFrame::OnTool(wxCommandEvent& event) {
  switch (event.GetId()) {
    case kToolConfig: ShowConfigurationPage(); break;
    case kToolAbout: ShowAboutPage(); break;
    case kToolFacebook: LauncherOpenPage(LauncherPage::kFacebook); break;
    case kToolTwitter: LauncherOpenPage(LauncherPage::kTwitter); break;
    // Unknown tool ids are skipped so other handlers can still see them.
    default: event.Skip(); break;
  }
}

void TopFrame::OnTimer(wxTimerEvent&) { SteamAPI_RunCallbacks(); }

void TopFrame::OnClose(wxCloseEvent& event) {
  // The timer is stopped before Destroy so no more callback pumps fire during teardown. The close
  // is never vetoed.
  timer_.Stop();
  Destroy();
}

void TopFrame::ShowConfigurationPage() {
  sizer_->Show(size_t(2), true);
  sizer_->Show(size_t(3), false);
  Layout();
}

void TopFrame::ShowAboutPage() {
  sizer_->Show(size_t(2), false);
  sizer_->Show(size_t(3), true);
  Layout();
}

void TopFrame::RunGame() {
  // Without a test viewer, a default LauncherViewer is passed. The returned code is kept for
  // LastStartCode, which reads -1 until the first start.
  last_start_code_ = RunGameFlow(*this, viewer ? *viewer : LauncherViewer(), max_frames);
}

bool TopFrame::SaveConfiguration() { return TheLauncher()->Configuration().SaveConfiguration(false); }
void TopFrame::StopTimer() { timer_.Stop(); }
void TopFrame::HideFrame() { Hide(); }
void TopFrame::ShowFrame() { Show(); }
void TopFrame::CloseFrame() { Close(true); }
void TopFrame::FlushSteam() {
  // The global qualifier is needed because an unqualified call would resolve to this member and
  // recurse.
  if (flush_steam) flush_steam();
  else ::FlushSteam();
}
