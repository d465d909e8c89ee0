// The player panels' tool tips: the platform's tip control, always shown
// and without prefix processing, with tools for rectangles of a window.
#pragma once

#include "platform/mfc/mfc.h"

namespace roamview::panel {

class CPanelToolTip : public CToolTipCtrl {
public:
  BOOL Create(CWnd *pParentWnd);
  // A tool over Rect of Wnd's client area; the control keeps a copy of
  // the text.
  BOOL AddRectTool(CWnd *Wnd, LPCSTR Text, LPCRECT Rect, UINT_PTR Id);
  void DeleteRectTool(CWnd *Wnd, UINT_PTR Id);
};

} // namespace roamview::panel
