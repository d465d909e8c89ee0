/*
 * Paints the video window in a fixed order, the solid colour first and the renderer's picture
 * after it, since the fill would otherwise cover the picture.
 */
#include "tvdeck/view/video_area_wnd.h"

#include "tvdeck/layout/screen_layout.h"

#include "platform/mfc/dc.h"

namespace tvdeck {

BEGIN_MESSAGE_MAP(CVideoAreaWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

COLORREF CVideoAreaWnd::fillColour(bool PlaybackDeck, bool RecRequested, bool FullScreen, int DisplayMode,
                                   COLORREF Key) {
  const bool ModeHidesTV = DisplayMode >= 1 && DisplayMode <= 3;
  if (!PlaybackDeck && !RecRequested && !FullScreen && ModeHidesTV)
    return backColor(DisplayMode);
  return Key;
}

void CVideoAreaWnd::OnPaint() {
  CPaintDC Dc(this);
  CRect Client;
  GetClientRect(&Client);
  Dc.FillSolidRect(&Client, currentColour());
  repaintVideo(Dc.GetSafeHdc());
}

// OnPaint fills the whole client area, so the default erase is skipped to avoid a flash of the
// background brush.
BOOL CVideoAreaWnd::OnEraseBkgnd(CDC *) { return FALSE; }

} // namespace tvdeck
