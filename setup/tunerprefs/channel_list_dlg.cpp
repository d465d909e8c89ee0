/*
 * Shows the channel list in a list view and leaves the rules about it to Model. The button
 * handlers that change the list read the selected rows into the model, let it act, and then
 * rebuild the rows and restore the selection from it. Adding and editing pass editEntry to the
 * model, which calls back to open the entry dialog. Filling tells the dialog's own changes to the
 * list from the user's, so that a rebuild does not overwrite the model's selection.
 */
#include "setup/tunerprefs/channel_list_dlg.h"

#include "setup/tunerprefs/channel_entry_dlg.h"
#include "setup/tunerprefs/dialog_text.h"
#include "setup/tunerprefs/help.h"
#include "setup/tunerprefs/resource_ids.h"

#include "platform/comctl/comctl.h"

namespace tunerprefs {

// NM_CLICK tunes the clicked channel, while LVN_ITEMCHANGED just follows the selection. Moving
// through the list with the keyboard therefore updates the buttons without tuning.
BEGIN_MESSAGE_MAP(ChannelListDialog, CDialog)
  ON_BN_CLICKED(IdcAdd, &ChannelListDialog::OnAdd)
  ON_BN_CLICKED(IdcEdit, &ChannelListDialog::OnEdit)
  ON_BN_CLICKED(IdcDelete, &ChannelListDialog::OnDelete)
  ON_BN_CLICKED(IdcUp, &ChannelListDialog::OnUp)
  ON_BN_CLICKED(IdcDown, &ChannelListDialog::OnDown)
  ON_NOTIFY(NM_CLICK, IdcChannelList, &ChannelListDialog::OnListClick)
  ON_NOTIFY(NM_DBLCLK, IdcChannelList, &ChannelListDialog::OnListDoubleClick)
  ON_NOTIFY(LVN_ITEMCHANGED, IdcChannelList, &ChannelListDialog::OnListItemChanged)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

ChannelListDialog::ChannelListDialog(TunerPrefsApp &App, CWnd *Parent)
    : CDialog(IddChannelList, Parent), App(App), Model(App) {
  m_nIDHelp = HelpChannels;
}

LRESULT ChannelListDialog::list(UINT Message, WPARAM W, LPARAM L) const {
  // Goes by control ID on each call, so no list view handle has to be kept.
  return SendDlgItemMessage(IdcChannelList, Message, W, L);
}

BOOL ChannelListDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // The first value is the mask: just the full-row style changes and other extended styles stay.
  list(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  if (HWND List = ::GetDlgItem(m_hWnd, IdcChannelList))
    ::SetWindowLong(List, GWL_EXSTYLE, ::GetWindowLong(List, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
  int Index = 0;
  for (const ChannelListModel::Column &C : Model.columns()) {
    // Title must live until the message returns, because the column structure only points at its
    // text.
    std::string Title = loadText(C.TitleId);
    LVCOLUMN Column{};
    Column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    Column.fmt = LVCFMT_LEFT;
    Column.cx = C.Width;
    Column.pszText = Title.data();
    // Columns are numbered in the order of Model.columns(), and fillList puts the texts of
    // rowTexts under the same numbers.
    Column.iSubItem = Index;
    list(LVM_INSERTCOLUMN, WPARAM(Index++), reinterpret_cast<LPARAM>(&Column));
  }
  // The rows must exist before showSelection can select any of them.
  fillList();
  updateButtons();
  if (CWnd *Ok = GetDlgItem(IDOK))
    GotoDlgCtrl(Ok);
  ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Picks the row of the channel that was tuned before and, in countries that tune by frequency,
  // tunes it.
  Model.start();
  showSelection();
  // The focus was set by hand above, so Windows must not set it again.
  return FALSE;
}

void ChannelListDialog::fillList() {
  // Removing and inserting rows can raise LVN_ITEMCHANGED, whose handler would replace the model's
  // selection with that of a half-built list.
  Filling = true;
  list(LVM_DELETEALLITEMS);
  for (size_t Row = 0; Row < Model.rowCount(); ++Row) {
    const std::vector<std::string> Texts = Model.rowTexts(Row);
    for (size_t Column = 0; Column < Texts.size(); ++Column) {
      LVITEM Item{};
      Item.mask = LVIF_TEXT;
      Item.iItem = int(Row);
      Item.iSubItem = int(Column);
      Item.pszText = const_cast<char *>(Texts[Column].c_str());
      // The first column creates the row and the others add text to it, so a row of three columns
      // takes one insert and two text messages. The order of the columns matters: text cannot be
      // set on a row that does not exist yet.
      list(Column == 0 ? LVM_INSERTITEM : LVM_SETITEMTEXT, Row, reinterpret_cast<LPARAM>(&Item));
    }
  }
  Filling = false;
}

// The model's selection in the list, the first row focused and in view.
void ChannelListDialog::showSelection() {
  // Clearing and selecting raise a change for each row, and reading the selection back in between
  // would lose the rows not yet selected.
  Filling = true;
  LVITEM Clear{};
  Clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // An index of -1 addresses all rows; the state is 0, so both flags in the mask are cleared.
  list(LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&Clear));
  for (int Row : Model.selection()) {
    LVITEM Item{};
    // State and mask are equal, so flags are set and none is cleared. Several rows can be
    // selected, but the focus goes to the model's first one.
    Item.state = Item.stateMask = LVIS_SELECTED | (Row == Model.selected() ? LVIS_FOCUSED : 0);
    list(LVM_SETITEMSTATE, WPARAM(Row), reinterpret_cast<LPARAM>(&Item));
  }
  if (Model.selected() >= 0)
    list(LVM_ENSUREVISIBLE, WPARAM(Model.selected()), FALSE);
  Filling = false;
  // The change handler was held off by Filling, so the buttons are brought up to date here.
  updateButtons();
}

std::vector<int> ChannelListDialog::listSelection() const {
  std::vector<int> Rows;
  // The search starts after the given row, so -1 includes row 0, and each found row starts the
  // next search. The result is in ascending order and empty when nothing is selected.
  for (LRESULT Row = list(LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED); Row >= 0;
       Row = list(LVM_GETNEXTITEM, WPARAM(Row), LVNI_SELECTED))
    Rows.push_back(int(Row));
  return Rows;
}

void ChannelListDialog::updateButtons() {
  auto enable = [&](int Id, bool On) {
    // A control that the template does not have is skipped.
    if (CWnd *C = GetDlgItem(Id))
      C->EnableWindow(On);
  };
  enable(IdcAdd, Model.addEnabled());
  enable(IDOK, Model.okEnabled());
  for (int Id : {IdcUp, IdcDown, IdcEdit, IdcDelete})
    enable(Id, Model.rowButtonsEnabled());
}

bool ChannelListDialog::editEntry(ChannelEntry &Entry) {
  // The entry dialog works on its own copy, and Entry is replaced only after OK. False tells the
  // model to leave its list as it is.
  ChannelEntryDialog Dialog(App, Entry, Model.entryTemplate(), this);
  if (Dialog.DoModal() != IDOK)
    return false;
  Entry = Dialog.entry();
  return true;
}

void ChannelListDialog::OnAdd() {
  // The selection decides where the new entry goes and which channel it starts from.
  Model.setSelection(listSelection());
  Model.add([this](ChannelEntry &Entry) { return editEntry(Entry); });
  fillList();
  showSelection();
}

void ChannelListDialog::OnEdit() {
  // With no row selected the model returns without opening the entry dialog.
  Model.setSelection(listSelection());
  Model.edit([this](ChannelEntry &Entry) { return editEntry(Entry); });
  fillList();
  showSelection();
}

void ChannelListDialog::OnDelete() {
  Model.setSelection(listSelection());
  // Checked before the question, so the user is not asked to confirm deleting nothing.
  if (Model.selected() < 0)
    return;
  if (showMessage(*this, IdsDeleteQuestion, IdsDeleteCaption, MB_ICONWARNING | MB_YESNO) != IDYES)
    return;
  Model.removeSelected();
  // The model has already chosen the row to select next; the rebuilt list just shows it.
  fillList();
  showSelection();
}

void ChannelListDialog::OnUp() {
  Model.setSelection(listSelection());
  // The model moves the selection along with the entry, so repeated clicks keep moving the same
  // one.
  Model.moveUp();
  fillList();
  showSelection();
}

void ChannelListDialog::OnDown() {
  Model.setSelection(listSelection());
  Model.moveDown();
  fillList();
  showSelection();
}

void ChannelListDialog::OnListClick(NMHDR *, LRESULT *Result) {
  // A click may arrive with nothing selected; the model then tunes nothing.
  Model.setSelection(listSelection());
  Model.click();
  *Result = 0;
}

void ChannelListDialog::OnListDoubleClick(NMHDR *, LRESULT *Result) {
  // The first click of the pair has already gone through OnListClick; a double click with no row
  // selected does nothing.
  OnEdit();
  *Result = 0;
}

void ChannelListDialog::OnListItemChanged(NMHDR *, LRESULT *Result) {
  // During a rebuild the model holds the right selection and the list does not, so the change is
  // ignored.
  if (!Filling) {
    Model.setSelection(listSelection());
    updateButtons();
  }
  *Result = 0;
}

void ChannelListDialog::OnOK() {
  // A refusal explains itself and keeps the dialog open. The edits are already in the
  // application's list, so OK has nothing left to copy.
  if (const ChannelListModel::Refusal Refusal = Model.checkOk()) {
    showMessage(*this, Refusal.Text, Refusal.Caption, MB_ICONWARNING | MB_OK);
    return;
  }
  EndDialog(IDOK);
}

BOOL ChannelListDialog::OnHelpInfo(HELPINFO *) {
  showHelp(HelpChannels);
  return TRUE;
}

} // namespace tunerprefs
