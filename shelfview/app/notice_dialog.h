// CNoticeDialog: the notice the main window shows before a long operation,
// with a check box to stop showing it. Once the user confirms it with the
// box checked, every later DoModal answers IDOK without a window.
#pragma once

#include "platform/mfc/mfc.h"

namespace shelfview {

class CNoticeDialog : public CDialog {
public:
  CNoticeDialog();
  ~CNoticeDialog() override;

  // The string resource shown; 0 keeps the template's own text.
  void SetMessage(UINT Resource) { m_nMessage = Resource; }

protected:
  void DoDataExchange(CDataExchange *pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;

private:
  CStatic m_Text;
  CButton m_NoMore;
  UINT m_nMessage = 0;
};

} // namespace shelfview
