// CVideoAreaWnd: the view's child window that shows the picture in the
// windowed viewer. It takes the video size of the current layout, paints
// itself in the colour the renderer draws over (the overlay's colour key),
// or in the display mode's colour while a mode hides live TV, and has the
// renderer repaint the picture into it. In full screen the picture lives in
// the full-screen window: this one only shows the key.
#pragma once

#include "platform/mfc/mfc.h"

namespace tvdeck {

class CVideoAreaWnd : public CWnd {
public:
  // Sized to the current layout's video window (the clipped border
  // included), keeping its place, and repainted at once.
  void ResizeToVideo();

  // The colour the window shows: the display mode's colour while modes 1
  // to 3 hide live TV on deck A outside full screen, else the colour key.
  static COLORREF fillColour(bool PlaybackDeck, bool RecRequested, bool FullScreen, int DisplayMode,
                             COLORREF Key);

protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *pDC);
  DECLARE_MESSAGE_MAP()

private:
  // The application's side (video_area_calls.cpp: the component's header
  // brings bitmap types of its own).
  COLORREF currentColour() const;
  void repaintVideo(HDC Dc);
};

} // namespace tvdeck
