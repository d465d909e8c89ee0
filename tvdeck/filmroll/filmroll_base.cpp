/*
 * Runs the tool window that carries the floating film-roll panel: caption gestures, the close
 * button and the caption menu become commands sent to Notify, while wheel turns become roll
 * messages sent to the panel. The docking state is only read here, never changed. Because send
 * waits for the receiver, windows may be moved and re-parented before it returns, so the gesture
 * handlers settle their flags first. SetPanelRect merely stores a rectangle, which OnPaint applies
 * later. OnCreate builds the panel, so the panel calls test its handle and do nothing before that.
 */
#include "tvdeck/filmroll/filmroll_base.h"

#include "tvdeck/res/resource_ids.h"

#include "platform/mfc/dc.h"

#include <cstdlib>

namespace tvdeck::filmroll {

// OnCreate, OnDestroy, OnTimer and OnClose need no entry here because they are virtual overrides.
BEGIN_MESSAGE_MAP(CFilmrollBaseWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCHITTEST()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

CFilmrollBaseWnd::CFilmrollBaseWnd(FilmrollViewer &Viewer, std::shared_ptr<IIndexStore> Store, PanelServices Services,
                                   HWND Notify, HWND DockTarget)
    : Viewer(Viewer), Services(Services), Panel(Viewer, std::move(Store), std::move(Services)), Notify(Notify),
      DockTarget(DockTarget) {
  HINSTANCE Resources = AfxGetResourceHandle();
  Icon = ::LoadIcon(Resources, MAKEINTRESOURCE(res::MainFrame));
  Accelerators = ::LoadAccelerators(Resources, MAKEINTRESOURCE(res::MainFrame));
}

// The window has to go while this object is still complete: once the base destructor runs, virtual
// calls no longer reach this class's OnDestroy, and Panel is gone.
CFilmrollBaseWnd::~CFilmrollBaseWnd() {
  if (GetSafeHwnd())
    DestroyWindow();
}

// The style lacks WS_VISIBLE, so the caller has to show the window. A -1 from OnCreate makes
// CreateEx fail and so also ends in FALSE.
BOOL CFilmrollBaseWnd::CreateFloatingWindow(const RECT &Rect, CWnd *Parent) {
  const DWORD Style = WS_CLIPSIBLINGS | WS_BORDER | WS_DLGFRAME | WS_SYSMENU | WS_MINIMIZEBOX;
  if (CreateEx(WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE, nullptr, "FILM-ROLL BASE WINDOW", Style, Rect.left, Rect.top,
               Rect.right - Rect.left, Rect.bottom - Rect.top, Parent ? Parent->GetSafeHwnd() : nullptr, nullptr))
    return TRUE;
  if (Services.Strip.Trace)
    Services.Strip.Trace("CFilmrollBaseWnd::CreateFloatingWindow: CreateEx() Failed!");
  return FALSE;
}

int CFilmrollBaseWnd::OnCreate(LPCREATESTRUCT Create) {
  if (CWnd::OnCreate(Create) == -1)
    return -1;
  char Title[128] = "";
  ::LoadString(AfxGetResourceHandle(), res::MainFrame, Title, sizeof Title);
  SetWindowText(Title);
  if (Icon)
    ::SendMessage(GetSafeHwnd(), WM_SETICON, ICON_BIG, LPARAM(Icon));
  const int E = Viewer.m_nClipWidth, F = Viewer.filmrollExtra(), G = Viewer.m_nClipHeight;
  const RECT Area = {0, 0, E + 639, F + G + 99};
  if (!Panel.CreatePanel(this, Area, 1))
    return -1;
  Panel.SetOwnerWindow(GetSafeHwnd());
  Panel.SetViewWindow(Notify);
  Panel.SetDockTargetWindow(DockTarget);
  RECT Client{};
  Panel.GetClientRect(&Client);
  SetWindowPos(nullptr, 0, 0, Client.right + 8, F + 108, SWP_NOZORDER | SWP_NOACTIVATE);
  // The large film roll's panel is taller than that: the window grows so
  // that its scroll bar is not cut off.
  RECT Outer{}, Inner{}, Placed{};
  GetWindowRect(&Outer);
  GetClientRect(&Inner);
  Panel.GetWindowRect(&Placed);
  // The frame's thickness stays the same, so adding the shortfall to the outer height adds it to
  // the client area. A panel 190 high in a client area of 160 makes the window 30 taller.
  const LONG Missing = (Placed.bottom - Placed.top) - Inner.bottom;
  if (Missing > 0)
    SetWindowPos(nullptr, 0, 0, Outer.right - Outer.left, Outer.bottom - Outer.top + Missing,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

void CFilmrollBaseWnd::OnDestroy() {
  // SetPanelParent may have put the panel under another window, in which case it would not be
  // destroyed together with this one.
  if (Panel.GetSafeHwnd())
    Panel.DestroyWindow();
  CWnd::OnDestroy();
}

// ---- The panel -----------------------------------------------------------------------

void CFilmrollBaseWnd::SetPanelParent(CWnd *Window) {
  if (Panel.GetSafeHwnd())
    ::SetParent(Panel.GetSafeHwnd(), Window ? Window->GetSafeHwnd() : nullptr);
}

// X and Y are relative to the client area of the panel's current parent, which means screen
// coordinates while the desktop is the parent.
void CFilmrollBaseWnd::MovePanel(int X, int Y) {
  if (Panel.GetSafeHwnd())
    ::SetWindowPos(Panel.GetSafeHwnd(), HWND_TOPMOST, X, Y, 0, 0, SWP_NOSIZE);
}

void CFilmrollBaseWnd::SetPanelRect(int A, int B, int Width, int Height) {
  PanelRect.A = A;
  PanelRect.B = B;
  PanelRect.Width = Width;
  PanelRect.Height = Height;
  Invalidate(FALSE);
}

void CFilmrollBaseWnd::RepaintAll() {
  Invalidate(FALSE);
  InvalidatePanel();
}

void CFilmrollBaseWnd::InvalidatePanel() {
  if (Panel.GetSafeHwnd())
    Panel.Invalidate(FALSE);
}

void CFilmrollBaseWnd::BringPanelToTop() {
  if (!Panel.GetSafeHwnd())
    return;
  ::SetWindowPos(Panel.GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  Panel.Invalidate(FALSE);
}

void CFilmrollBaseWnd::ShowPanel(int Show) {
  if (Panel.GetSafeHwnd())
    Panel.ShowWindow(Show);
}

// Calls must come in pairs. Drawing is suppressed between them, so unlocking invalidates the panel
// to show what changed meanwhile.
void CFilmrollBaseWnd::LockPanelUpdate(BOOL Lock) {
  if (!Panel.GetSafeHwnd())
    return;
  Panel.SendMessage(WM_SETREDRAW, Lock ? FALSE : TRUE, 0);
  if (!Lock)
    Panel.Invalidate(FALSE);
}

// ---- Commands to the view -----------------------------------------------------------

void CFilmrollBaseWnd::send(UINT Command) {
  // SendMessage returns only after the view has handled the command. Without a Notify window the
  // command is dropped.
  if (Notify)
    ::SendMessage(Notify, WM_COMMAND, Command, 0);
}

// The base handler is not called, since it would destroy the window; the panel and its state
// survive hiding.
void CFilmrollBaseWnd::OnClose() { send(CommandHideFilmroll); }

// Enter, Escape and Alt+F4 are swallowed before the accelerator table sees them. Other keys that
// match the table become commands for Notify, not for this window.
BOOL CFilmrollBaseWnd::PreTranslateMessage(MSG *Msg) {
  if (Msg->message == WM_KEYDOWN && (Msg->wParam == VK_RETURN || Msg->wParam == VK_ESCAPE))
    return TRUE;
  if (Msg->message == WM_SYSKEYDOWN && Msg->wParam == VK_F4)
    return TRUE;
  if (Accelerators && Notify && ::TranslateAccelerator(Notify, Accelerators, Msg))
    return TRUE;
  return CWnd::PreTranslateMessage(Msg);
}

// ---- The caption ----------------------------------------------------------------------

bool CFilmrollBaseWnd::inDockTarget(CPoint Screen, bool EdgesCount) const {
  RECT Target{};
  if (!DockTarget || !::GetWindowRect(DockTarget, &Target))
    return false;
  // With a target from top 100 to bottom 700 the lower third starts at 700 - 600 / 3 = 500.
  const LONG LowerThird = Target.bottom - (Target.bottom - Target.top) / 3;
  if (EdgesCount)
    return Screen.x >= Target.left && Screen.x <= Target.right && Screen.y >= LowerThird && Screen.y <= Target.bottom;
  return Screen.x > Target.left && Screen.x < Target.right && Screen.y > LowerThird && Screen.y < Target.bottom;
}

void CFilmrollBaseWnd::OnNcLButtonDown(UINT HitTest, CPoint Point) {
  if (!Viewer.m_bFilmrollDocked) {
    // Set before the base call, because the default handling of a caption press runs the system's
    // move loop and returns only when that ends.
    CaptionPress = true;
    ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(res::FilmrollCursorHeld)));
  }
  CWnd::OnNcLButtonDown(HitTest, Point);
}

LRESULT CFilmrollBaseWnd::OnNcHitTest(CPoint Point) {
  if (!CaptionPress)
    return CWnd::OnNcHitTest(Point);
  // Docking re-parents the panel and moves windows, which asks for hit
  // tests again: those answer "nowhere".
  if (HitTestGuard)
    return HTNOWHERE;
  HitTestGuard = true;
  // Cleared before the command goes out, so a successful drop leaves no press behind; the else
  // branch sets it again when the cursor is outside the target.
  CaptionPress = false;
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  const bool Docked = Viewer.m_bFilmrollDocked;
  // While floating, the cursor must be strictly inside the target, and full-screen mode rules
  // docking out.
  if (inDockTarget(Point, Docked) && (Docked || !Viewer.m_bFullScreen))
    send(CommandToggleDocking);
  else
    CaptionPress = true;
  HitTestGuard = false;
  return CWnd::OnNcHitTest(Point);
}

void CFilmrollBaseWnd::OnNcLButtonDblClk(UINT HitTest, CPoint Point) {
  if (HitTest != HTCAPTION) {
    CWnd::OnNcLButtonDblClk(HitTest, Point);
    return;
  }
  // Ignores further caption double-clicks for five seconds after one toggled the docking, so a
  // burst of clicks does not flip it back and forth. Full-screen mode bypasses the guard.
  if (DoubleClickGuard && !Viewer.m_bFullScreen)
    return;
  DoubleClickGuard = true;
  CaptionPress = false;
  send(CommandToggleDocking);
  SetTimer(TimerCaptionGuard, 5000);
}

void CFilmrollBaseWnd::OnTimer(UINT_PTR Id) {
  if (Id != TimerCaptionGuard) {
    CWnd::OnTimer(Id);
    return;
  }
  // Windows timers repeat, so this one is stopped at its first tick.
  KillTimer(TimerCaptionGuard);
  DoubleClickGuard = false;
}

LRESULT CFilmrollBaseWnd::WindowProc(UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_NCRBUTTONDOWN) {
    // The message carries screen coordinates, which are negative on a monitor left of or above the
    // primary one. The cast to short keeps the sign: 0xFFF6 becomes -10, not 65526.
    captionMenu(CPoint(short(LOWORD(LParam)), short(HIWORD(LParam))));
    return 0;
  }
  return CWnd::WindowProc(Message, WParam, LParam);
}

void CFilmrollBaseWnd::captionMenu(CPoint Screen) {
  HMENU Menu = ::CreatePopupMenu();
  ::AppendMenu(Menu, MF_STRING, MenuDocking, Viewer.m_bFilmrollDocked ? "フローティング" : "ドッキング");
  ::AppendMenu(Menu, MF_STRING, MenuHide, "非表示");
  const UINT Choice = UINT(::TrackPopupMenu(Menu, TPM_LEFTALIGN | TPM_RETURNCMD, Screen.x, Screen.y, 0,
                                            GetSafeHwnd(), nullptr));
  ::DestroyMenu(Menu);
  // TPM_RETURNCMD yields the chosen id, or 0 when the menu is dismissed, which matches neither
  // branch. Hiding remains possible in full-screen mode.
  if (Choice == MenuDocking && !Viewer.m_bFullScreen) {
    CaptionPress = false;
    send(CommandToggleDocking);
  } else if (Choice == MenuHide) {
    send(CommandHideFilmroll);
  }
}

// ---- The wheel --------------------------------------------------------------------------

BOOL CFilmrollBaseWnd::OnMouseWheel(UINT, short Delta, CPoint) {
  // A wheel turn counts as user activity even when the checks below ignore it.
  Viewer.m_nIdleTicks = 0;
  if (!Viewer.m_bDeckReady || !Viewer.m_bPlaybackDeck || Viewer.m_dwLastTapeID == 0)
    return TRUE;
  Panel.strip().clearScrollDrag();
  // One notch (120) rolls ten seconds; toward the user rolls forward.
  const LPARAM Step = LPARAM(std::abs(int(Delta)) / WHEEL_DELTA) * 10000;
  // A Delta of -240 sends direction 1 with a step of 20000 ms.
  if (Panel.GetSafeHwnd())
    Panel.SendMessage(filmrollRollMessage(), Delta < 0 ? 1 : 0, Step);
  return TRUE;
}

// ---- Painting -----------------------------------------------------------------------------

BOOL CFilmrollBaseWnd::OnEraseBkgnd(CDC *) { return TRUE; }

void CFilmrollBaseWnd::OnPaint() {
  CPaintDC Dc(this);
  RECT Client{};
  GetClientRect(&Client);
  // CPaintDC has already validated the window, so returning early does not cause another paint
  // request.
  if (IsIconic()) {
    if (Icon)
      ::DrawIcon(Dc, (Client.right - 32) / 2, (Client.bottom - 32) / 2, Icon);
    return;
  }
  const std::optional<COLORREF> Background = Services.Strip.Colour ? Services.Strip.Colour(15) : std::nullopt;
  Dc.FillSolidRect(&Client, Background.value_or(RGB(255, 0, 0)));
  if (Viewer.m_bFilmrollDocked || !Panel.GetSafeHwnd() || PanelRect.Width <= 0)
    return;
  // The stored rectangle takes effect here, which is why SetPanelRect invalidates the window. A
  // width of 0, the initial value, leaves the panel where it is.
  Panel.MoveWindow(PanelRect.B, PanelRect.A, PanelRect.Width, PanelRect.Height);
  Panel.Invalidate(FALSE);
}

} // namespace tvdeck::filmroll
