// CReserveCheckDlg: shows a renewed repeating reservation whose disk space
// is not secured, and lets the user have the space checked again (1011) or
// leave it so (1012). It closes itself 50 s before the reservation starts,
// whatever the user did. Enter and Esc do nothing. The object deletes itself
// when its window is gone.
#pragma once

#include "schedmgr/log_file.h"
#include "schedmgr/sched/reserve.h"
#include "schedmgr/ui/host.h"

#include "platform/mfc/mfc.h"

namespace schedmgr::ui {

class CReserveCheckDlg : public CDialog {
public:
  static constexpr UINT_PTR DeadlineTimer = 16;

  explicit CReserveCheckDlg(RostrelHost &Host);

  // Copies the entry, logs 6020 and opens the dialog. FALSE when the window
  // could not be made; the object is then the caller's to delete.
  BOOL ShowEntry(const CReserve &Entry);
  // The same for a reservation of the task list; FALSE, and nothing shown,
  // when the list does not hold it.
  BOOL ShowReservation(DWORD ReserveID);

protected:
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnOK() override {}
  void OnCancel() override {}
  void OnClose() override { OnLeave(); }
  void OnDestroy() override;
  void PostNcDestroy() override { delete this; }
  afx_msg void OnRecheck();
  afx_msg void OnLeave();

  DECLARE_MESSAGE_MAP()

private:
  int messageBox(UINT TextId, UINT Style);
  void closeAtDeadline();

  RostrelHost &Host;
  CReserve Entry;
  int64_t Deadline = 0;
  CLogFile Log;
  bool Asking = false;
  bool DeadlinePassed = false;
};

} // namespace schedmgr::ui
