// CScheduleWarnDlg: the warning that another program may wake the computer
// too, naming the timer setup program's next time and its scheduled job.
// Shown only when the check finds either.
#pragma once

#include "schedwiz/schedule_check.h"

#include "platform/mfc/mfc.h"

#include <memory>

namespace schedwiz {

class CScheduleWarnDlg : public CDialog {
public:
  // Probe: the task scheduler as this machine has it (null: none here).
  explicit CScheduleWarnDlg(CWnd *Parent, std::shared_ptr<SchedulerProbe> Probe = nullptr);

  // Runs the check; true when a scheduler was found.
  bool Check();
  // Checks, then shows the warning modally (Modal) or modeless (the object
  // then deletes itself when its window is gone; make it with new). False
  // when nothing was found and nothing is shown.
  bool Show(bool Modal);
  const ScheduleWarning &warning() const { return Found; }

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;

private:
  std::shared_ptr<SchedulerProbe> Probe;
  ScheduleWarning Found;
  bool ModalShown = true;
  CWnd *Parent;
};

} // namespace schedwiz
