// The two power-action dialogs: the settings (standby or hibernate after a
// recording, "ShutDownMode") and the confirmation before the power action
// that follows a recording, which can switch itself off
// ("IsStandbyDlgOn").
#pragma once

#include "schedmgr/ui/host.h"

#include "platform/mfc/mfc.h"

namespace schedmgr::ui {

// Modal. The Rostrel window takes the mode at once on opening (what is
// stored) and on OK (what was chosen); Cancel leaves the stored one.
class CPowerActionDlg : public CDialog {
public:
  // Warn: the hardware cannot wake the computer by itself.
  CPowerActionDlg(RostrelHost &Host, bool Warn);
  int mode() const { return Mode; }

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  afx_msg void OnStandby() { Mode = 1; }
  afx_msg void OnHibernate() { Mode = 0; }

  DECLARE_MESSAGE_MAP()

private:
  RostrelHost &Host;
  bool Warn;
  int Mode = 1;
};

// Modeless; OK stores the check box and posts ID_RM_POWER_ACTION to the
// Rostrel window, Cancel and the close box only close. The object deletes
// itself when its window is gone.
class CStandbyDlg : public CDialog {
public:
  explicit CStandbyDlg(RostrelHost &Host);
  // FALSE when the window could not be made; the object is then the
  // caller's to delete.
  BOOL Create();
  bool askAgain() const { return AskAgain; }

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override { DestroyWindow(); }
  void OnClose() override { DestroyWindow(); }
  void PostNcDestroy() override { delete this; }
  afx_msg void OnAskAgain() { AskAgain = !AskAgain; }

  DECLARE_MESSAGE_MAP()

private:
  RostrelHost &Host;
  bool AskAgain = true;
};

} // namespace schedmgr::ui
