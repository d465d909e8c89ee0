// CAboutDialog: the explorer's About box. A double-click at its top-left
// corner notes itself in the diagnostic log.
#pragma once

#include "platform/mfc/mfc.h"

namespace shelfview {

class CAboutDialog : public CDialog {
public:
  CAboutDialog();

protected:
  afx_msg void OnLButtonDblClk(UINT Flags, CPoint Point);
  DECLARE_MESSAGE_MAP()
};

} // namespace shelfview
