// Full screen from the view: the full-screen key's cycle through the
// patterns the display offers, the pattern commands, and the modal run of
// the full-screen window with the video moved into it and back.
#include "tvdeck/view/child_view.h"

#include "tvdeck/app/rerar_app.h"
#include "tvdeck/view/max_screen_dlg.h"
#include "tvdeck/view/view_ids.h"

namespace tvdeck {

namespace {
constexpr UINT DisplayModeAfterMs = 1000;
} // namespace

// The display's kind 0 offers the normal pattern alone.
bool CChildView::vwPatternOffered(int Pattern) const {
  if (Pattern == MaxPatternNormal)
    return true;
  return theDeck().m_ScreenLayout.Kind() != 0;
}

void CChildView::OnMaxscreenNormal() { vwEnterPattern(MaxPatternNormal); }
void CChildView::OnMaxscreenFull() { vwEnterPattern(MaxPatternFull); }
void CChildView::OnMaxscreenZoom() { vwEnterPattern(MaxPatternZoom); }

void CChildView::vwEnterPattern(int Pattern) {
  if ((MaxScreen && m_nMaxPattern == Pattern) || !vwPatternOffered(Pattern))
    return;
  vwStartMaxScreen(Pattern);
}

// The full-screen key: on from the window, then on through the offered
// patterns, then off.
void CChildView::OnMaxscreen() {
  theDeck().apTrace("★CChildView::OnMaxscreen() MaxPatter = %d\n", m_nMaxCycle);
  if (!MaxScreen) {
    m_nMaxCycle = MaxPatternNormal;
    OnMaxscreenNormal();
    return;
  }
  if (m_nMaxCycle == MaxPatternNormal && vwPatternOffered(MaxPatternFull)) {
    m_nMaxCycle = MaxPatternFull;
    OnMaxscreenFull();
    return;
  }
  if ((m_nMaxCycle == MaxPatternNormal || m_nMaxCycle == MaxPatternFull) && vwPatternOffered(MaxPatternZoom)) {
    m_nMaxCycle = MaxPatternZoom;
    OnMaxscreenZoom();
    return;
  }
  m_nMaxCycle = 0;
  MaxScreen->SendMessage(CMaxScreenDlg::WM_EXIT_MAX_SCREEN, 0, 0);
}

void CChildView::vwStartMaxScreen(int Pattern) {
  CRerarApp &App = theDeck();
  m_nMaxPattern = m_nMaxCycle = Pattern;
  RECT Source{}, Dest{};
  App.m_ScreenLayout.Get(Pattern - MaxPatternNormal, &Source, &Dest);
  App.apTrace("%d, %d, %d, %d\n", int(Source.left), int(Source.top), int(Source.right), int(Source.bottom));
  if (MaxScreen) {
    MaxScreen->SetDrawArea(Source, Dest);
    return;
  }
  CWnd *Frame = GetParent();
  if (Frame)
    ::SetWindowPos(Frame->GetSafeHwnd(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  App.m_bFullScreen = true;
  vwRefreshOsdFacts();
  CMaxScreenDlg Dialog(this, MaxOsdState);
  MaxOsdState = OsdState;
  MaxOsdState.FullScreen = true;
  Dialog.SetRects(Video.GetSafeHwnd(), GetSafeHwnd(), Source, Dest);
  MaxScreen = &Dialog;
  const INT_PTR Ran = Dialog.DoModal();
  App.apTrace("full screen ended (%d, %u)\n", int(Ran), unsigned(Ran < 0 ? GetLastError() : 0));
  MaxScreen = nullptr;
  App.m_bFullScreen = false;
  if (Frame) {
    ::SetWindowPos(Frame->GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Frame->SetFocus();
    Frame->SetForegroundWindow();
  }
  App.m_hVideoParent = Video.GetSafeHwnd();
  m_nMaxCycle = 0;
  // The layout full screen ended into (the exit keys may have changed it).
  ChangeGuiSize(false);
  armTimer(TimerDisplayMode, DisplayModeAfterMs, m_nDisplayModeTimer);
  if (m_bCloseRequested && Frame)
    Frame->PostMessage(WM_CLOSE, 0, 0);
}

void CChildView::vwEndMaxScreen(bool CloseAfter) {
  if (CloseAfter)
    m_bCloseRequested = true;
  if (MaxScreen && MaxScreen->GetSafeHwnd())
    MaxScreen->PostMessage(CMaxScreenDlg::WM_EXIT_MAX_SCREEN, 0, 0);
}

void CChildView::onDisplayModeTimer() {
  killTimer(m_nDisplayModeTimer);
  if (vwIsTVOperable())
    vwSetDisplayMode(theDeck().m_bTuned ? 0 : 3);
}

} // namespace tvdeck
