/*
 * Five settings boxes, each a NamedChoiceBox tied to one value of the launcher's
 * GameConfiguration, and the panel that stacks them above the controls panel. A pick travels from
 * the toolkit event through OnSelect into the matching setter and is saved at once. LoadSelection
 * goes the other way: it reads the configuration and selects the matching entry. The panel builds
 * all five boxes and lays them out before it calls any LoadSelection, so the configuration has to
 * be loaded before the panel is built.
 */
#include "launcher/app/generalconfig.h"

#include <wx/sizer.h>
#include <wx/statline.h>

#include "launcher/app/controlspanel.h"
#include "launcher/app/launcherapp.h"
#include "launcher/config/configchoices.h"
#include "launcher/logic/launcherseams.h"

namespace {

// Every box reaches the configuration through the launcher object. TheLauncher() must therefore be
// set, which happens in OnInit, before any box is loaded or chosen.
GameConfiguration& Config() { return TheLauncher()->Configuration(); }
void Save() { Config().SaveConfiguration(true); }

// The language and resolution tables hold structs, but NamedChoiceBox wants a plain array of
// texts. These helpers fill that array in a static buffer and return the same pointer on every
// call, refilling it with the same values each time.
const char* const* LanguageNames() {
  static const char* names[kLanguageCount];
  for (int i = 0; i < kLanguageCount; ++i) names[i] = kLanguages[i].name;
  return names;
}

const char* const* ResolutionTexts() {
  static const char* texts[kResolutionCount];
  for (int i = 0; i < kResolutionCount; ++i) texts[i] = kResolutions[i].text;
  return texts;
}

}  // namespace

GameLangage::GameLangage(wxWindow* parent)
    : NamedChoiceBox(4, parent, "Langage", kLanguageCount, LanguageNames()) {}
// The index is a list position, and it matches the position in kLanguages because LanguageNames
// filled the list from that table in order.
void GameLangage::OnSelect(int index) {
  Config().SetLanguage(index);
  Save();
}
void GameLangage::LoadSelection() { SelectIndex(Config().LanguageIndex()); }

GameSound::GameSound(wxWindow* parent) : NamedChoiceBox(8, parent, "Sound", kSoundModeCount, kSoundModes) {}
// Besides the stored value, the launcher's running sound mode is updated here, so it changes
// without waiting for a reload.
void GameSound::OnSelect(int index) {
  Config().SetSound(index);
  LauncherSetSoundMode(index);
  Save();
}
// Reads the raw "Sound" integer and also applies it as the launcher's sound mode. If the number
// lies outside the modes, SelectIndex leaves nothing selected.
void GameSound::LoadSelection() {
  const int sound = Config().IntegerSetting("Sound");
  LauncherSetSoundMode(sound);
  SelectIndex(sound);
}

GameDetails::GameDetails(wxWindow* parent) : NamedChoiceBox(2, parent, "Details", kDetailLevelCount, kDetailLevels) {}
void GameDetails::OnSelect(int index) {
  Config().SetDetail(index);
  Save();
}
void GameDetails::LoadSelection() { SelectIndex(Config().DetailIndex()); }

GameFullscreen::GameFullscreen(wxWindow* parent)
    : NamedChoiceBox(3, parent, "Fullscreen", kFullscreenChoiceCount, kFullscreenChoices) {}
void GameFullscreen::OnSelect(int index) {
  Config().SetFullscreen(index);
  Save();
}
// Any stored value other than exactly 1, for example 2 or -1, shows as entry 0.
void GameFullscreen::LoadSelection() { SelectIndex(Config().IntegerSetting("Fullscreen") == 1 ? 1 : 0); }

GameResolution::GameResolution(wxWindow* parent)
    : NamedChoiceBox(3, parent, "Resolution", kResolutionCount, ResolutionTexts()) {}
void GameResolution::OnSelect(int index) {
  Config().SetResolution(index);
  Save();
}
// If the configuration's lookup returns an index outside the resolution table, SelectIndex leaves
// the list with no selection.
void GameResolution::LoadSelection() { SelectIndex(Config().ResolutionIndexOfDocument()); }

GeneralConfigPanel::GeneralConfigPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  SetBackgroundColour(parent->GetBackgroundColour());
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
             wxEXPAND | wxBOTTOM, 4);
  langage_ = new GameLangage(this);
  sound_ = new GameSound(this);
  details_ = new GameDetails(this);
  fullscreen_ = new GameFullscreen(this);
  resolution_ = new GameResolution(this);
  // This array only groups the boxes for the two loops. The fields keep the pointers, and the
  // toolkit's parenting owns the windows.
  NamedChoiceBox* choices[] = {langage_, sound_, details_, fullscreen_, resolution_};
  // Each box gets a 2-pixel border on every side. The controls panel below is added with no
  // border.
  for (NamedChoiceBox* choice : choices) sizer->Add(choice, 0, wxEXPAND | wxALL, 2);
  controls_ = new ControlsConfigPanel(this);
  sizer->Add(controls_, 0, wxEXPAND);
  SetSizer(sizer);
  Layout();
  // Loading comes last, once every box exists and is laid out. SetSelection raises no choice
  // event, so loading never calls OnSelect and never writes the file. The sound box still applies
  // its mode.
  for (NamedChoiceBox* choice : choices) choice->LoadSelection();
}
