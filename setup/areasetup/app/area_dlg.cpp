/*
 * Shows the area dialog over an AreaDialogModel and carries the user's choices back to it.
 * OnInitDialog loads what the region needs, builds the model, fills the lists and only then calls
 * showState, which sets selections, checks and enabling. Each notification handler passes the
 * control's current choice to the model and calls showState again, so no handler keeps state of
 * its own. OnOK lets the model write the channel table and ends the dialog.
 */
#include "setup/areasetup/app/area_dlg.h"

#include "setup/common/channel_table_writer.h"
#include "setup/common/table_paths.h"

namespace areasetup {

namespace {

constexpr UINT HelpContext = 5101;
constexpr UINT IdsNotice = 4037;
constexpr UINT IdsNoticeCaption = 4038;
constexpr const char *ProductName = "Vidmora";

} // namespace

BEGIN_MESSAGE_MAP(CAreaDlg, CDialog)
  ON_BN_CLICKED(IdcCable, &CAreaDlg::OnCable)
  ON_BN_CLICKED(IdcAntenna, &CAreaDlg::OnAntenna)
  ON_BN_CLICKED(IdcSetTopBox, &CAreaDlg::OnSetTopBox)
  ON_CBN_SELCHANGE(IdcPrefecture, &CAreaDlg::OnPrefectureChange)
  ON_CBN_SELCHANGE(IdcArea, &CAreaDlg::OnAreaChange)
  ON_CBN_SELCHANGE(IdcCablePlan, &CAreaDlg::OnPlanChange)
  ON_CBN_SELCHANGE(IdcSetTopBoxSource, &CAreaDlg::OnSourceChange)
END_MESSAGE_MAP()

CAreaDlg::CAreaDlg(int Region, bool FirstSetup) : CDialog(IddAreaDialog), Region(Region), FirstSetup(FirstSetup) {
  // Replaces the template's id, which MFC would otherwise use as the help context. MFC adds a base
  // above the low 16 bits, and the application's HtmlHelp masks it off again.
  m_nIDHelp = HelpContext;
}

BOOL CAreaDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  std::vector<areatables::InputSource> Inputs;
  if (Region == 81)
    Stations.load(areatables::StationDbPath()); // a missing table leaves the lists empty
  else
    Inputs = areatables::availableInputSources();
  // The model's constructor reads the station list at once and keeps the pointer, so Stations is
  // loaded first and, being declared before Model, is destroyed after it.
  Model = std::make_unique<AreaDialogModel>(Region, FirstSetup, std::move(Inputs), Region == 81 ? &Stations : nullptr);

  // Only one region's controls apply; the others are not shown.
  for (int Id : {IdcCable, IdcAntenna, IdcCablePlan, IdcSetTopBox, IdcSetTopBoxSource})
    if (CWnd *C = GetDlgItem(Id))
      C->ShowWindow(Region == 81 ? SW_HIDE : SW_SHOW);
  for (int Id : {IdcPrefecture, IdcArea, IdcPrefectureLabel, IdcAreaLabel})
    if (CWnd *C = GetDlgItem(Id))
      C->ShowWindow(Region == 81 ? SW_SHOW : SW_HIDE);
  fill(IdcCablePlan, Model->cablePlan());
  fill(IdcSetTopBoxSource, Model->setTopBoxSource());
  fill(IdcPrefecture, Model->prefectures());
  fill(IdcArea, Model->areas());
  showState();

  if (Model->showsNotice()) {
    CString Format, Caption;
    Format.LoadString(IdsNotice);
    Caption.LoadString(IdsNoticeCaption);
    CString Text;
    Text.Format(Format.GetString(), ProductName);
    MessageBox(Text.GetString(), Caption.GetString(), MB_ICONEXCLAMATION | MB_OK);
  }
  if (CWnd *Ok = GetDlgItem(IDOK))
    GotoDlgCtrl(Ok);
  ::SetWindowPos(m_hWnd, FirstSetup ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // FALSE tells Windows that the focus is already set; TRUE would move it from OK to the first
  // control.
  return FALSE;
}

void CAreaDlg::fill(int Control, const ComboState &Box) {
  // Positions in the control serve as indexes into Items, so the list must keep this order.
  // Emptying it also drops its selection, hence the showState after each refill.
  SendDlgItemMessage(Control, CB_RESETCONTENT);
  for (const std::string &Item : Box.Items)
    SendDlgItemMessage(Control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Item.c_str()));
}

int CAreaDlg::selectionOf(int Control) const {
  return static_cast<int>(SendDlgItemMessage(Control, CB_GETCURSEL));
}

// Selections, checks and enabling from the model.
void CAreaDlg::showState() {
  const std::pair<int, const ComboState *> Boxes[] = {{IdcCablePlan, &Model->cablePlan()},
                                                      {IdcSetTopBoxSource, &Model->setTopBoxSource()},
                                                      {IdcPrefecture, &Model->prefectures()},
                                                      {IdcArea, &Model->areas()}};
  for (const auto &[Id, Box] : Boxes) {
    // A Selected of -1 clears the selection. CB_SETCURSEL sends no CBN_SELCHANGE, so this cannot
    // run the handlers again.
    SendDlgItemMessage(Id, CB_SETCURSEL, static_cast<WPARAM>(Box->Selected));
    if (CWnd *C = GetDlgItem(Id))
      C->EnableWindow(Box->Enabled);
  }
  // The kinds' buttons are not one run of identifiers (the plan list sits
  // between them), so each is checked on its own.
  if (Region == 1)
    for (int Id : {IdcCable, IdcAntenna, IdcSetTopBox})
      SendDlgItemMessage(Id, BM_SETCHECK, Model->checkedKind() == Id ? BST_CHECKED : BST_UNCHECKED);
  if (CWnd *Ok = GetDlgItem(IDOK))
    Ok->EnableWindow(Model->okEnabled());
  if (CWnd *Cancel = GetDlgItem(IDCANCEL))
    Cancel->EnableWindow(Model->cancelEnabled());
}

void CAreaDlg::click(int Control) {
  Model->clickKind(Control);
  showState();
}

void CAreaDlg::OnPrefectureChange() {
  Model->selectPrefecture(selectionOf(IdcPrefecture));
  // A new prefecture replaces the model's areas, so this list is refilled before showState sets a
  // selection in it.
  fill(IdcArea, Model->areas());
  showState();
}

void CAreaDlg::OnAreaChange() {
  Model->selectArea(selectionOf(IdcArea));
  showState();
}

void CAreaDlg::OnPlanChange() {
  Model->selectCablePlan(selectionOf(IdcCablePlan));
  showState();
}

void CAreaDlg::OnSourceChange() {
  Model->selectSetTopBoxSource(selectionOf(IdcSetTopBoxSource));
  showState();
}

void CAreaDlg::OnOK() {
  // OK is disabled while there is nothing to write; a key press may still
  // reach here, and then nothing is replaced.
  if (!Model->okEnabled())
    return;
  Model->ok(areatables::ChannelDbPath(), areatables::suiteChannelComment());
  EndDialog(IDOK);
}

} // namespace areasetup
