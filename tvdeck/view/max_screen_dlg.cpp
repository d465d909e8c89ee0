/*
 * Runs the full-screen picture as a modal dialog with two child windows, one hosting the video and
 * one drawing notices above it. SetRects stores the rectangles and target windows, then
 * OnInitDialog creates the children, covers the desktop, hides the cursor and passes the
 * rectangles to SetDrawArea, which places the video through the tuner or the capsule. Clicks,
 * keys, menu commands and the exit message meet in end(), which returns the video through
 * ExitMaxScreen before closing the dialog. OnDestroy then undoes the cursor and input-method
 * changes.
 */
#include "tvdeck/view/max_screen_dlg.h"

#include "tvdeck/app/rerar_app.h"
#include "tvdeck/view/view_ids.h"

#include <cstdlib>

namespace tvdeck {

namespace {
constexpr UINT DeckTimerMs = 500;
constexpr const char *MaxWindowTitle = "Vidmora LE MAX Window";
} // namespace

BEGIN_MESSAGE_MAP(CMaxBaseWnd, CWnd)
ON_WM_LBUTTONUP()
ON_WM_MBUTTONUP()
ON_WM_RBUTTONUP()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CMaxBaseWnd::ended() {
  // Posted rather than sent, so the click's own handler finishes before the dialog starts to
  // close. Without an owner the click ends nothing.
  if (Owner)
    ::PostMessage(Owner, CMaxScreenDlg::WM_EXIT_MAX_SCREEN, 0, 0);
}

void CMaxBaseWnd::OnLButtonUp(UINT nFlags, CPoint point) {
  ended();
  CWnd::OnLButtonUp(nFlags, point);
}

void CMaxBaseWnd::OnMButtonUp(UINT nFlags, CPoint point) {
  ended();
  CWnd::OnMButtonUp(nFlags, point);
}

void CMaxBaseWnd::OnRButtonUp(UINT nFlags, CPoint point) {
  ended();
  CWnd::OnRButtonUp(nFlags, point);
}

// Reports the background as erased without drawing, so an erase does not wipe the picture; the
// dialog's OnPaint fills the host instead.
BOOL CMaxBaseWnd::OnEraseBkgnd(CDC *) { return TRUE; }

BEGIN_MESSAGE_MAP(CMaxScreenDlg, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SYSKEYUP()
ON_WM_LBUTTONUP()
ON_WM_MBUTTONUP()
ON_WM_RBUTTONUP()
ON_WM_MOUSEWHEEL()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(CMaxScreenDlg::WM_EXIT_MAX_SCREEN, &CMaxScreenDlg::OnExitMessage)
END_MESSAGE_MAP()

CMaxScreenDlg::CMaxScreenDlg(CWnd *Parent, OsdFacts &Facts)
    : CDialog(TemplateId, Parent), Facts(Facts),
      m_wndOsd(Facts, [](unsigned Id) { return theDeck().apLoadText(Id); }, true) {}

CMaxScreenDlg::~CMaxScreenDlg() = default;

RECT CMaxScreenDlg::videoRectOf(const RECT &Source, const RECT &Dest) {
  // The result holds a width and height in right and bottom, not coordinates. A source starting at
  // -32, -18 over a destination of 0, 0, 1920, 1080 gives -32, -18, 1952, 1098.
  const LONG X = Source.left - Dest.left, Y = Source.top - Dest.top;
  return RECT{X, Y, std::abs(X) + (Dest.right - Dest.left), std::abs(Y) + (Dest.bottom - Dest.top)};
}

RECT CMaxScreenDlg::windowedVideoRect(bool Small, int ClipWidth, int ClipHeight) {
  return Small ? RECT{0, 0, 306 + ClipWidth, 224 + ClipHeight} : RECT{0, 0, 612 + ClipWidth, 448 + ClipHeight};
}

UINT CMaxScreenDlg::wheelCommand(bool ChannelChanging, bool PlaybackDeck, bool RecRequested, bool MouseWheel,
                                 short Delta) {
  // Any one of these conditions is enough to leave the channel alone, and 0 tells OnMouseWheel to
  // post nothing.
  if (ChannelChanging || PlaybackDeck || RecRequested || !MouseWheel)
    return 0;
  return Delta > 0 ? ID_CHANNEL_DOWN : ID_CHANNEL_UP;
}

// Only stores the values. OnInitDialog reads the rectangles and ExitMaxScreen the restore window,
// so this has to run before DoModal.
void CMaxScreenDlg::SetRects(HWND RestoreVideo, HWND OwnerView, const RECT &Source, const RECT &Dest) {
  m_hWndRestoreVideo = RestoreVideo;
  m_hWndOwnerView = OwnerView;
  m_rcSource = Source;
  m_rcDest = Dest;
}

// The display, hidden, and the picture host over the client area, which
// SetDrawArea then places. A dialog's children are made when it opens.
bool CMaxScreenDlg::createChildren() {
  makeFont();
  // The dialog is both the parent of the display and the window whose client area its notices are
  // placed in.
  if (!m_wndOsd.CreateOsd(this, this)) {
    theDeck().apTrace("CMaxScreenDlg: no display window (%u)\n", unsigned(GetLastError()));
    return false;
  }
  m_wndOsd.setFont(OsdFont.get());
  m_wndOsd.setMixer(theDeck().capgraph().mixer());
  m_wndOsd.SetWindowText("OSD WINDOW");
  CRect Client;
  GetClientRect(&Client);
  if (!m_wndBase.Create(nullptr, "BASE-WINDOW", WS_CHILD | WS_VISIBLE, Client, this, 0)) {
    theDeck().apTrace("CMaxScreenDlg: no picture host (%u)\n", unsigned(GetLastError()));
    return false;
  }
  // Without this handle the host would swallow clicks on the picture, since ended() posts nothing
  // when it has no owner.
  m_wndBase.setOwner(GetSafeHwnd());
  // Under the display, which shows over the picture.
  ::SetWindowPos(m_wndBase.GetSafeHwnd(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOACTIVATE);
  // The call above also sets position and size to zero, so the host covers nothing until
  // SetDrawArea moves it to the destination.
  return true;
}

BOOL CMaxScreenDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CRerarApp &App = theDeck();
  App.apTrace("CMaxScreenDlg::OnInitDialog()\n");
  if (!createChildren()) {
    // DoModal then returns -1 to the view. This path does not go through end(), as no video has
    // been moved yet.
    EndDialog(-1);
    return FALSE;
  }
  SetWindowText(MaxWindowTitle);
  RECT Desktop{};
  ::GetClientRect(GetDesktopWindow(), &Desktop);
  MoveWindow(&Desktop);
  SetCursorPos((Desktop.left + Desktop.right) / 2, (Desktop.top + Desktop.bottom) / 2);
  // ShowCursor returns the new display count, and the cursor disappears only below zero. From a
  // count of 1 the calls return 0 and -1: the loop body counts the first, the line after it the
  // second, and OnDestroy needs both to restore the count.
  while (ShowCursor(FALSE) >= 0)
    ++CursorHides;
  ++CursorHides;
  App.m_hVideoParent = m_wndBase.GetSafeHwnd();
  SetDrawArea(m_rcSource, m_rcDest);
  Invalidate();
  UpdateWindow();
  if (HIMC Context = ImmGetContext(GetSafeHwnd())) {
    ImmSetOpenStatus(Context, FALSE);
    ImmReleaseContext(GetSafeHwnd(), Context);
  }
  SetFocus();
  // FALSE keeps the focus set just above; TRUE would let the dialog manager move it to the first
  // control.
  return FALSE;
}

void CMaxScreenDlg::SetDrawArea(const RECT &Source, const RECT &Dest) {
  CRerarApp &App = theDeck();
  // With a recording requested on the TV deck and no preview possible meanwhile, the picture stays
  // where it is and the new rectangles are not stored.
  if (!App.m_bCanPreviewWhenRecording && !App.m_Settings.PlaybackDeck && App.m_bRecRequested) {
    m_bPlacing = false;
    return;
  }
  // A nested call stops here, so the rectangles of the outer call stay in force until its video is
  // placed.
  if (m_bPlacing)
    return;
  m_bPlacing = true;
  // Runs before the new rectangles are stored, so the host is first repainted at its previous
  // destination with the notice gone.
  ResetOsd();
  m_rcSource = Source;
  m_rcDest = Dest;
  m_rcVideo = videoRectOf(Source, Dest);
  m_wndBase.MoveWindow(&Dest, TRUE);
  // The host and the stored rectangles are already the new ones here; only the video call, the
  // timer and the display mode message are skipped.
  if (App.apIsTVMode() && !App.m_bCanPreviewWhenRecording && App.m_bRsvStarting) {
    m_bPlacing = false;
    return;
  }
  placeVideo(m_rcVideo, m_wndBase.GetSafeHwnd());
  m_bPlacing = false;
  SetTimer(DeckTimer, DeckTimerMs, nullptr);
  // A display mode that hides live TV is applied again to the new place.
  if (!App.m_Settings.PlaybackDeck && !App.m_bRecRequested && App.m_nDisplayMode != 0 && m_hWndOwnerView)
    ::SendMessage(m_hWndOwnerView, WM_DISPLAY_MODE, 9, App.m_nDisplayMode);
}

void CMaxScreenDlg::ExitMaxScreen() {
  CRerarApp &App = theDeck();
  App.apTrace("CMaxScreenDlg::ExitMaxScreen()\n");
  // Set ahead of the early return below, so the application already names the windowed video
  // window even when the video itself is not moved.
  App.m_hVideoParent = m_hWndRestoreVideo;
  const bool Small = windowedSmall();
  const RECT Windowed = windowedVideoRect(Small, App.apGetClipWidth(Small), App.apGetClipHeight(Small));
  const RECT Rect = App.apGetVideoRect(Windowed, Small);
  if (App.apIsTVMode() && !App.m_bCanPreviewWhenRecording && App.m_bRsvStarting) {
    m_bPlacing = false;
    return;
  }
  placeVideo(Rect, m_hWndRestoreVideo);
}

bool CMaxScreenDlg::windowedSmall() const { return theDeck().m_bCompact; }

// Every way out runs ExitMaxScreen once before the modal run ends.
void CMaxScreenDlg::end() {
  // Several exits can arrive for one run, such as a click followed by a posted exit message. The
  // flag is set before the video is moved, so a second call does nothing even during that step.
  if (m_bEnded)
    return;
  m_bEnded = true;
  ExitMaxScreen();
  EndDialog(0);
}

void CMaxScreenDlg::OnOK() {
  theDeck().apTrace("Enter or Esc Key Down!\n");
  end();
}

void CMaxScreenDlg::OnCancel() {
  theDeck().apTrace("Enter or Esc Key Down!\n");
  end();
}

void CMaxScreenDlg::OnSysKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (nChar == VK_F4) {
    end();
    return;
  }
  CDialog::OnSysKeyUp(nChar, nRepCnt, nFlags);
}

void CMaxScreenDlg::OnLButtonUp(UINT nFlags, CPoint point) {
  // EndDialog only marks the modal loop as finished, so the window still exists for the base class
  // call that follows.
  end();
  CDialog::OnLButtonUp(nFlags, point);
}

void CMaxScreenDlg::OnMButtonUp(UINT nFlags, CPoint point) {
  end();
  CDialog::OnMButtonUp(nFlags, point);
}

void CMaxScreenDlg::OnRButtonUp(UINT nFlags, CPoint point) {
  end();
  CDialog::OnRButtonUp(nFlags, point);
}

LRESULT CMaxScreenDlg::OnExitMessage(WPARAM, LPARAM) {
  end();
  return 0;
}

// The layout commands choose the layout full screen ends into; any menu
// command ends full screen. The view carries the command out as usual.
BOOL CMaxScreenDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  CRerarApp &App = theDeck();
  App.apTrace("CMaxScreenDlg::OnCommand(0x%x)\n", unsigned(wParam));
  const UINT Id = LOWORD(wParam);
  if (Id == ID_LAYOUT_COMPACT)
    App.m_bCompact = true;
  else if (Id == ID_LAYOUT_STANDARD)
    App.m_bCompact = false;
  // The layout flag must be set before end(), because ExitMaxScreen reads it to choose the
  // windowed rectangle. Ids from 0x8000 with a zero high word count as menu commands.
  if (Id == ID_LAYOUT_COMPACT || Id == ID_LAYOUT_STANDARD || (HIWORD(wParam) == 0 && Id >= 0x8000))
    end();
  // The base class turns these two into OnOK and OnCancel, which call end() themselves.
  if (Id == IDOK || Id == IDCANCEL)
    return CDialog::OnCommand(wParam, lParam);
  // Posted, so the view handles the command only after this handler has returned, with the video
  // already sent back.
  if (m_hWndOwnerView && Id >= 0x8000)
    ::PostMessage(m_hWndOwnerView, WM_COMMAND, wParam, lParam);
  return TRUE;
}

BOOL CMaxScreenDlg::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  CRerarApp &App = theDeck();
  bool Changing = false;
  // The mutex is neither waited for nor kept: that it can be opened at all is taken as a channel
  // change in progress.
  if (HANDLE Mutex = OpenMutex(MUTEX_ALL_ACCESS, FALSE, "CAPGRAPH_CHANNEL_CHANGE")) {
    Changing = true;
    CloseHandle(Mutex);
  }
  const UINT Command =
      wheelCommand(Changing, App.m_Settings.PlaybackDeck, App.m_bRecRequested, App.m_Settings.MouseWheel != 0, zDelta);
  // Goes straight to the view and not through OnCommand, which would end full screen for an id
  // this high.
  if (Command && m_hWndOwnerView)
    ::PostMessage(m_hWndOwnerView, WM_COMMAND, Command, 0);
  return CDialog::OnMouseWheel(nFlags, zDelta, pt);
}

void CMaxScreenDlg::OnTimer(UINT_PTR nIDEvent) {
  CDialog::OnTimer(nIDEvent);
  if (nIDEvent == DeckTimer)
    KillTimer(DeckTimer);
}

void CMaxScreenDlg::ShowOsd(int Kind) {
  if (!m_wndOsd.GetSafeHwnd())
    return;
  // PutOsd may show nothing; raising the window afterwards does not make a hidden one visible.
  m_wndOsd.PutOsd(Kind);
  ::SetWindowPos(m_wndOsd.GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CMaxScreenDlg::ShowOsdNoTimer(int Kind) {
  if (!m_wndOsd.GetSafeHwnd())
    return;
  m_wndOsd.PutOsdNoTimer(Kind);
  ::SetWindowPos(m_wndOsd.GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CMaxScreenDlg::ResetOsd() {
  if (m_wndOsd.GetSafeHwnd())
    m_wndOsd.DeleteOSD();
  if (m_wndBase.GetSafeHwnd()) {
    m_wndBase.MoveWindow(&m_rcDest, TRUE);
    m_wndBase.UpdateWindow();
  }
}

void CMaxScreenDlg::OnDestroy() {
  KillTimer(DeckTimer);
  if (HIMC Context = ImmGetContext(GetSafeHwnd())) {
    ImmSetOpenStatus(Context, TRUE);
    ImmReleaseContext(GetSafeHwnd(), Context);
  }
  // Gives back exactly as many ShowCursor calls as OnInitDialog made; zero when opening failed
  // before the cursor was hidden.
  for (; CursorHides > 0; --CursorHides)
    ShowCursor(TRUE);
  if (m_wndOsd.GetSafeHwnd())
    m_wndOsd.DestroyWindow();
  if (m_wndBase.GetSafeHwnd())
    m_wndBase.DestroyWindow();
  CDialog::OnDestroy();
}

void CMaxScreenDlg::placeVideo(const RECT &Video, HWND Window) {
  CRerarApp &App = theDeck();
  // The component takes the handle as 32 bits, which is enough because Windows keeps window
  // handles within that range.
  const DWORD Owner = DWORD(reinterpret_cast<uintptr_t>(GetSafeHwnd()));
  // In TV mode a missing tuner means no call at all; the capsule is not tried in its place.
  if (App.apIsTVMode()) {
    if (IQvxlTVTuner *Tuner = App.capgraph().tvTuner())
      Tuner->SetVideoPosition(Window, Video.left, Video.top, Video.right, Video.bottom, Owner);
  } else if (IQvxlVideoCapsule *Capsule = App.capgraph().videoCapsule()) {
    Capsule->SetVideoPosition(Window, Video.left, Video.top, Video.right, Video.bottom, Owner);
  }
}

void CMaxScreenDlg::repaintVideo(HDC Dc) {
  CRerarApp &App = theDeck();
  if (!App.m_bFullScreen)
    return;
  // Chosen by deck and recording request, unlike placeVideo, which asks apIsTVMode. A requested
  // recording therefore has the capsule repaint the picture.
  if (!App.m_Settings.PlaybackDeck && !App.m_bRecRequested) {
    if (IQvxlTVTuner *Tuner = App.capgraph().tvTuner())
      Tuner->RepaintVideo(m_wndBase.GetSafeHwnd(), Dc);
  } else if (IQvxlVideoCapsule *Capsule = App.capgraph().videoCapsule()) {
    Capsule->RepaintVideo(m_wndBase.GetSafeHwnd(), Dc);
  }
}

COLORREF CMaxScreenDlg::fillColour() const {
  CRerarApp &App = theDeck();
  // Only modes 1 to 3 have a colour of their own here, and only during full screen; mode 0 and
  // others fall back to the key colour.
  if (App.m_bFullScreen && App.m_nDisplayMode >= 1 && App.m_nDisplayMode <= 3)
    return backColor(App.m_nDisplayMode);
  return App.GetKeyColor();
}

COLORREF CMaxScreenDlg::keyColour() const { return theDeck().GetKeyColor(); }

} // namespace tvdeck
