/*
 * Carries the manager window's user-interface requests to the dialog functions in ui, and answers
 * the questions those dialogs ask back. Requests go outwards with this object passed as host, and
 * the dialogs' calls then return through it to the window, its scheduler, task list and recording
 * thread. The main dialog and the recording-soon notice are each held by one pointer, null while
 * closed, and that pointer is what the open, refill and close calls test. Reads of the task list
 * take the scheduler's task lock.
 */
#include "schedmgr/app/dialog_ui.h"

#include "schedmgr/app/rostrel_wnd.h"

namespace schedmgr {

namespace {
constexpr UINT HandIcon = 32513;
constexpr UINT ExclamationIcon = 32515;
} // namespace

// Both dialogs were given this object as their host, so they are closed while its members still
// exist.
DialogUi::~DialogUi() {
  closeRecordingSoon();
  closeMainDialog();
}

void DialogUi::notice(const std::string &Text, bool Hand) {
  ui::ShowMessageDialog(*this, Text, Hand ? HandIcon : ExclamationIcon, false);
}

void DialogUi::modalNotice(const std::string &Text) { ui::ShowMessageDialog(*this, Text, ExclamationIcon, true); }

int DialogUi::messageBox(HWND Owner, const std::string &Text, const std::string &Caption, UINT Style) {
  return MessageBox(Owner, Text.c_str(), Caption.c_str(), Style);
}

HWND DialogUi::mainDialogWindow() { return MainDlg ? ui::MainDialogWindow(MainDlg) : nullptr; }

void DialogUi::openMainDialog() {
  if (!MainDlg)
    MainDlg = ui::CreateMainDialog(*this);
}

void DialogUi::closeMainDialog() {
  if (!MainDlg)
    return;
  // The pointer is cleared before the dialog is destroyed, so a call that comes back in during
  // destruction finds the dialog closed and cannot destroy it twice.
  ui::CRWMainDlg *Closing = MainDlg;
  MainDlg = nullptr;
  ui::DestroyMainDialog(Closing);
}

void DialogUi::refillMainList() {
  if (MainDlg)
    ui::FillMainList(MainDlg);
}

void DialogUi::updateItemStage(DWORD Kind, DWORD ReserveID) {
  if (MainDlg)
    ui::UpdateMainItemStage(MainDlg, Kind, ReserveID);
}

void DialogUi::showRecordingSoon(RecSoonKind Kind, int64_t Deadline) {
  // RecSoon can hold one notice. An earlier one is closed first, or its pointer would be lost.
  closeRecordingSoon();
  RecSoon = ui::ShowRecSoon(*this, int(Kind), Deadline);
}

void DialogUi::setRecordingSoonDeadline(int64_t Deadline) {
  if (RecSoon)
    ui::SetRecSoonDeadline(RecSoon, Deadline);
}

void DialogUi::closeRecordingSoon() {
  if (!RecSoon)
    return;
  ui::CRecSoonDlg *Closing = RecSoon;
  RecSoon = nullptr;
  ui::CloseRecSoon(Closing);
}

void DialogUi::showReservationCheck(DWORD ReserveID) { ui::ShowReserveCheck(*this, ReserveID); }

// Mode is written only after IDOK, and its value is read from the window rather than from the
// dialog's result. Any other answer leaves it untouched.
bool DialogUi::powerSettings(int &Mode, bool HardwareZero) {
  if (ui::RunPowerActionDialog(*this, HardwareZero) != IDOK)
    return false;
  Mode = Wnd.powerMode();
  return true;
}

void DialogUi::standbyDialog() { ui::ShowStandbyDialog(*this); }

HWND DialogUi::window() { return Wnd.GetSafeHwnd(); }

// Returns a copy made under the lock, so the caller can walk it while the task list changes.
std::vector<CReserve> DialogUi::reservations() {
  std::lock_guard Lock(Wnd.scheduler().taskLock());
  return Wnd.taskList().reserves();
}

bool DialogUi::findReservation(DWORD ReserveID, CReserve &Out) {
  std::lock_guard Lock(Wnd.scheduler().taskLock());
  if (const CReserve *R = Wnd.taskList().findReserve(ReserveID)) {
    // The entry is copied while the lock is held, because the pointer into the list must not
    // outlive it. Out is unchanged when the id is not found.
    Out = *R;
    return true;
  }
  return false;
}

DWORD DialogUi::recheckArea(DWORD ReserveID) {
  std::lock_guard Lock(Wnd.scheduler().taskLock());
  return Wnd.taskList().RecheckArea(ReserveID);
}

// Without a recording thread the answer is false.
bool DialogUi::isReserveRecording() { return Wnd.recThread() && Wnd.recThread()->IsReserveRecording() == 1; }

DWORD DialogUi::elapsedMs() { return Wnd.recThread() ? Wnd.recThread()->GetElapsedMs() : 0; }

bool DialogUi::powerActionAllowed() { return Wnd.powerAllowed(); }

bool DialogUi::mayQuit() { return Wnd.mayQuit(); }

void DialogUi::userPresent() { Wnd.userActivity(); }

void DialogUi::setPowerMode(int Mode) { Wnd.setPowerMode(Mode); }

int DialogUi::powerMode() { return Wnd.powerMode(); }

bool DialogUi::wakeLibraryPresent() { return Wnd.wakeLibraryPresent(); }

void DialogUi::setStandbyDialogOn(bool On) { Wnd.setStandbyDlgOn(On); }

} // namespace schedmgr
