/*
 * Declares one NamedChoiceBox subclass per setting: each overrides OnSelect to store a chosen
 * index and LoadSelection to show the stored one. GeneralConfigPanel creates the five boxes and
 * the controls panel as its children and keeps pointers to them. Its accessors return those
 * pointers, and callers reach each box through them rather than by window id, since the fullscreen
 * and resolution boxes share id 3.
 */
#pragma once
// The settings page: the five choices of the game's display and sound
// settings, then the controls page. Every choice writes "brisquel.conf" at
// once (a failed save closes the launcher).

#include <wx/panel.h>

#include "launcher/app/namedchoicebox.h"

class ControlsConfigPanel;

class GameLangage : public NamedChoiceBox {
 public:
  explicit GameLangage(wxWindow* parent);
  void OnSelect(int index) override;
  void LoadSelection() override;
};

class GameSound : public NamedChoiceBox {
 public:
  explicit GameSound(wxWindow* parent);
  void OnSelect(int index) override;
  void LoadSelection() override;
};

class GameDetails : public NamedChoiceBox {
 public:
  explicit GameDetails(wxWindow* parent);
  void OnSelect(int index) override;
  void LoadSelection() override;
};

class GameFullscreen : public NamedChoiceBox {
 public:
  explicit GameFullscreen(wxWindow* parent);
  void OnSelect(int index) override;
  void LoadSelection() override;
};

class GameResolution : public NamedChoiceBox {
 public:
  explicit GameResolution(wxWindow* parent);
  void OnSelect(int index) override;
  void LoadSelection() override;
};

class GeneralConfigPanel : public wxPanel {
 public:
  explicit GeneralConfigPanel(wxWindow* parent);

  GameLangage* Langage() const { return langage_; }
  GameSound* Sound() const { return sound_; }
  GameDetails* Details() const { return details_; }
  GameFullscreen* Fullscreen() const { return fullscreen_; }
  GameResolution* Resolution() const { return resolution_; }
  ControlsConfigPanel* Controls() const { return controls_; }

 private:
  GameLangage* langage_;
  GameSound* sound_;
  GameDetails* details_;
  GameFullscreen* fullscreen_;
  GameResolution* resolution_;
  ControlsConfigPanel* controls_;
};
