/*
 * Warns about a reservation without secured disk space and stays open until the user settles it or
 * the deadline passes. ShowReservation looks the entry up and hands it to ShowEntry, which copies
 * it and creates the window; OnInitDialog then fills in the texts and starts the timer. The button
 * handlers and the timer share Asking and DeadlinePassed, so that a deadline reached during a
 * message box is acted on only after the answer.
 */
#include "schedmgr/ui/reserve_check_dlg.h"

#include "schedmgr/rec_time.h"
#include "schedmgr/res/resource_ids.h"
#include "schedmgr/res_text.h"
#include "schedmgr/ui/notice_models.h"

namespace schedmgr::ui {

BEGIN_MESSAGE_MAP(CReserveCheckDlg, CDialog)
  ON_BN_CLICKED(res::RecheckButton, &CReserveCheckDlg::OnRecheck)
  ON_BN_CLICKED(res::LeaveButton, &CReserveCheckDlg::OnLeave)
END_MESSAGE_MAP()

CReserveCheckDlg::CReserveCheckDlg(RostrelHost &Host) : CDialog(res::ReserveCheckDialog), Host(Host) {}

BOOL CReserveCheckDlg::ShowEntry(const CReserve &Shown) {
  // Copied before Create, because OnInitDialog reads the entry for its texts and its deadline.
  Entry = Shown;
  Log.LogId(6020);
  if (!Create(res::ReserveCheckDialog, CWnd::FromHandle(Host.window())))
    return FALSE;
  ShowWindow(SW_SHOWNOACTIVATE);
  return TRUE;
}

BOOL CReserveCheckDlg::ShowReservation(DWORD ReserveID) {
  CReserve Found;
  if (!Host.findReservation(ReserveID, Found))
    return FALSE;
  return ShowEntry(Found);
}

BOOL CReserveCheckDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SendDlgItemMessage(res::CheckIconControl, STM_SETICON,
                     reinterpret_cast<WPARAM>(LoadIcon(nullptr, IDI_WARNING)));
  const ReserveCheckTexts Texts = reserveCheckTexts(Entry);
  SetDlgItemText(res::CheckTimeControl, Texts.Time.c_str());
  SetDlgItemText(res::CheckChannelControl, Texts.Channel.c_str());
  SetDlgItemText(res::CheckQualityControl, Texts.Quality.c_str());
  // For a start at 10000 the deadline is 9950, and the first tick that sees 9951 or later closes
  // the dialog.
  Deadline = Entry.Start - CheckClosesBefore;
  SetTimer(DeadlineTimer, 1000);
  return TRUE;
}

void CReserveCheckDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != DeadlineTimer || nowSeconds() <= Deadline)
    return;
  // A question still open closes the dialog when it is answered: its
  // handler is on the stack and must not outlive the object.
  if (Asking) {
    DeadlinePassed = true;
    return;
  }
  closeAtDeadline();
}

void CReserveCheckDlg::closeAtDeadline() {
  Log.LogId(6021);
  DestroyWindow();
}

int CReserveCheckDlg::messageBox(UINT TextId, UINT Style) {
  // MessageBox runs its own message loop, so OnTimer can be called while the box is up.
  Asking = true;
  const int Answer = MessageBox(resText(TextId).c_str(), resText(res::ManagerTitle).c_str(), Style);
  Asking = false;
  return Answer;
}

void CReserveCheckDlg::OnRecheck() {
  // Only an answer of exactly 1 counts as secured. Otherwise the dialog stays open for another
  // try, unless the deadline passed while the result was shown.
  const bool Secured = Host.recheckArea(Entry.dwReserveID) == 1;
  messageBox(Secured ? res::AreaSecured : res::AreaNotSecured,
             MB_OK | (Secured ? MB_ICONINFORMATION : MB_ICONEXCLAMATION));
  if (Secured) {
    Log.LogId(6022);
    DestroyWindow();
  } else if (DeadlinePassed) {
    closeAtDeadline();
  }
}

void CReserveCheckDlg::OnLeave() {
  const bool Leave = messageBox(res::AskLeaveUnchecked, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
  if (Leave) {
    Log.LogId(6022);
    // Deletes the object, so no member may be touched after it. A No keeps the dialog open if
    // there is still time.
    DestroyWindow();
  } else if (DeadlinePassed) {
    closeAtDeadline();
  }
}

void CReserveCheckDlg::OnDestroy() {
  KillTimer(DeadlineTimer);
  CDialog::OnDestroy();
}

} // namespace schedmgr::ui
