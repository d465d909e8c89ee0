// The view's own drawing: the background around the video window and the
// channel caption under it. Kept apart from the sources that include the
// media filter headers, whose bitmap types are their own.
#include "tvdeck/view/child_view.h"

#include "platform/mfc/dc.h"

namespace tvdeck {

BEGIN_MESSAGE_MAP(CVideoWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CVideoWnd::OnPaint() {
  CPaintDC Dc(this);
  CRect Client;
  GetClientRect(&Client);
  Dc.FillSolidRect(&Client, Key);
}

BOOL CVideoWnd::OnEraseBkgnd(CDC *) { return TRUE; }

void CChildView::OnPaint() {
  CPaintDC Dc(this);
  CRect Client;
  GetClientRect(&Client);
  Dc.FillSolidRect(&Client, GetSysColor(COLOR_BTNFACE));
  CRect Caption(VideoLeft, VideoTop + VideoHeight + 6, VideoLeft + VideoWidth, VideoTop + VideoHeight + 28);
  Dc.SetBkMode(TRANSPARENT);
  Dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
  const std::string Line = ChannelCaption + (StripTitle.empty() ? "" : "  " + StripTitle);
  Dc.DrawText(Line.c_str(), -1, &Caption, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

} // namespace tvdeck
