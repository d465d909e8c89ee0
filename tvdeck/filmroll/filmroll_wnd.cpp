/*
 * Turns mouse, scroll and timer events on the film strip into changes of one shared Model, paints
 * from it and posts the results to Notify. A place on the tape exists twice, as a time in ms and
 * as a scroll value up to ScrollRange, so code that changes one recomputes the other, and
 * moveControl copies the scroll value to the slider or scroll bar. Dragging and following do not
 * repaint directly but start short one-shot timers that do. Scrolling by the user ends following,
 * while a held mouse button merely suspends it.
 */
#include "tvdeck/filmroll/filmroll_wnd.h"

#include "platform/mfc/dc.h"

#include "tvdeck/res/resource_ids.h"

#include <algorithm>

namespace tvdeck::filmroll {

// Registered once, at the first call. Windows returns the same number for the same string, so
// sender and receiver agree through these texts. The list fills the struct by position and must
// keep the order of its fields.
const FilmrollMessages &filmrollMessages() {
  static const FilmrollMessages Messages = {
      RegisterWindowMessage("single click@filmroll"), RegisterWindowMessage("drag@filmroll"),
      RegisterWindowMessage("double click@filmroll"), RegisterWindowMessage("sb track@filmroll"),
      RegisterWindowMessage("sb end@filmroll"),
  };
  return Messages;
}

BEGIN_MESSAGE_MAP(CFilmrollWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONUP()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CFilmrollWnd::CFilmrollWnd(FilmrollViewer &Viewer, std::shared_ptr<IIndexStore> Store, FilmrollServices Services)
    : Viewer(Viewer), Services(std::move(Services)), Model(*Store, *this), Loader(Store, Viewer.m_bRecLock) {
  // The callback captures this, so the loader must not outlive the strip; the destructor calls
  // DeleteThread before the members go.
  Loader.setTrace([this](const std::string &Line) { trace(Line); });
}

// DestroyWindow comes first because OnDestroy still uses the model and the loader. The second
// DeleteThread covers a strip whose window was never created.
CFilmrollWnd::~CFilmrollWnd() {
  if (GetSafeHwnd())
    DestroyWindow();
  Loader.DeleteThread();
  releaseBitmaps();
}

BOOL CFilmrollWnd::CreateStrip(CWnd *Parent, const RECT &Rect) {
  return CreateEx(0, nullptr, "filmroll", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, Rect, Parent, FilmrollStripId);
}

// ---- The model's host ---------------------------------------------------------------

DWORD CFilmrollWnd::byte2Time(DWORD TapeID, uint64_t Bytes) {
  return Services.Byte2Time ? Services.Byte2Time(TapeID, Bytes) : 0;
}

void CFilmrollWnd::sendLength(DWORD Ms) {
  if (Viewer.m_hViewWnd)
    ::SendMessage(Viewer.m_hViewWnd, WM_FILMROLL_LENGTH, 0, LPARAM(Ms));
}

void CFilmrollWnd::trace(const std::string &Message) {
  if (Services.Trace)
    Services.Trace(Message);
}

// Timers records an id only once Windows has accepted it. Setting a running timer again restarts
// its period, so callers that want a steady tick check timerRunning first.
void CFilmrollWnd::setTimer(UINT Id, UINT Ms) {
  if (GetSafeHwnd() && CWnd::SetTimer(Id, Ms))
    Timers.insert(Id);
}

void CFilmrollWnd::killTimer(UINT Id) {
  if (GetSafeHwnd())
    CWnd::KillTimer(Id);
  Timers.erase(Id);
}

void CFilmrollWnd::startThumbnails() { Loader.PrepareBitmap(Model.tapeID(), uint32_t(Model.recordCount())); }

// ---- Creation and destruction -------------------------------------------------------

int CFilmrollWnd::OnCreate(LPCREATESTRUCT Create) {
  if (CWnd::OnCreate(Create) == -1)
    return -1;
  GetClientRect(&Client);
  // The canvas is only StripLimit wide plus its margin, so the strip is never treated as wider.
  Client.right = std::min<LONG>(Client.right, StripLimit);
  UsesScrollBar = Viewer.useLargeFilmroll();
  // A placeholder; OnSize gives the control its real place.
  const RECT Nowhere = {0, 0, 10, 10};
  if (UsesScrollBar) {
    ScrollBar.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ | SBS_TOPALIGN, Nowhere, this, FilmrollScrollId);
    ScrollBar.SetScrollRange(0, int(ScrollRange), FALSE);
  } else {
    Slider.Create(WS_CHILD | WS_VISIBLE | TBS_HORZ | TBS_NOTICKS, Nowhere, this, FilmrollScrollId);
    Slider.SetRange(0, int(ScrollRange));
  }
  ::GetClientRect(::GetDesktopWindow(), &Desktop);
  loadBitmaps();
  setTimer(TimerRecordingRepaint, 1000);
  return 0;
}

void CFilmrollWnd::OnDestroy() {
  for (UINT Id : {UINT(TimerFollow), UINT(TimerFreeze), UINT(TimerScrollRepaint), TimerGrowingIndex,
                  TimerCompleteIndex, UINT(TimerRecordingRepaint)})
    killTimer(Id);
  Model.ReleaseFilmroll();
  Loader.DeleteThread();
  CWnd::OnDestroy();
}

void CFilmrollWnd::loadBitmaps() {
  // Frees any earlier set first, so loading again does not leak bitmaps.
  releaseBitmaps();
  HINSTANCE Resources = AfxGetResourceHandle();
  const auto load = [&](unsigned Id) { return ::LoadBitmap(Resources, MAKEINTRESOURCE(Id)); };
  if (fullSize()) {
    FrameHighlight = load(res::FilmrollFrameHighlight);
    Frame = load(res::FilmrollFrame);
    DisabledTile = load(res::FilmrollDisabledTile);
    StripTile = load(res::FilmrollTile);
    // Wide enough for the widest strip and its margin; one film high.
    HDC Screen = ::GetDC(nullptr);
    // Made from the screen's device context, because a fresh memory context would yield a
    // monochrome bitmap. If creation fails, the canvas from the resources takes its place.
    Canvas = ::CreateCompatibleBitmap(Screen, CanvasMargin + StripLimit, 74);
    ::ReleaseDC(nullptr, Screen);
    CanvasOwned = Canvas != nullptr;
    if (!Canvas)
      Canvas = load(res::FilmrollCanvas);
    return;
  }
  FrameHighlight = load(res::FilmrollHalfFrameHighlight);
  Frame = load(res::FilmrollHalfFrame);
  DisabledTile = load(res::FilmrollHalfDisabledTile);
  StripTile = load(res::FilmrollHalfTile);
  Canvas = load(res::FilmrollHalfCanvas);
}

// The handles are cleared, so a second call does nothing. No bitmap may still be selected into a
// device context, since DeleteObject would fail on it.
void CFilmrollWnd::releaseBitmaps() {
  for (HBITMAP *Bitmap : {&FrameHighlight, &Frame, &DisabledTile, &StripTile, &Canvas}) {
    if (*Bitmap)
      ::DeleteObject(*Bitmap);
    *Bitmap = nullptr;
  }
}

// ---- Tape -----------------------------------------------------------------------------

BOOL CFilmrollWnd::SetTape(DWORD TapeID) { return Model.SetTape(TapeID); }

// Drops the tape but keeps the window, its control and the bitmaps. Notify is cleared as well, so
// post stays silent until it is set again. Highlight gets a value that no record index reaches.
void CFilmrollWnd::ReleaseFilmroll() {
  for (UINT Id : {UINT(TimerFreeze), UINT(TimerScrollRepaint), UINT(TimerDragScroll), UINT(TimerFollowScroll)})
    killTimer(Id);
  Model.ReleaseFilmroll();
  CenterLine = false;
  Freeze = false;
  Enabled = false;
  MouseState = 0;
  ScrollTracking = false;
  Notify = nullptr;
  Highlight = 0xFFFFFFFF;
  Loader.DeleteThread();
}

BOOL CFilmrollWnd::SetPositionAndScroll(DWORD Ms) {
  if (!Model.SetPositionAndScroll(Ms))
    return FALSE;
  moveControl();
  return TRUE;
}

// ---- The strip's state --------------------------------------------------------------

void CFilmrollWnd::StartFollow() {
  setTimer(TimerFollow, 100);
  Following = true;
  Model.setScrollDragging(false);
}

// Position 30000 in a length of 60000 gives 0.5 * 32767, cut to 16383. A length of 0 gives 0, and
// a position past the end is held at ScrollRange.
void CFilmrollWnd::Stop() {
  // On the scale of the length the panel uses, which a list's may differ from.
  const DWORD Length = Viewer.lengthInUse();
  const double Scroll = Length ? Model.GetPosition() / double(Length) * double(ScrollRange) : 0.0;
  Model.setScrollPos(DWORD(std::min(Scroll, double(ScrollRange))));
  stopFollowing();
}

// Unlike Stop, this leaves the scroll value alone, which OnHScroll relies on because it has just
// set it.
void CFilmrollWnd::stopFollowing() {
  killTimer(TimerFollow);
  Following = false;
}

// Enabled also decides whether double-clicks are accepted, so it is set even when the control does
// not exist yet.
void CFilmrollWnd::EnableStrip(BOOL Enable) {
  Enabled = Enable != FALSE;
  if (UsesScrollBar && ScrollBar.GetSafeHwnd()) {
    ScrollBar.EnableWindow(Enabled);
    ScrollBar.ShowWindow(Enabled ? SW_SHOW : SW_HIDE);
    return;
  }
  if (!Slider.GetSafeHwnd())
    return;
  Slider.EnableWindow(Enabled);
  Slider.ShowWindow(Enabled ? SW_SHOW : SW_HIDE);
  if (!Enabled)
    Invalidate(FALSE);
}

// While frozen, OnPaint leaves the window's old picture standing. Another call restarts the
// period.
void CFilmrollWnd::FreezePaint(UINT Ms) {
  Freeze = true;
  setTimer(TimerFreeze, Ms);
}

void CFilmrollWnd::ShowCursorLine(BOOL Show) {
  CenterLine = Show != FALSE;
  if (!GetSafeHwnd())
    return;
  const int Middle = stripWidth() / 2;
  // DrawFilmroll paints the line over columns Middle - 1 to Middle + 1; a RECT excludes its right
  // edge, so this band covers the line and one spare column.
  const RECT Band = {Middle - 1, 0, Middle + 3, 74};
  InvalidateRect(&Band, FALSE);
}

void CFilmrollWnd::SetScrollPos(int Value) {
  trace("CFilmrollWnd::SetScrollPos(" + std::to_string(Value) + ")");
  moveControl();
}

int CFilmrollWnd::controlPos() const {
  if (UsesScrollBar)
    return ScrollBar.GetSafeHwnd() ? ScrollBar.GetScrollPos() : 0;
  return Slider.GetSafeHwnd() ? Slider.GetPos() : 0;
}

// Setting the position from code sends no WM_HSCROLL, so this does not run OnHScroll again.
void CFilmrollWnd::moveControl() {
  if (UsesScrollBar && ScrollBar.GetSafeHwnd())
    ScrollBar.SetScrollPos(int(Model.scrollPos()));
  else if (Slider.GetSafeHwnd())
    Slider.SetPos(int(Model.scrollPos()));
}

// Can be 0 before the strip has a size, so callers that divide by it check first.
int CFilmrollWnd::stripWidth() const {
  if (Viewer.m_bFullScreen)
    return int(Desktop.right - Desktop.left);
  return int(Client.right - Client.left);
}

// Posted, not sent: the receiver runs after the current handler has finished, and the value
// travels in lParam.
void CFilmrollWnd::post(UINT Message, LPARAM Value) {
  if (Notify)
    ::PostMessage(Notify, Message, 0, Value);
}

// Takes a signed 64-bit value because a drag can ask for a time before the start: -500 becomes 0.
DWORD CFilmrollWnd::clampToLength(int64_t Ms) const {
  return DWORD(std::clamp<int64_t>(Ms, 0, Viewer.lengthInUse()));
}

// ---- Layout -----------------------------------------------------------------------------

void CFilmrollWnd::OnSize(UINT Type, int Cx, int Cy) {
  CWnd::OnSize(Type, Cx, Cy);
  const int F = Viewer.filmrollExtra(), E = Viewer.m_nClipWidth;
  Client.left = Client.top = 0;
  Client.right = std::min(Cx, StripLimit);
  Client.bottom = F + Cy;
  if (UsesScrollBar) {
    if (ScrollBar.GetSafeHwnd())
      ScrollBar.MoveWindow(0, 74, std::min(Cx, StripLimit), 15);
    return;
  }
  if (!Slider.GetSafeHwnd())
    return;
  // Never taller than the strip leaves room for: a cut slider cannot be used.
  const int Room = std::max(Cy - (F + 44), 0);
  // With F = 10 and Cy = 70, Room is 16, so the slider gets 16 pixels of height instead of 18 or
  // 20.
  if (Viewer.m_bSmallLayout)
    Slider.MoveWindow(0, F + 44, E + 322, std::min(20, Room));
  else
    Slider.MoveWindow(0, F + 44, E + 539, std::min(18, Room));
}

// ---- Scrolling -------------------------------------------------------------------------

void CFilmrollWnd::OnHScroll(UINT Code, UINT Pos, CScrollBar *) {
  if (!timerRunning(TimerScrollRepaint)) {
    RepaintCountdown = 10;
    setTimer(TimerScrollRepaint, 500);
  }
  DWORD Scroll = Model.scrollPos();
  switch (Code) {
  case SB_THUMBTRACK:
  case SB_THUMBPOSITION:
    Model.setScrollPos(Pos);
    // A scroll bar springs back to its old place after a drag unless the program sets the new
    // position itself.
    moveControl();
    stopFollowing();
    // ScrollTracking is still false at the first event of a drag, so the centre line is switched
    // off once and not at each step.
    if (!ScrollTracking)
      ShowCursorLine(FALSE);
    ScrollTracking = true;
    Model.setScrollDragging(true);
    break;
  case SB_PAGERIGHT:
  case SB_PAGELEFT:
  case SB_LINERIGHT:
  case SB_LINELEFT: {
    const DWORD Before = Scroll;
    // A page is about 1% of the range and a line about 0.1%. The limits keep the unsigned value
    // from wrapping or passing the end: 32439 + 327 = 32766 and 328 - 327 = 1. Nearer the ends the
    // step is ignored.
    if (Code == SB_PAGERIGHT && Scroll < 32440)
      Scroll += 327;
    else if (Code == SB_PAGELEFT && Scroll >= 328)
      Scroll -= 327;
    else if (Code == SB_LINERIGHT && Scroll < 32735)
      Scroll += 32;
    else if (Code == SB_LINELEFT && Scroll >= 33)
      Scroll -= 32;
    if (Scroll != Before) {
      Model.setScrollPos(Scroll);
      moveControl();
      stopFollowing();
    }
    break;
  }
  case SB_ENDSCROLL:
    stopFollowing();
    ScrollTracking = false;
    Invalidate(FALSE);
    break;
  default:
    break;
  }
  // The position follows the scroll box, held between the marks.
  DWORD Position = Model.timeOfScroll(Model.scrollPos());
  // When a mark stops the position, the scroll value is recomputed from it, so moveControl below
  // puts the box back at the mark.
  if (Position > Model.outTime()) {
    Position = Model.outTime();
    Model.setScrollPos(Model.scrollOfTime(Position));
  } else if (Position < Model.inTime()) {
    Position = Model.inTime();
    Model.setScrollPos(Model.scrollOfTime(Position));
  }
  Model.forcePosition(Position);
  moveControl();
  // Page and line steps post nothing themselves; the end-of-scroll code that Windows sends after
  // them reports the position.
  if (Code == SB_THUMBTRACK)
    post(filmrollMessages().ScrollTrack, LPARAM(Position));
  else if (Code == SB_ENDSCROLL)
    post(filmrollMessages().ScrollEnd, LPARAM(Position));
}

// ---- Timers ----------------------------------------------------------------------------

void CFilmrollWnd::OnTimer(UINT_PTR Id) {
  // Runs at every tick, whichever timer fired, so the cases below work on the refreshed model.
  Model.RefreshTapeTotals();
  switch (Id) {
  case TimerFollow: {
    // The timer keeps running while a button is held, so following resumes by itself after the
    // release.
    if (MouseState != 0)
      return;
    const double Ms = Viewer.m_dPlaySeconds * 1000.0;
    // The limits are applied before the cast because converting an out-of-range double to DWORD is
    // undefined. 12.5 seconds become 12500.
    DWORD Position = Ms > 0 ? (Ms >= 4294967295.0 ? 0xFFFFFFFF : DWORD(Ms)) : 0;
    // std::clamp needs an upper bound not below the lower one; the max provides that even if the
    // out mark lies before the in mark.
    Position = std::clamp(Position, Model.inTime(), std::max(Model.inTime(), Model.outTime()));
    Model.forcePosition(Position);
    Model.setScrollPos(Model.scrollOfTime(Position));
    // An unchanged position, as in paused playback, starts no repaint.
    if (Position != LastFollowed && !timerRunning(TimerFollowScroll))
      setTimer(TimerFollowScroll, 100);
    LastFollowed = Position;
    return;
  }
  case TimerFreeze:
    Freeze = false;
    killTimer(TimerFreeze);
    return;
  case TimerScrollRepaint:
    // Starting from 10, ten ticks count down to 0 and the eleventh stops the timer, giving
    // repaints for about 5.5 seconds.
    if (RepaintCountdown <= 0)
      killTimer(TimerScrollRepaint);
    --RepaintCountdown;
    Invalidate(FALSE);
    return;
  case TimerDragScroll:
    killTimer(TimerDragScroll);
    moveControl();
    Invalidate(FALSE);
    return;
  case TimerFollowScroll:
    killTimer(TimerFollowScroll);
    moveControl();
    Invalidate(FALSE);
    return;
  case TimerGrowingIndex:
    Model.LoadGrowingIndex();
    return;
  case TimerCompleteIndex:
    Model.LoadCompleteIndex();
    return;
  case TimerRecordingRepaint:
    if (Viewer.m_bPlaybackDeck && Viewer.m_bRecLock)
      Invalidate(FALSE);
    return;
  default:
    CWnd::OnTimer(Id);
  }
}

// ---- Mouse -------------------------------------------------------------------------------

void CFilmrollWnd::OnLButtonDown(UINT, CPoint Point) {
  if (!Viewer.m_bPlaybackDeck)
    return;
  // With the capture, moves and the release still arrive when the cursor leaves the strip.
  SetCapture();
  // 0 is idle, 1 pressed, 2 dragging. OnLButtonUp reports a drag only from state 2, so a plain
  // click posts no drag.
  MouseState = 1;
  ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(res::FilmrollCursorHeld)));
  const int W = stripWidth();
  if (Notify && W > 0) {
    // The strip's middle is the current position. At position 60000 with a span of 20000, x = 375
    // on 500 pixels gives 60000 + 20000 * 125 / 500 = 65000. A point before the tape's start is
    // negative and is reported as record -1.
    const int64_t At = int64_t(Model.GetPosition()) + MulDiv(int(Model.span()), Point.x - W / 2, W);
    const int Record = At < 0 || At > 0xFFFFFFFF ? -1 : Model.IndexAtTime(DWORD(At));
    post(filmrollMessages().SingleClick, LPARAM(Record));
    Invalidate(FALSE);
  }
  Model.setScrollDragging(false);
}

void CFilmrollWnd::OnMouseMove(UINT, CPoint Point) {
  if (!Viewer.m_bPlaybackDeck)
    return;
  // The first move only sets the reference point, so its distance is 0 and the film does not jump.
  if (MouseState == 1) {
    MouseState = 2;
    LastMouse = Point;
  }
  if (MouseState != 2)
    return;
  // Starting the timer at every move would keep pushing its tick back, and a steady drag would
  // never repaint.
  if (!timerRunning(TimerDragScroll))
    setTimer(TimerDragScroll, 100);
  Viewer.m_nIdleTicks = 0;
  const int W = std::max(stripWidth(), 1);
  // Dragging to the right pulls earlier times into view: a whole width is
  // 32767 ms whatever the span.
  const DWORD Position =
      clampToLength(int64_t(Model.GetPosition()) + MulDiv(int(ScrollRange), LastMouse.x - Point.x, W));
  // Fifty pixels to the right on a 500-pixel strip shift the position by about -3277 ms.
  Model.SetPosition(Position);
  LastMouse = Point;
  const DWORD Length = Viewer.lengthInUse();
  // Position times ScrollRange exceeds 32 bits after little more than two minutes, hence the
  // 64-bit product. The position is read back so that the scroll value matches what the model
  // holds.
  Model.setScrollPos(Length ? DWORD(uint64_t(Model.GetPosition()) * ScrollRange / Length) : 0);
}

void CFilmrollWnd::OnLButtonUp(UINT, CPoint) {
  if (!Viewer.m_bPlaybackDeck)
    return;
  ::ReleaseCapture();
  if (MouseState == 2)
    post(filmrollMessages().Drag, LPARAM(Model.GetPosition()));
  MouseState = 0;
  ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(res::FilmrollCursor)));
}

void CFilmrollWnd::OnLButtonDblClk(UINT, CPoint Point) {
  if (!Viewer.m_bPlaybackDeck || !Enabled || Model.tapeID() == 0)
    return;
  ::ReleaseCapture();
  // Windows sends another button-up after the double-click; in state 0 it posts no drag.
  MouseState = 0;
  const int W = stripWidth();
  if (!Notify || W <= 0)
    return;
  // In double: x / w is a fraction of the strip's width.
  const double Span = Model.span();
  // x = 0 is the left edge, half a span before the position: 60000 with a span of 20000 gives
  // 50000.
  double At = double(Model.GetPosition()) + Span * (double(Point.x) / double(W)) - double(Model.span() / 2);
  const double Length = Model.length();
  // When both flags are set, the last three seconds cannot be chosen: a length of 60000 allows at
  // most 57000. The max keeps the bound from going negative on shorter lengths.
  const double Latest =
      Viewer.m_bListPlay && Viewer.m_bRecRequested ? std::max(0.0, Length - 3000.0) : Length;
  At = std::clamp(At, 0.0, Latest);
  // Time and byte position are stored before posting; the message itself carries only the time.
  DoubleClickMs = DWORD(At);
  DoubleClickBytes = Model.bytesOfTime(DoubleClickMs);
  post(filmrollMessages().DoubleClick, LPARAM(DoubleClickMs));
}

void CFilmrollWnd::OnRButtonUp(UINT, CPoint Point) {
  if (!Viewer.m_bPlaybackDeck)
    return;
  CWnd *Panel = GetParent();
  CWnd *Owner = Panel ? Panel->GetParent() : nullptr;
  if (!Owner)
    return;
  char Text[128] = "";
  ::LoadString(AfxGetResourceHandle(), res::FilmrollKeyPicture, Text, sizeof Text);
  HMENU Menu = ::CreatePopupMenu();
  ::AppendMenu(Menu, MF_STRING, CommandKeyPicture, Text);
  // TrackPopupMenu expects screen coordinates. The choice goes as WM_COMMAND to the panel's
  // parent, not to the strip.
  ClientToScreen(&Point);
  ::TrackPopupMenu(Menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, Point.x, Point.y, 0, Owner->GetSafeHwnd(), nullptr);
  ::DestroyMenu(Menu);
}

BOOL CFilmrollWnd::OnSetCursor(CWnd *Wnd, UINT HitTest, UINT Message) {
  // The slider or scroll bar passes its cursor request up to this window; it gets the default
  // handling.
  if (Wnd != this || !Viewer.m_bPlaybackDeck)
    return CWnd::OnSetCursor(Wnd, HitTest, Message);
  const unsigned Id = MouseState == 0 ? res::FilmrollCursor : res::FilmrollCursorHeld;
  ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(Id)));
  return TRUE;
}

// ---- Painting ------------------------------------------------------------------------------

BOOL CFilmrollWnd::OnEraseBkgnd(CDC *) { return TRUE; }

void CFilmrollWnd::OnPaint() {
  // Constructed before the freeze check because it validates the window; otherwise Windows would
  // keep sending WM_PAINT throughout the freeze.
  CPaintDC Dc(this);
  if (Freeze)
    return;
  if (Viewer.m_bPlaybackDeck)
    DrawFilmroll(Dc);
  else
    DrawDisableFilmroll(Dc);
}

} // namespace tvdeck::filmroll
