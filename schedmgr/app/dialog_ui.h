// The manager window's dialogs: RostrelUi carried out by the dialogs of
// schedmgr/ui, which in turn reach the window through RostrelHost.
#pragma once

#include "schedmgr/app/rostrel_ui.h"
#include "schedmgr/ui/host.h"

namespace schedmgr {

class CSchedmgrWnd;

class DialogUi : public RostrelUi, public ui::RostrelHost {
public:
  explicit DialogUi(CSchedmgrWnd &Wnd) : Wnd(Wnd) {}
  ~DialogUi() override;

  // RostrelUi.
  void notice(const std::string &Text, bool Hand) override;
  void modalNotice(const std::string &Text) override;
  int messageBox(HWND Owner, const std::string &Text, const std::string &Caption, UINT Style) override;
  bool mainDialogOpen() override { return MainDlg != nullptr; }
  HWND mainDialogWindow() override;
  void openMainDialog() override;
  // Also RostrelHost's: the main dialog asks to be closed.
  void closeMainDialog() override;
  void refillMainList() override;
  void updateItemStage(DWORD Kind, DWORD ReserveID) override;
  bool recordingSoonOpen() override { return RecSoon != nullptr; }
  void showRecordingSoon(RecSoonKind Kind, int64_t Deadline) override;
  void setRecordingSoonDeadline(int64_t Deadline) override;
  // Also RostrelHost's: the notice is finished.
  void closeRecordingSoon() override;
  void showReservationCheck(DWORD ReserveID) override;
  bool powerSettings(int &Mode, bool HardwareZero) override;
  void standbyDialog() override;

  // RostrelHost.
  HWND window() override;
  ui::NoticeWindowList &noticeWindows() override { return Notices; }
  std::vector<CReserve> reservations() override;
  bool findReservation(DWORD ReserveID, CReserve &Out) override;
  DWORD recheckArea(DWORD ReserveID) override;
  bool isReserveRecording() override;
  DWORD elapsedMs() override;
  bool powerActionAllowed() override;
  bool mayQuit() override;
  void userPresent() override;
  void setPowerMode(int Mode) override;
  int powerMode() override;
  bool wakeLibraryPresent() override;
  void setStandbyDialogOn(bool On) override;

private:
  CSchedmgrWnd &Wnd;
  ui::NoticeWindowList Notices;
  ui::CRWMainDlg *MainDlg = nullptr;
  ui::CRecSoonDlg *RecSoon = nullptr;
};

} // namespace schedmgr
