// CMessageDlg: a text with an icon, shown modeless (the usual way: the
// manager must not wait for the user) or modal. A modeless one whose text
// another open message dialog already shows destroys itself at once, so the
// same failure is never shown twice at a time. Modeless dialogs delete
// themselves when their window is gone.
#pragma once

#include "schedmgr/ui/host.h"

#include "platform/mfc/mfc.h"

#include <string>

namespace schedmgr::ui {

class CMessageDlg : public CDialog {
public:
  explicit CMessageDlg(RostrelHost &Host);

  void SetText(const std::string &NewText) { Text = NewText; }
  // A system icon id (IDI_*).
  void SetIcon(UINT SystemIcon) { Icon = SystemIcon; }
  const std::string &text() const { return Text; }

  // Modeless, with the Rostrel window as parent. FALSE when it could not be
  // made; TRUE also when it went at once as a duplicate (it is gone then).
  BOOL Create();
  INT_PTR DoModal() override;

protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnDestroy() override;
  void PostNcDestroy() override;
  void OnClose() override;


private:
  RostrelHost &Host;
  std::string Text;
  UINT Icon = 32515; // the exclamation icon
  bool Modal = false;
  bool Listed = false;
};

} // namespace schedmgr::ui
