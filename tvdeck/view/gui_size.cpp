// The view's layouts: the compact and standard commands, sizing the frame
// and the video window for the layout, placing the video inside the video
// window, and the display modes that hide live TV.
#include "tvdeck/view/child_view.h"

#include "tvdeck/app/rerar_app.h"
#include "tvdeck/view/view_ids.h"
#include "tvdeck/view/view_layout.h"

namespace tvdeck {

namespace {
constexpr UINT FilmRefreshMs = 1000;
} // namespace

GuiLayout CChildView::currentLayout() {
  const CRerarApp &App = theDeck();
  const bool Small = App.m_bCompact;
  return guiLayout(Small, FilmrollPlace::Hidden, App.m_bCurrentComponent, App.apGetClipWidth(Small),
                   App.apGetClipHeight(Small));
}

void CChildView::OnLayoutToggle() {
  CRerarApp &App = theDeck();
  App.m_bCompact = !App.m_bCompact;
  ChangeGuiSize(false);
}

// A layout command outside full screen that asks for the layout already on
// changes nothing; in full screen it is the layout full screen ends into.
void CChildView::OnLayoutStandard() {
  CRerarApp &App = theDeck();
  if (!App.m_bCompact && !App.m_bFullScreen)
    return;
  App.m_bCompact = false;
  ChangeGuiSize(false);
}

void CChildView::OnLayoutCompact() {
  CRerarApp &App = theDeck();
  if (App.m_bCompact && !App.m_bFullScreen)
    return;
  App.m_bCompact = true;
  ChangeGuiSize(false);
}

// Other programs ask for a layout change by message; a burst of them runs
// once.
LRESULT CChildView::OnLayoutMessage(WPARAM wParam, LPARAM) {
  if (!layoutMessageRuns(GetTickCount(), m_dwLastLayoutTick))
    return 0;
  ChangeGuiSize(wParam != 0);
  m_dwLastLayoutTick = GetTickCount();
  return 0;
}

void CChildView::ChangeGuiSize(bool KeepVideo) {
  CRerarApp &App = theDeck();
  const GuiLayout Layout = currentLayout();
  App.apTrace("CChildView::ChangeGuiSize(W = %d, H = %d)\n", int(Layout.Frame.cx), int(Layout.Frame.cy));
  CWnd *Frame = GetParent();
  if (Frame) {
    Frame->SetWindowPos(nullptr, 0, 0, Layout.Frame.cx, Layout.Frame.cy, SWP_NOMOVE | SWP_NOZORDER);
    CRect Outer, Client;
    Frame->GetWindowRect(&Outer);
    Frame->GetClientRect(&Client);
    const SIZE Sized = frameSizeFor(Layout.Frame, SIZE{Outer.Width() - Client.Width(), Outer.Height() - Client.Height()});
    if (Sized.cx != Layout.Frame.cx || Sized.cy != Layout.Frame.cy)
      Frame->SetWindowPos(nullptr, 0, 0, Sized.cx, Sized.cy, SWP_NOMOVE | SWP_NOZORDER);
  }
  Video.ResizeToVideo();
  if (!KeepVideo)
    vwChangeVideoWindowSize();
  Invalidate();
  armTimer(TimerFilmRefresh, FilmRefreshMs, m_nFilmTimer);
  if (vwIsTVOperable())
    vwSetDisplayMode(App.m_bTuned ? 0 : 3);
  CRect View;
  GetClientRect(&View);
  App.apTrace("CChildView::ChangeGuiSize(H = %d)\n", View.Height());
}

// While a recording is being picked up the deck B tape may be the one being
// recorded, which cannot be shown yet.
bool CChildView::vwCanShowVideo() const {
  const CRerarApp &App = theDeck();
  if (!App.m_bSlipArranged && !App.m_bRsvStarting)
    return true;
  return App.m_dwTapeID != App.m_dwRecTapeID;
}

void CChildView::vwChangeVideoWindowSize() {
  CRerarApp &App = theDeck();
  if (m_bVideoSizing || !vwCanShowVideo() || App.m_bFullScreen)
    return;
  m_bVideoSizing = true;
  App.m_hVideoParent = Video.GetSafeHwnd();
  CRect Client;
  Video.GetClientRect(&Client);
  const RECT Rect = App.apGetVideoRect(Client, App.m_bCompact);
  const DWORD Owner = DWORD(reinterpret_cast<uintptr_t>(App.m_hGraphOwner));
  if (App.apIsTVMode()) {
    App.apTrace("vwChangeVideoWindowSize(TV)\n");
    if (IQvxlTVTuner *Tuner = App.capgraph().tvTuner())
      Tuner->SetVideoPosition(App.m_hVideoParent, Rect.left, Rect.top, Rect.right, Rect.bottom, Owner);
  } else {
    App.apTrace("vwChangeVideoWindowSize(CAPSULE)\n");
    if (!(App.m_bSlipArranged && App.m_bRsvStarting))
      if (IQvxlVideoCapsule *Capsule = App.capgraph().videoCapsule())
        Capsule->SetVideoPosition(App.m_hVideoParent, Rect.left, Rect.top, Rect.right, Rect.bottom, Owner);
  }
  m_bVideoSizing = false;
}

// Mode 0 shows live TV; 1 to 3 hide it: the renderer keeps running on a
// rectangle of one pixel and the video window shows the mode's colour.
void CChildView::vwSetDisplayMode(int Mode) {
  CRerarApp &App = theDeck();
  DisplayMode = Mode;
  App.m_nDisplayMode = Mode;
  RECT Rect{1, 1, 2, 2};
  if (Mode == 0) {
    CRect Client;
    Video.GetClientRect(&Client);
    Rect = App.apGetVideoRect(Client, App.m_bCompact);
  }
  if (IQvxlTVTuner *Tuner = App.capgraph().tvTuner())
    Tuner->SetVideoPositionRect(Rect.left, Rect.top, Rect.right - Rect.left, Rect.bottom - Rect.top);
  Video.Invalidate();
  armTimer(TimerFilmRefresh, FilmRefreshMs, m_nFilmTimer);
}

} // namespace tvdeck
