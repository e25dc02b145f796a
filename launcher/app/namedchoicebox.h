#pragma once
// NamedChoiceBox: a label and a choice list side by side; the settings and
// controls pages are built from them. Each box binds its own choice list's
// selection event, so boxes sharing a window id never see each other's.

#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/stattext.h>

class NamedChoiceBox : public wxPanel {
 public:
  // id: the window id of the choice list; entries: UTF-8 texts.
  NamedChoiceBox(int id, wxWindow* parent, const char* label, int count, const char* const* entries);

  // A selection of index (0 or more) was made.
  virtual void OnSelect(int index) {}
  // Shows what the configuration holds.
  virtual void LoadSelection() {}

  wxChoice* Choice() const { return choice_; }
  // Selects index, or nothing when it is outside the entries.
  void SelectIndex(int index);
  // Replaces the entries.
  void SetEntries(int count, const char* const* entries);

 private:
  void OnChoice(wxCommandEvent& event);

  wxStaticText* label_;
  wxChoice* choice_;
};
