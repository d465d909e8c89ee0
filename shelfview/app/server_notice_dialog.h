// CServerNoticeDlg: the notice that the entry of a network server was
// refreshed. It names the server and carries a link, drawn blue and
// underlined while the mouse is over it, that opens the address of string
// 1018 with the shell and closes the notice.
#pragma once

#include "shelfview/lib/tape_api.h"

#include "platform/mfc/dc.h"
#include "platform/mfc/gdi_objects.h"
#include "platform/mfc/mfc.h"

namespace shelfview {

class CServerNoticeDlg : public CDialog {
public:
  CServerNoticeDlg(CTapeApi &Api, DWORD ServerNumber, CWnd *Parent = nullptr);

protected:
  BOOL OnInitDialog() override;
  afx_msg HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor);
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
  DECLARE_MESSAGE_MAP()

private:
  bool OverLink(CPoint Point) const;

  CTapeApi &m_api;
  DWORD m_nServer;
  bool m_bHovering = false;
  HCURSOR m_hHand = nullptr;
  CFont m_linkFont;
  HFONT m_hTemplateFont = nullptr;
};

} // namespace shelfview
