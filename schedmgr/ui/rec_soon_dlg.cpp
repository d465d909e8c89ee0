/*
 * Shows a notice that counts down once a second and ends itself through the same path as OK. Show
 * sets the countdown and then creates the window; each timer tick goes to update, which writes the
 * new text or, when none is left, calls OnOK. The dialog does not destroy its own window but asks
 * the host to, so the host can drop its pointer as well.
 */
#include "schedmgr/ui/rec_soon_dlg.h"

#include "schedmgr/rec_time.h"
#include "schedmgr/res/resource_ids.h"

namespace schedmgr::ui {

UINT recSoonTemplate(int Kind) {
  switch (Kind) {
  case 1:
    return res::RecSoonChannelFreeDialog;
  case 2:
    return res::RecSoonChannelInUseDialog;
  default:
    return res::RecSoonDialog;
  }
}

CRecSoonDlg::CRecSoonDlg(RostrelHost &Host, int Kind)
    : CDialog(recSoonTemplate(Kind)), Host(Host), Kind(Kind) {}

BOOL CRecSoonDlg::Show(int64_t TaskTime) {
  // Must be set before Create: OnInitDialog calls update, which takes a missing countdown for a
  // finished one.
  Countdown = RecSoonCountdown::start(TaskTime, nowSeconds());
  if (!Countdown)
    return FALSE;
  if (!Create(recSoonTemplate(Kind), CWnd::FromHandle(Host.window())))
    return FALSE;
  ShowWindow(SW_SHOWNOACTIVATE);
  return TRUE;
}

void CRecSoonDlg::SetDeadline(int64_t TaskTime) {
  if (!Countdown)
    return;
  Countdown->setDeadline(TaskTime);
  // A new deadline that has already passed ends the notice right here, so the object may be gone
  // on return.
  update();
}

BOOL CRecSoonDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SendDlgItemMessage(res::RecSoonIconControl, STM_SETICON,
                     reinterpret_cast<WPARAM>(LoadIcon(nullptr, IDI_INFORMATION)));
  SetTimer(CountdownTimer, 1000);
  update();
  return TRUE;
}

void CRecSoonDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == CountdownTimer)
    update();
}

void CRecSoonDlg::update() {
  if (!m_hWnd || Finished)
    return;
  std::optional<std::string> Text = Countdown ? Countdown->text(nowSeconds()) : std::nullopt;
  if (Text) {
    SetDlgItemText(res::CountdownControl, Text->c_str());
    return;
  }
  // The countdown has ended: as if the user pressed OK.
  OnOK();
}

void CRecSoonDlg::OnOK() {
  // Once: the window may take a moment to go, and timers may still arrive.
  if (Finished)
    return;
  // Set before the call, since the host may destroy the window, and this object with it, before
  // returning.
  Finished = true;
  Host.closeRecordingSoon();
}

void CRecSoonDlg::OnDestroy() {
  KillTimer(CountdownTimer);
  CDialog::OnDestroy();
}

} // namespace schedmgr::ui
