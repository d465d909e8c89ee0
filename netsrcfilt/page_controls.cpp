/*
 * Keeps the property page's state in a map from control id to text, check and enabled state.
 * readFrom copies checks and texts from the dialog into the map, and showIn writes enabling and
 * the file button's text back. Both do nothing without a dialog, so the map then stands by itself.
 */
#include "netsrcfilt/page_controls.h"

namespace netsrc {

PageControls::PageControls() {
  Controls[IdLocalRadio].Text = "Local";
  Controls[IdFileButton].Text = "File Name";
  Controls[IdServerRadio].Text = "Server";
  Controls[IdServerSlip].Text = "Slip";
  Controls[IdCapsuleRadio].Text = "Vidmora";
  Controls[IdCapsuleSlip].Text = "Slip";
  Controls[IdLocalGroup].Text = "Local";
  // Naming an id is enough to insert an empty, enabled entry, which the lookups with find rely on.
  Controls[IdServerName];
  Controls[IdServerTape];
  Controls[IdCapsuleTape];
}

bool PageControls::checked(int Id) const {
  auto It = Controls.find(Id);
  return It != Controls.end() && It->second.Checked;
}

std::string PageControls::text(int Id, size_t Limit) const {
  auto It = Controls.find(Id);
  if (It == Controls.end())
    return {};
  const std::string &Text = It->second.Text;
  if (Text.size() <= Limit)
    return Text;
  // Text[Cut] is the first byte dropped; while it is a continuation byte, the cut moves back. C3
  // A9 with a limit of 1 gives an empty text, not half a character.
  size_t Cut = Limit;
  while (Cut > 0 && (uint8_t(Text[Cut]) & 0xC0) == 0x80)
    --Cut;
  return Text.substr(0, Cut);
}

void PageControls::choose(int Radio) {
  for (int Id : {IdLocalRadio, IdServerRadio, IdCapsuleRadio})
    Controls[Id].Checked = Id == Radio;
}

namespace {
constexpr int Checks[] = {IdLocalRadio, IdServerRadio, IdCapsuleRadio, IdServerSlip, IdCapsuleSlip};
constexpr int Texts[] = {IdFileButton, IdServerName, IdServerTape, IdCapsuleTape};
// A control missing from this list keeps its enabling in the model, but showIn does not put it on
// the dialog.
constexpr int Switched[] = {IdFileButton, IdServerName, IdServerTape, IdServerSlip, IdCapsuleTape, IdCapsuleSlip};
} // namespace

void PageControls::readFrom(HWND Dialog) {
  if (!Dialog)
    return;
  for (int Id : Checks)
    Controls[Id].Checked = IsDlgButtonChecked(Dialog, Id) == BST_CHECKED;
  for (int Id : Texts) {
    // 260 characters of a file name, with room for a UTF-8 text of them.
    char Text[1040];
    GetDlgItemText(Dialog, Id, Text, sizeof Text);
    Controls[Id].Text = Text;
  }
}

void PageControls::showIn(HWND Dialog) const {
  if (!Dialog)
    return;
  for (int Id : Switched) {
    auto It = Controls.find(Id);
    if (HWND Control = GetDlgItem(Dialog, Id); Control && It != Controls.end())
      EnableWindow(Control, It->second.Enabled);
  }
  if (auto It = Controls.find(IdFileButton); It != Controls.end())
    SetDlgItemText(Dialog, IdFileButton, It->second.Text.c_str());
}

} // namespace netsrc
