/*
 * Asks about standby and hibernation in two dialogs that report to the host. The settings dialog
 * starts from the stored mode and gives the host the chosen one on OK, but does not write it to
 * the registry itself. The standby question saves its check box to the registry and the host, then
 * leaves the power action to a posted command.
 */
#include "schedmgr/ui/power_dlgs.h"

#include "schedmgr/res/resource_ids.h"
#include "schedmgr/res_text.h"
#include "schedmgr/ui/notice_models.h"

namespace schedmgr::ui {

BEGIN_MESSAGE_MAP(CPowerActionDlg, CDialog)
  ON_BN_CLICKED(res::StandbyRadio, &CPowerActionDlg::OnStandby)
  ON_BN_CLICKED(res::HibernateRadio, &CPowerActionDlg::OnHibernate)
END_MESSAGE_MAP()

CPowerActionDlg::CPowerActionDlg(RostrelHost &Host, bool Warn)
    : CDialog(res::PowerActionDialog, CWnd::FromHandle(Host.window())), Host(Host), Warn(Warn) {}

BOOL CPowerActionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  Mode = readShutDownMode();
  Host.setPowerMode(Mode);
  CheckRadioButton(res::StandbyRadio, res::HibernateRadio, Mode ? res::StandbyRadio : res::HibernateRadio);
  return TRUE;
}

void CPowerActionDlg::OnOK() {
  // The host has the mode before the warning appears, so the message box only informs and cannot
  // undo the choice.
  Host.setPowerMode(Mode);
  // The choice is kept: the user may still want hibernation.
  if (hibernateWarns(Mode, Warn, Host.wakeLibraryPresent()))
    MessageBox(resText(res::HibernateCannotWake).c_str(), resText(res::ManagerTitle).c_str(),
               MB_OK | MB_ICONWARNING);
  EndDialog(IDOK);
}

BEGIN_MESSAGE_MAP(CStandbyDlg, CDialog)
  ON_BN_CLICKED(res::AskAgainCheck, &CStandbyDlg::OnAskAgain)
END_MESSAGE_MAP()

CStandbyDlg::CStandbyDlg(RostrelHost &Host) : CDialog(res::StandbyDialog), Host(Host) {}

BOOL CStandbyDlg::Create() {
  if (!CDialog::Create(res::StandbyDialog, CWnd::FromHandle(Host.window())))
    return FALSE;
  ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CStandbyDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SendDlgItemMessage(res::StandbyIconControl, STM_SETICON,
                     reinterpret_cast<WPARAM>(LoadIcon(nullptr, IDI_WARNING)));
  // The flag and the box must start alike, because OnAskAgain flips the flag without reading the
  // box.
  AskAgain = true;
  CheckDlgButton(res::AskAgainCheck, BST_CHECKED);
  return TRUE;
}

void CStandbyDlg::OnOK() {
  writeStandbyDialogOn(AskAgain);
  Host.setStandbyDialogOn(AskAgain);
  ::PostMessage(Host.window(), WM_COMMAND, ID_RM_POWER_ACTION, 0);
  // Must stay last: the object deletes itself in here, and the lines above still need its members.
  DestroyWindow();
}

} // namespace schedmgr::ui
