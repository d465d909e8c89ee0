// The entry points of the small dialogs: each is made on the heap and, once
// its window exists, owns itself.
#include "schedmgr/ui/message_dlg.h"
#include "schedmgr/ui/power_dlgs.h"
#include "schedmgr/ui/rec_soon_dlg.h"
#include "schedmgr/ui/reserve_check_dlg.h"

#include <memory>

namespace schedmgr::ui {

void ShowMessageDialog(RostrelHost &Host, const std::string &Text, UINT Icon, bool Modal) {
  // The modal dialog can live on the stack because DoModal returns only once its window has
  // closed.
  if (Modal) {
    CMessageDlg Dialog(Host);
    Dialog.SetText(Text);
    Dialog.SetIcon(Icon);
    Dialog.DoModal();
    return;
  }
  auto *Dialog = new CMessageDlg(Host);
  Dialog->SetText(Text);
  Dialog->SetIcon(Icon);
  Dialog->Create(); // deletes itself, also when it is not shown
}

// The returned pointer does not own the notice: it dangles once the window is gone, so whoever
// keeps it must clear it then. Null means that the deadline had passed or the window could not be
// made.
CRecSoonDlg *ShowRecSoon(RostrelHost &Host, int Kind, int64_t Time) {
  auto Dialog = std::make_unique<CRecSoonDlg>(Host, Kind);
  if (!Dialog->Show(Time))
    return nullptr;
  return Dialog.release();
}

// Time is the task's time, not the deadline itself: 1000 gives a deadline of 1120.
void SetRecSoonDeadline(CRecSoonDlg *Dialog, int64_t Time) {
  if (Dialog)
    Dialog->SetDeadline(Time);
}

// The object deletes itself during DestroyWindow, so the caller's pointer is dead afterwards.
void CloseRecSoon(CRecSoonDlg *Dialog) {
  if (Dialog && Dialog->m_hWnd)
    Dialog->DestroyWindow();
}

bool ShowReserveCheck(RostrelHost &Host, DWORD ReserveID) {
  auto Dialog = std::make_unique<CReserveCheckDlg>(Host);
  if (!Dialog->ShowReservation(ReserveID))
    return false;
  Dialog.release();
  return true;
}

// Shows the entry as passed, without looking it up in the task list.
bool ShowReserveCheckEntry(RostrelHost &Host, const CReserve &Entry) {
  auto Dialog = std::make_unique<CReserveCheckDlg>(Host);
  if (!Dialog->ShowEntry(Entry))
    return false;
  Dialog.release();
  return true;
}

INT_PTR RunPowerActionDialog(RostrelHost &Host, bool Warn) {
  CPowerActionDlg Dialog(Host, Warn);
  return Dialog.DoModal();
}

bool ShowStandbyDialog(RostrelHost &Host) {
  auto Dialog = std::make_unique<CStandbyDlg>(Host);
  if (!Dialog->Create())
    return false;
  Dialog.release();
  return true;
}

} // namespace schedmgr::ui
