/*
 * Builds a row with a label and a choice list, and turns the list's selection events into calls to
 * the virtual OnSelect. The row uses an 11-pixel font and fills the list from the entries. It
 * splits the width between label and list in the ratio 100 to 179, with 21 pixels of margin at
 * each outer edge.
 */
#include "launcher/app/namedchoicebox.h"

#include <wx/sizer.h>

NamedChoiceBox::NamedChoiceBox(int id, wxWindow* parent, const char* label, int count, const char* const* entries)
    : wxPanel(parent, wxID_ANY) {
  wxFont font = GetFont();
  font.SetPixelSize(wxSize(0, 11));
  SetFont(font);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  label_ = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(label));
  choice_ = new wxChoice(this, id);
  SetEntries(count, entries);
  sizer->Add(label_, 100, wxALIGN_CENTER_VERTICAL | wxLEFT, 21);
  sizer->Add(choice_, 179, wxEXPAND | wxRIGHT, 21);  // fills to the right border
  SetSizer(sizer);
  choice_->Bind(wxEVT_CHOICE, &NamedChoiceBox::OnChoice, this);
}

void NamedChoiceBox::SelectIndex(int index) {
  // An index out of range, such as -1 or 7 in a five-entry list, clears the selection instead of
  // being passed on.
  choice_->SetSelection(index >= 0 && index < int(choice_->GetCount()) ? index : wxNOT_FOUND);
}

void NamedChoiceBox::SetEntries(int count, const char* const* entries) {
  choice_->Clear();
  for (int i = 0; i < count; ++i) choice_->Append(wxString::FromUTF8(entries[i]));
}

void NamedChoiceBox::OnChoice(wxCommandEvent& event) {
  const int index = event.GetSelection();
  // A negative selection (wxNOT_FOUND) never reaches OnSelect.
  if (index >= 0) OnSelect(index);
}
