// The video window's questions to the application and the renderer, apart
// from its drawing.
#include "tvdeck/view/video_area_wnd.h"

#include "tvdeck/app/rerar_app.h"
#include "tvdeck/view/view_layout.h"

namespace tvdeck {

COLORREF CVideoAreaWnd::currentColour() const {
  CRerarApp &App = theDeck();
  return fillColour(App.m_Settings.PlaybackDeck, App.m_bRecRequested, App.m_bFullScreen, App.m_nDisplayMode,
                    App.GetKeyColor());
}

// In full screen the picture is drawn in the full-screen window.
void CVideoAreaWnd::repaintVideo(HDC Dc) {
  CRerarApp &App = theDeck();
  if (App.m_bFullScreen)
    return;
  if (!App.m_Settings.PlaybackDeck && !App.m_bRecRequested) {
    if (IQvxlTVTuner *Tuner = App.capgraph().tvTuner())
      Tuner->RepaintVideo(GetSafeHwnd(), Dc);
  } else if (IQvxlVideoCapsule *Capsule = App.capgraph().videoCapsule()) {
    Capsule->RepaintVideo(GetSafeHwnd(), Dc);
  }
}

void CVideoAreaWnd::ResizeToVideo() {
  CRerarApp &App = theDeck();
  const bool Small = App.m_bCompact;
  const GuiLayout Layout =
      guiLayout(Small, FilmrollPlace::Hidden, App.m_bCurrentComponent, App.apGetClipWidth(Small), App.apGetClipHeight(Small));
  SetWindowPos(nullptr, 0, 0, Layout.Video.cx, Layout.Video.cy, SWP_NOMOVE | SWP_NOZORDER);
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

} // namespace tvdeck
