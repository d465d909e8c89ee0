// The offer of a newer player that the connected server holds (dialog
// 227): on OK the installer is downloaded through the server client; one
// whose signature this computer accepts is offered to be started now. The
// opener keeps "don't show again" in the profile.
#pragma once

#include "platform/mfc/mfc.h"

#include <string>

namespace roamview::sheet {

// What the dialog needs of the server client.
class InstallerLink {
public:
  virtual ~InstallerLink() = default;
  virtual HWND owner() const = 0;
  virtual void setOwner(HWND Owner) = 0;
  // The download ends with completion code 1401 (1 saved, 0 failed).
  virtual bool requestInstaller() = 0;
  virtual std::string installerPath() const = 0;
};

class CNewVersionDialog : public CDialog {
public:
  explicit CNewVersionDialog(InstallerLink &Link, CWnd *Parent = nullptr);
  // The check box when the dialog ended.
  bool GetDontShowAgain() const { return DontShowAgain; }
  bool accepted() const { return Accepted; }

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  afx_msg LRESULT OnSequenceState(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

private:
  void finish(int Result);

  InstallerLink &Link;
  bool DontShowAgain = false;
  bool Accepted = false;
  HWND SavedOwner = nullptr;
};

} // namespace roamview::sheet
