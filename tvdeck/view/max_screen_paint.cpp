// The full-screen window's drawing, apart from the sources that include the
// capture component's header (its bitmap types clash with the drawing
// headers).
#include "tvdeck/view/max_screen_dlg.h"

#include "platform/mfc/dc.h"

namespace tvdeck {

void CMaxScreenDlg::makeFont() {
  auto Font = std::make_shared<CFont>();
  if (Font->CreateFont(-32, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "VL Gothic"))
    OsdFont = Font;
}

// The desktop in the key (or the display mode's colour), the picture host
// in the key, and the renderer's picture over it.
void CMaxScreenDlg::OnPaint() {
  CPaintDC Dc(this);
  CRect Client;
  GetClientRect(&Client);
  Dc.FillSolidRect(&Client, fillColour());
  if (m_wndBase.GetSafeHwnd()) {
    CClientDC Base(&m_wndBase);
    CRect Host;
    m_wndBase.GetClientRect(&Host);
    Base.FillSolidRect(&Host, keyColour());
    repaintVideo(Base.GetSafeHdc());
  }
}

BOOL CMaxScreenDlg::OnEraseBkgnd(CDC *) { return FALSE; }

} // namespace tvdeck
