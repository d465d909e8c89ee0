/*
 * Runs the panel around the film roll strip: its skip and jump buttons, its time texts and the
 * drag that undocks it. The strip reports clicks, drags and scrolling as window messages, which
 * WindowProc hands to the handlers here. The Following flag decides who moves the strip: while it
 * is set, playback does so through SetPos, and a scroll or click by the user clears it until a
 * jump or StartFollowPlayback sets it again. Jumps leave their target in the shared Viewer state
 * before a command goes to the owning window. Button states combine that state with JumpLock and
 * the tape's server.
 */
#include "tvdeck/filmroll/filmroll_area.h"

#include "tvdeck/res/resource_ids.h"

#include "platform/mfc/dc.h"

#include <algorithm>
#include <cstdio>

namespace tvdeck::filmroll {

UINT filmrollRollMessage() {
  // Windows gives the same number to every caller that registers this string, so a sender must use
  // exactly this text. The number is known only at run time and cannot be a case label, hence the
  // chain of comparisons in WindowProc.
  static const UINT Message = RegisterWindowMessage("roll@FilmrollAreaWnd");
  return Message;
}

namespace {

// These indexes give the order of ButtonIds, of the Buttons array and of the places in OnCreate.
// All must change together.
constexpr size_t Bwd = 0, Fwd = 1, M2F = 2, F2M = 3;
constexpr UINT ButtonIds[4] = {IdBwd, IdFwd, IdM2F, IdF2M};

size_t buttonIndex(UINT Id) {
  for (size_t I = 0; I < 4; ++I) {
    if (ButtonIds[I] == Id)
      return I;
  }
  // One past the last index means no match. button() limits it to 3, so an unknown id stays inside
  // the array.
  return 4;
}

} // namespace

BEGIN_MESSAGE_MAP(CFilmrollAreaWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CFilmrollAreaWnd::CFilmrollAreaWnd(FilmrollViewer &Viewer, std::shared_ptr<IIndexStore> Store, PanelServices Services)
    : Viewer(Viewer), Services(std::move(Services)), Store(Store), Strip(Viewer, Store, this->Services.Strip) {}

CFilmrollAreaWnd::~CFilmrollAreaWnd() {
  // The window has to go while this object is still complete: from the base destructor, OnDestroy
  // of this class would no longer be reached.
  if (GetSafeHwnd())
    DestroyWindow();
}

BOOL CFilmrollAreaWnd::CreatePanel(CWnd *Parent, const RECT &Rect, UINT Id) {
  // WS_CLIPCHILDREN keeps the panel's background painting off the strip and the buttons.
  return CreateEx(0, nullptr, "フィルムロール", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, Rect, Parent, Id);
}

CButton &CFilmrollAreaWnd::button(UINT Id) { return Buttons[std::min<size_t>(buttonIndex(Id), 3)]; }

std::optional<COLORREF> CFilmrollAreaWnd::colour(int Index) const {
  // An empty result means that no colour is supplied. Callers then use a fixed colour or leave the
  // part undrawn.
  return Services.Strip.Colour ? Services.Strip.Colour(Index) : std::nullopt;
}

std::string CFilmrollAreaWnd::text(UINT Id) const {
  // Starts empty, so a string missing from the resources comes back as an empty text.
  char Buffer[256] = "";
  ::LoadString(AfxGetResourceHandle(), Id, Buffer, sizeof Buffer);
  return Buffer;
}

// ---- Creation --------------------------------------------------------------------------

int CFilmrollAreaWnd::OnCreate(LPCREATESTRUCT Create) {
  if (CWnd::OnCreate(Create) == -1)
    return -1;
  const int E = Viewer.m_nClipWidth, F = Viewer.filmrollExtra();
  const DWORD Child = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  // Starting places only; LayoutPanel moves the children at the end of this method.
  const RECT Places[4] = {{E + 396, 6, E + 452, 26}, {E + 457, 6, E + 513, 26}, {E + 579, 5, E + 603, 29},
                          {E + 604, 5, E + 628, 29}};
  Buttons[Bwd].Create("<<", Child | BS_PUSHBUTTON, Places[Bwd], this, IdBwd);
  Buttons[Fwd].Create(">>", Child | BS_PUSHBUTTON, Places[Fwd], this, IdFwd);
  Buttons[M2F].Create("", Child | BS_PUSHBUTTON | BS_ICON, Places[M2F], this, IdM2F);
  Buttons[F2M].Create("", Child | BS_PUSHBUTTON | BS_ICON, Places[F2M], this, IdF2M);
  Buttons[M2F].SetIcon(::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(res::FilmrollToPlayback)));
  Buttons[F2M].SetIcon(::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(res::PlaybackToFilmroll)));

  const RECT StripArea = {0, 34, E + 628, F + 124};
  Strip.CreateStrip(this, StripArea);
  // The strip stays disabled until SetTape, StartFollowPlayback or Enable turns it on.
  Strip.EnableStrip(FALSE);

  // Just the ordinary film roll gets static windows for its time texts. The large one paints them
  // itself from LargeTexts, so other methods check these windows before using them.
  if (!Viewer.useLargeFilmroll()) {
    for (CFont *Font : {&SmallFont, &LargeFont}) {
      Font->CreateFont(Font == &SmallFont ? -10 : -14, 0, 0, 0, 300, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                       OUT_STROKE_PRECIS, CLIP_DEFAULT_PRECIS, 1, VARIABLE_PITCH | FF_SWISS, "MS UI Gothic");
    }
    for (CStatic &Text : TimeTexts) {
      Text.Create(" ", WS_CHILD | WS_VISIBLE | SS_CENTER, RECT{0, 0, 10, 10}, this);
      Text.SetFont(&SmallFont);
    }
  }
  // Comes last because the layout skips children that have no window yet.
  LayoutPanel();
  return 0;
}

void CFilmrollAreaWnd::OnDestroy() {
  KillTimer(TimerTimeTexts);
  if (TextBackground)
    ::DeleteObject(TextBackground);
  // Cleared so that OnCtlColor makes a new brush if the window is created again.
  TextBackground = nullptr;
  CWnd::OnDestroy();
}

// ---- Layout ----------------------------------------------------------------------------

void CFilmrollAreaWnd::LayoutPanel() {
  const int E = Viewer.m_nClipWidth, F = Viewer.filmrollExtra(), G = Viewer.m_nClipHeight;
  const bool Large = Viewer.useLargeFilmroll();
  // Lets the layout run at any time, even before some children exist or when the static texts are
  // not used.
  const auto place = [](CWnd &Window, int X, int Y, int W, int H) {
    if (Window.GetSafeHwnd())
      Window.MoveWindow(X, Y, W, H);
  };
  // Emptied first, so the small layout has nothing to grab: no point lies strictly inside an empty
  // rectangle.
  GrabAreas = {};
  if (Viewer.m_bSmallLayout) {
    // The widths fit together: the last button starts at E + 298 and is 24 wide, ending at the
    // panel's right edge, E + 322.
    place(*this, 6, G + 339, E + 322, 124);
    place(Buttons[Bwd], E + 197, 6, 32, 20);
    place(Buttons[Fwd], E + 232, 6, 32, 20);
    place(Buttons[M2F], E + 273, 5, 24, 24);
    place(Buttons[F2M], E + 298, 5, 24, 24);
    place(Strip, 0, 34, E + 322, 90);
    if (!Large) {
      for (size_t I = 0; I < 2; ++I) {
        place(TimeTexts[I], int(I) * 99, 2, 99, 32);
        if (TimeTexts[I].GetSafeHwnd()) {
          // The small layout shows label and time on two lines, so the text is set to the left in
          // the larger font.
          TimeTexts[I].ModifyStyle(SS_CENTER, SS_LEFT);
          TimeTexts[I].SetFont(&LargeFont);
        }
      }
    }
  } else {
    // The grips fill the gaps beside the time texts: the first text covers 114 to 226 and the
    // second 330 to 441, where the next grip begins.
    GrabAreas = {RECT{7, 4, 114, 14}, RECT{226, 4, 330, 14}, RECT{441, 4, E + 632, 14}};
    if (Large) {
      place(*this, 6, G + 530, E + 628, 124);
      place(Buttons[Bwd], E + 396, 6, 56, 20);
      place(Buttons[Fwd], E + 457, 6, 56, 20);
      place(Buttons[M2F], E + 579, 5, 24, 24);
      place(Buttons[F2M], E + 604, 5, 24, 24);
      place(Strip, 0, 34, E + 628, 90);
    } else {
      const bool Full = Viewer.m_bCurrentComponent;
      // The docked top edge depends on the NTSC interface and on the component view. Each choice
      // shifts it: 341 or 371 with NTSC, 437 or 467 without.
      const int Docked = Viewer.m_bNtscUI ? (Full ? 341 : 371) : (Full ? 437 : 467);
      if (Viewer.m_bFilmrollDocked)
        place(*this, 0, Docked, E + 638, F + 82);
      else
        place(*this, 0, 437, E + 628, F + 82);
      place(Buttons[Bwd], E + 551, 57, 40, 20);
      place(Buttons[Fwd], E + 591, 57, 40, 20);
      place(Buttons[M2F], E + 551, 31, 40, 24);
      place(Buttons[F2M], E + 591, 31, 40, 24);
      place(Strip, 8, 16, E + 539, F + 62);
      place(TimeTexts[0], 114, 4, 112, 10);
      place(TimeTexts[1], 330, 4, 111, 10);
    }
  }
  // Puts the strip back at the playback position after a layout change. SetPos ignores the call
  // while the user has scrolled away. Negative seconds are raised to 0 before the conversion to an
  // unsigned value.
  SetPos(DWORD(std::max(0.0, Viewer.m_dPlaySeconds * 1000.0)));
  if (Strip.GetSafeHwnd())
    Strip.SetFocus();
  Invalidate(FALSE);
}

// ---- Tape and following ------------------------------------------------------------

BOOL CFilmrollAreaWnd::SetTape(DWORD NewTape) {
  TapeTotals Totals;
  // Serves as the check that the tape can be read. On failure nothing has changed yet and the
  // previous tape stays.
  if (!Store->tapeTotals(NewTape, Totals))
    return FALSE;
  // Setting the same tape again keeps its server and does not release the film roll. ServerID 0
  // marks a tape without a server and is also used when the lookup fails.
  if (NewTape != TapeID) {
    TapeID = NewTape;
    if (!Store->serverOf(NewTape, ServerID))
      ServerID = 0;
    Strip.ReleaseFilmroll();
  }
  if (!Strip.SetTape(NewTape)) {
    Strip.ShowCursorLine(FALSE);
    Viewer.m_nSelectedIndex = -1;
    return FALSE;
  }
  if (Viewer.m_bPlaybackDeck)
    Strip.EnableStrip(TRUE);
  Strip.SetPosition(0);
  Strip.SetSpan(30000);
  // Makes the strip report to this panel; its messages arrive in WindowProc.
  Strip.SetNotifyWindow(GetSafeHwnd());
  Strip.ShowCursorLine(TRUE);
  Viewer.m_nSelectedIndex = -1;
  return TRUE;
}

BOOL CFilmrollAreaWnd::SetPos(DWORD Ms) {
  // While the user looks elsewhere, playback must not pull the strip back. The call still counts
  // as a success.
  if (!Following)
    return TRUE;
  const BOOL Result = Strip.SetPosition(Ms);
  if (Strip.GetSafeHwnd())
    Strip.Invalidate(FALSE);
  return Result;
}

BOOL CFilmrollAreaWnd::SetPosition(DWORD Ms) {
  // Moves the strip whether or not it follows playback, unlike SetPos.
  const BOOL Result = Strip.SetPosition(Ms);
  if (Strip.GetSafeHwnd())
    Strip.Invalidate(FALSE);
  return Result;
}

BOOL CFilmrollAreaWnd::SetPositionBytes(int64_t Bytes) {
  if (!Following)
    return TRUE;
  const BOOL Result = Strip.SetPositionBytes(Bytes);
  Strip.Invalidate(FALSE);
  return Result;
}

BOOL CFilmrollAreaWnd::SetPositionAndScroll(DWORD Ms) {
  if (!Following)
    return TRUE;
  const BOOL Result = Strip.SetPositionAndScroll(Ms);
  Strip.Invalidate(FALSE);
  return Result;
}

void CFilmrollAreaWnd::enableButton(UINT Id, bool Enable) {
  CButton &Button = button(Id);
  if (Button.GetSafeHwnd())
    Button.EnableWindow(Enable);
}

void CFilmrollAreaWnd::EnableJumpButtons(BOOL F2MOn, BOOL M2FOn) {
  enableButton(IdF2M, F2MOn);
  enableButton(IdM2F, M2FOn);
}

void CFilmrollAreaWnd::Enable(BOOL On) {
  Strip.EnableStrip(On);
  Strip.Invalidate(FALSE);
  // Skipping needs a tape of this machine with m_bRecLock set and playback not paused. The jump
  // buttons make sense just when the strip is not following, since otherwise both positions agree.
  const bool Skips = TapeID != 0 && Viewer.m_bRecLock && !Viewer.m_bPaused && ServerID == 0;
  enableButton(IdBwd, On && Skips);
  enableButton(IdFwd, On && Skips);
  const bool Jumps = TapeID != 0 && !Following;
  EnableJumpButtons(On && Jumps, On && Jumps);
}

void CFilmrollAreaWnd::StartFollowPlayback() {
  Following = true;
  // Keeps the next SetFilmrollButtonGui from turning the jump buttons on again while the strip
  // follows.
  JumpLock = true;
  EnableJumpButtons(FALSE, FALSE);
  if (Viewer.m_bPlaybackDeck)
    Strip.EnableStrip(TRUE);
  Strip.StartFollow();
  Strip.ShowCursorLine(TRUE);
}

void CFilmrollAreaWnd::StopFollowPlayback() {
  Following = false;
  // With m_bRecLock set, the jump buttons enabled next are switched off again by a later
  // SetFilmrollButtonGui; without it they stay on.
  JumpLock = Viewer.m_bRecLock;
  EnableJumpButtons(TRUE, TRUE);
  Strip.Stop();
}

void CFilmrollAreaWnd::SetFilmrollButtonGui() {
  // Sets all four buttons from the present state: the skip buttons by the lock and pause flags,
  // the jump buttons by JumpLock. Outside the playback deck all four go off.
  if (Viewer.m_bPlaybackDeck) {
    const bool Skips = Viewer.m_bRecLock && !Viewer.m_bPaused;
    SetButtonState(IdFwd, FALSE, Skips);
    SetButtonState(IdBwd, FALSE, Skips);
    EnableJumpButtons(!JumpLock, !JumpLock);
    if (Services.StartButtonTimer)
      Services.StartButtonTimer();
    return;
  }
  SetButtonState(IdFwd, FALSE, FALSE);
  SetButtonState(IdBwd, FALSE, FALSE);
  EnableJumpButtons(FALSE, FALSE);
}

void CFilmrollAreaWnd::SetButtonState(UINT Id, BOOL, BOOL On) {
  // A server's tape cannot skip: its recording is made elsewhere.
  enableButton(Id, On && ServerID == 0);
  const int E = Viewer.m_nClipWidth;
  const bool Small = Viewer.m_bSmallLayout;
  const int Left = E + (Id == IdFwd ? (Small ? 232 : 457) : (Small ? 197 : 396));
  const RECT Area = {Left, 6, Left + (Small ? 32 : 56), 26};
  if (GetSafeHwnd())
    InvalidateRect(&Area, FALSE);
}

// Takes the strip away from playback without moving it. JumpLock is left alone, so a caller that
// wants the jump buttons to stay on clears it itself.
void CFilmrollAreaWnd::userControl() {
  Following = false;
  EnableJumpButtons(TRUE, TRUE);
  Strip.Stop();
  Strip.ShowCursorLine(FALSE);
}

// ---- Commands ------------------------------------------------------------------------------

HWND CFilmrollAreaWnd::commandTarget() const { return Viewer.useLargeFilmroll() ? Owner : View; }

void CFilmrollAreaWnd::sendCommand(UINT Command, bool Post) {
  HWND Target = commandTarget();
  // With the large film roll this one command goes to the panel's parent instead of the owner.
  if (Command == CommandEndTrickPlay && Viewer.useLargeFilmroll())
    Target = GetParent() ? GetParent()->GetSafeHwnd() : nullptr;
  if (!Target)
    return;
  // Posting returns at once and lets the caller finish first. Sending waits until the target has
  // handled the command, which OnF2M and OnDoubleClk need before they jump.
  if (Post)
    ::PostMessage(Target, WM_COMMAND, Command, 0);
  else
    ::SendMessage(Target, WM_COMMAND, Command, 0);
}

BOOL CFilmrollAreaWnd::OnCommand(WPARAM WParam, LPARAM LParam) {
  switch (LOWORD(WParam)) {
  case IdBwd:
    sendCommand(CommandBackward, true);
    return TRUE;
  case IdFwd:
    sendCommand(CommandForward, true);
    return TRUE;
  case IdM2F:
    OnM2F();
    return TRUE;
  case IdF2M:
    OnF2M();
    return TRUE;
  default:
    return CWnd::OnCommand(WParam, LParam);
  }
}

void CFilmrollAreaWnd::OnM2F() {
  // Must come before SetPos, which does nothing unless Following is set. When no playback position
  // is available the strip follows from where it stands.
  StartFollowPlayback();
  double Seconds = 0;
  if (!Services.CurrentPos || !Services.CurrentPos(Seconds))
    return;
  const DWORD Length = Viewer.lengthInUse();
  // Works in whole seconds: 61.7 s places the strip at 61000.
  DWORD Whole = DWORD(std::max(0.0, Seconds));
  // At or past the end the film roll shows the last five seconds.
  if (Seconds * 1000.0 >= double(Length))
    Whole = Length >= 5000 ? (Length - 5000) / 1000 : 0;
  SetPos(Whole * 1000);
  Strip.SetFocus();
}

void CFilmrollAreaWnd::OnF2M() {
  Strip.FreezePaint(2000);
  // Read before any command goes out, while the strip still stands where the user left it.
  const DWORD Position = Strip.GetPosition();
  // Playback starts half a second earlier, from 12300 at 11800. Positions below 500 give 0 instead
  // of wrapping.
  const DWORD Target = Position < 500 ? 0 : Position - 500;
  if (Viewer.m_bTrickPlay)
    sendCommand(CommandEndTrickPlay, false);
  // The command carries no position, so the target must be in the Viewer before it is posted. The
  // seconds lose their fraction: 11800 is stored as 11.
  Viewer.m_dwJumpPos = Target;
  Viewer.m_dPlaySeconds = double(Target / 1000);
  sendCommand(CommandJump, true);
  SetPos(Target);
  StartFollowPlayback();
  if (Viewer.m_bRecLock && !Viewer.m_bPaused && ServerID == 0) {
    enableButton(IdBwd, true);
    enableButton(IdFwd, true);
  }
  Strip.SetFocus();
}

// ---- Film-roll messages ----------------------------------------------------------------

LRESULT CFilmrollAreaWnd::WindowProc(UINT Message, WPARAM WParam, LPARAM LParam) {
  const FilmrollMessages &M = filmrollMessages();
  if (Message == M.SingleClick) {
    OnSingleClick(int(LParam));
    return 0;
  }
  // The one film roll message here that answers 1; the others return 0.
  if (Message == M.DoubleClick) {
    OnDoubleClk(DWORD(LParam));
    return 1;
  }
  // The end of a scroll is treated like a drag: both bring the final position in LParam.
  if (Message == M.Drag || Message == M.ScrollEnd) {
    OnDragged(DWORD(LParam));
    return 0;
  }
  if (Message == M.ScrollTrack) {
    OnSbTrack(DWORD(LParam));
    return 0;
  }
  if (Message == filmrollRollMessage()) {
    OnRoll(WParam, DWORD(LParam));
    return 0;
  }
  if (Message == WM_FILMROLL_RAISE) {
    ::SetWindowPos(GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Invalidate(FALSE);
    Strip.Invalidate(FALSE);
    return 0;
  }
  return CWnd::WindowProc(Message, WParam, LParam);
}

void CFilmrollAreaWnd::OnSingleClick(int Record) {
  // Cleared before SetFilmrollButtonGui runs below, so that the jump buttons come out enabled on
  // the playback deck.
  JumpLock = false;
  userControl();
  Viewer.m_nSelectedIndex = Record;
  Strip.SetHighlight(DWORD(Record));
  Viewer.m_nIdleTicks = 0;
  SetFilmrollButtonGui();
}

void CFilmrollAreaWnd::OnDoubleClk(DWORD Ms) {
  if (Viewer.m_bTrickPlay)
    sendCommand(CommandEndTrickPlay, false);
  // Set first so that the SetPos calls below take effect. With m_bRecLock the jump is posted as a
  // command; without it this method seeks itself and reports the jump afterwards.
  Following = true;
  EnableJumpButtons(TRUE, TRUE);
  if (Viewer.m_bRecLock) {
    SetPos(Ms);
    Viewer.m_dwJumpPos = Ms;
    Viewer.m_dPlaySeconds = double(Ms / 1000);
    sendCommand(CommandJump, true);
    if (!Viewer.m_bPaused) {
      StartFollowPlayback();
      enableButton(IdBwd, ServerID == 0);
      enableButton(IdFwd, ServerID == 0);
    }
  } else {
    // Keeps the fraction, unlike the branch above: 12345 ms gives 12.345 here and 12 there.
    const double Seconds = Ms == 0 ? 0.0 : Ms / 1000.0;
    if (Services.SeekPlay)
      Services.SeekPlay(Seconds);
    Viewer.m_dwJumpPos = Ms;
    Viewer.m_dPlaySeconds = Seconds;
    Viewer.m_bRecLock = false;
    Viewer.m_bPaused = false;
    if (HWND Target = commandTarget())
      ::PostMessage(Target, WM_FILMROLL_JUMPED, Viewer.m_bPlaybackDeck ? 2 : 1, LPARAM(Ms));
    // SetPos needs Following, so it stands between start and stop. The strip ends at the new
    // position with its cursor line shown, but no longer following.
    StartFollowPlayback();
    SetPos(Ms);
    StopFollowPlayback();
  }
  // Overrides what the two branches left behind, so SetFilmrollButtonGui switches the jump buttons
  // off.
  JumpLock = true;
  Viewer.m_nIdleTicks = 0;
  SetFilmrollButtonGui();
}

void CFilmrollAreaWnd::OnDragged(DWORD Ms) {
  Following = false;
  EnableJumpButtons(TRUE, TRUE);
  // Goes to the strip directly, because SetPos would ignore the call now that Following is clear.
  Strip.SetPosition(Ms);
  Strip.Stop();
  Strip.ShowCursorLine(FALSE);
  ShowTimeTexts(Ms);
}

void CFilmrollAreaWnd::OnRoll(WPARAM Direction, DWORD Step) {
  DWORD Position = Strip.GetPosition();
  // Direction 0 rolls back and stops at the start: 3000 less a step of 5000 gives 0. Direction 1
  // rolls forward up to the length in use, with a 64-bit sum that cannot wrap. Other values keep
  // the position.
  if (Direction == 0)
    Position = Step < Position ? Position - Step : 0;
  else if (Direction == 1)
    Position = DWORD(std::min<uint64_t>(uint64_t(Position) + Step, Viewer.lengthInUse()));
  Following = false;
  EnableJumpButtons(TRUE, TRUE);
  Strip.clearScrollDrag();
  Strip.SetPosition(Position);
  Strip.Stop();
  Strip.ShowCursorLine(FALSE);
  ShowTimeTexts(Position);
  Strip.Invalidate(FALSE);
  // The scroll bar is set from the model after the new position is in place.
  Strip.SetScrollPos(int(Strip.model().scrollPos()));
}

// ---- Time texts ---------------------------------------------------------------------------

std::string CFilmrollAreaWnd::formatTime(int64_t Ms) const {
  const char Sign = Ms < 0 ? '-' : ' ';
  // The sign is printed on its own and the fields come from the magnitude: -65000 gives '-', 0
  // hours, 1 minute and 5 seconds.
  const uint64_t Magnitude = uint64_t(Ms < 0 ? -Ms : Ms);
  const unsigned Hours = unsigned(Magnitude / 3600000), Minutes = unsigned(Magnitude % 3600000 / 60000),
                 Seconds = unsigned(Magnitude % 60000 / 1000);
  // A format from the resources must take one character and three integers in the order used
  // below. Without one, the default gives "-0:01:05" for the example above.
  std::string Format = text(res::FilmrollTimeFormat);
  if (Format.empty())
    Format = "%c%d:%02d:%02d";
  char Out[64];
  std::snprintf(Out, sizeof Out, Format.c_str(), Sign, Hours, Minutes, Seconds);
  return Out;
}

std::string CFilmrollAreaWnd::timeText(int Which) const {
  // LargeTexts holds both labels first and then both times, so text 1 joins entries 1 and 3. Any
  // other number gives an empty text.
  if (Viewer.useLargeFilmroll())
    return Which == 0 || Which == 1 ? LargeTexts[size_t(Which)] + " " + LargeTexts[size_t(Which) + 2] : "";
  if (Which < 0 || Which > 1 || !TimeTexts[size_t(Which)].GetSafeHwnd())
    return "";
  char Buffer[128] = "";
  TimeTexts[size_t(Which)].GetWindowText(Buffer, sizeof Buffer);
  return Buffer;
}

void CFilmrollAreaWnd::clearTimeTexts() {
  if (Viewer.useLargeFilmroll()) {
    // An empty first label makes drawLargeTimeTexts stop after filling the background, which wipes
    // the old texts at the next paint.
    LargeTexts = {};
    const RECT Band = largeTextBand();
    if (GetSafeHwnd())
      InvalidateRect(&Band, FALSE);
    return;
  }
  for (CStatic &Text : TimeTexts) {
    if (Text.GetSafeHwnd())
      Text.SetWindowText(" ");
  }
}

RECT CFilmrollAreaWnd::largeTextBand() const {
  // Ends at the left edge of the backward button, E + 197 or E + 396, and at the top of the strip,
  // 34.
  return RECT{0, 0, Viewer.m_nClipWidth + (Viewer.m_bSmallLayout ? 197 : 396), 34};
}

void CFilmrollAreaWnd::drawLargeTimeTexts(CDC &Dc) {
  const RECT Band = largeTextBand();
  Dc.FillSolidRect(&Band, colour(15).value_or(RGB(255, 0, 0)));
  if (LargeTexts[0].empty())
    return;
  // Stays null without a time font, and then there is nothing to put back at the end.
  HGDIOBJ Old = Viewer.m_fontTime ? ::SelectObject(Dc, Viewer.m_fontTime) : nullptr;
  Dc.SetTextColor(colour(18).value_or(RGB(0, 0, 255)));
  Dc.SetBkColor(colour(15).value_or(RGB(255, 0, 0)));
  // The height of the selected font places the times one line below their labels.
  TEXTMETRIC Metrics{};
  ::GetTextMetrics(Dc, &Metrics);
  const bool Small = Viewer.m_bSmallLayout;
  const int Xs[2] = {Small ? 0 : 100, Small ? 100 : 250};
  for (size_t I = 0; I < 2; ++I) {
    const std::string &Label = LargeTexts[I], &Time = LargeTexts[I + 2];
    ::TextOut(Dc, Xs[I], 5, Label.c_str(), int(Label.size()));
    ::TextOut(Dc, Xs[I], Metrics.tmHeight + 5, Time.c_str(), int(Time.size()));
  }
  if (Old)
    ::SelectObject(Dc, Old);
}

void CFilmrollAreaWnd::ShowTimeTexts(DWORD Ms) {
  const bool Large = Viewer.useLargeFilmroll();
  // Position 0 removes the texts at once instead of showing a zero time.
  if (Ms == 0) {
    KillTimer(TimerTimeTexts);
    clearTimeTexts();
    return;
  }
  // Setting a timer that is already running restarts it, so the texts stay until two seconds after
  // the last movement.
  SetTimer(TimerTimeTexts, 2000);
  // The second text: how far the film roll stands from the playback.
  const int64_t Offset = int64_t(Ms) - int64_t(Viewer.m_dPlaySeconds * 1000.0);
  const std::string Texts[2] = {formatTime(Ms), formatTime(Offset)};
  const std::string Labels[2] = {text(res::FilmrollTimeLabel), text(res::FilmrollOffsetLabel)};
  if (Large) {
    LargeTexts = {Labels[0], Labels[1], Texts[0], Texts[1]};
    const RECT Band = largeTextBand();
    InvalidateRect(&Band, FALSE);
    return;
  }
  for (size_t I = 0; I < 2; ++I) {
    if (!TimeTexts[I].GetSafeHwnd())
      continue;
    const std::string Line = Labels[I] + (Viewer.m_bSmallLayout ? "\n " : " ") + Texts[I];
    TimeTexts[I].SetWindowText(Line.c_str());
  }
}

void CFilmrollAreaWnd::OnTimer(UINT_PTR Id) {
  if (Id != TimerTimeTexts) {
    CWnd::OnTimer(Id);
    return;
  }
  // A window timer repeats until it is killed, so it is stopped at its first tick.
  KillTimer(TimerTimeTexts);
  clearTimeTexts();
}

// ---- Undocking by drag --------------------------------------------------------------------

bool CFilmrollAreaWnd::IsInGrabArea(CPoint Screen) const {
  RECT Window{};
  GetWindowRect(&Window);
  // The grab areas are relative to the panel's corner. Points exactly on an edge do not count.
  const LONG X = Screen.x - Window.left, Y = Screen.y - Window.top;
  for (const RECT &Area : GrabAreas) {
    if (X > Area.left && X < Area.right && Y > Area.top && Y < Area.bottom)
      return true;
  }
  return false;
}

bool CFilmrollAreaWnd::IsInDockTarget(CPoint Screen) const {
  RECT Target{};
  if (!DockTarget || !::GetWindowRect(DockTarget, &Target))
    return false;
  // Only the lower third of the target accepts the panel: with top 100 and bottom 400, rows 300 to
  // 399.
  const LONG LowerThird = Target.bottom - (Target.bottom - Target.top) / 3;
  return Screen.x >= Target.left && Screen.x < Target.right && Screen.y >= LowerThird && Screen.y < Target.bottom;
}

void CFilmrollAreaWnd::OnLButtonDown(UINT, CPoint Point) {
  CPoint Screen = Point;
  ClientToScreen(&Screen);
  if (Viewer.useLargeFilmroll() || !Viewer.m_bFilmrollDocked || Viewer.m_bFullScreen || !IsInGrabArea(Screen))
    return;
  PanelDrag = true;
  // Capture brings the button release here even when the pointer has left the panel, which is how
  // OnLButtonUp learns that it was dragged away.
  SetCapture();
  RECT Window{};
  GetWindowRect(&Window);
  // Where the pointer holds the panel, measured from the panel's corner.
  Viewer.m_ptFilmrollDrag = {Screen.x - Window.left, Screen.y - Window.top};
}

void CFilmrollAreaWnd::OnMouseMove(UINT, CPoint Point) {
  CPoint Screen = Point;
  ClientToScreen(&Screen);
  if (Viewer.useLargeFilmroll() || !Viewer.m_bFilmrollDocked || !IsInGrabArea(Screen))
    return;
  const unsigned Id = PanelDrag ? res::FilmrollCursorHeld : res::FilmrollCursor;
  ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(Id)));
}

void CFilmrollAreaWnd::OnLButtonUp(UINT, CPoint Point) {
  if (!PanelDrag)
    return;
  CPoint Screen = Point;
  ClientToScreen(&Screen);
  // A drag starts only while the panel is docked. Letting go inside the dock target leaves it
  // there; anywhere else asks the view to toggle the docking.
  if (!IsInDockTarget(Screen) && View)
    ::SendMessage(View, WM_COMMAND, CommandToggleDocking, 0);
  PanelDrag = false;
  ::ReleaseCapture();
}

BOOL CFilmrollAreaWnd::OnSetCursor(CWnd *Wnd, UINT HitTest, UINT Message) {
  // The message brings no coordinates, so the pointer position is asked for.
  CPoint Screen;
  ::GetCursorPos(&Screen);
  if (Viewer.m_bFilmrollDocked && !Viewer.m_bFullScreen && !Viewer.useLargeFilmroll() && IsInGrabArea(Screen)) {
    ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(res::FilmrollCursorHeld)));
    // TRUE ends the handling, so the default does not replace the cursor just set.
    return TRUE;
  }
  return CWnd::OnSetCursor(Wnd, HitTest, Message);
}

// ---- Painting ------------------------------------------------------------------------------

BOOL CFilmrollAreaWnd::OnEraseBkgnd(CDC *) { return TRUE; }

// The time texts in the panel's colours, when the skin has them.
HBRUSH CFilmrollAreaWnd::OnCtlColor(CDC *Dc, CWnd *Wnd, UINT Kind) {
  const std::optional<COLORREF> Background = colour(15), Text = colour(18);
  if (Kind != CTLCOLOR_STATIC || !Background)
    return CWnd::OnCtlColor(Dc, Wnd, Kind);
  // Made at first use and then reused. Windows does not free a brush returned from this message,
  // so it stays the panel's until OnDestroy.
  if (!TextBackground)
    TextBackground = ::CreateSolidBrush(*Background);
  Dc->SetBkColor(*Background);
  if (Text)
    Dc->SetTextColor(*Text);
  return TextBackground;
}

void CFilmrollAreaWnd::drawGrips(CDC &Dc) {
  // The grips need both colours; with one missing none are drawn.
  const std::optional<COLORREF> A = colour(234), B = colour(91);
  if (!A || !B)
    return;
  const auto line = [&](COLORREF Colour, LONG From, LONG To, LONG Y) {
    // Skips lines without width, as for an empty grab area.
    if (To > From)
      Dc.FillSolidRect(From, Y, To - From, 1, Colour);
  };
  // Five pairs of lines fill each grip, the last at rows 8 and 9 of its ten. Where two lines share
  // a row the later one is a pixel shorter and leaves one pixel of the other colour: at the left
  // end of the first grip and at the right end of the third.
  for (int R = 0; R <= 8; R += 2) {
    const RECT &First = GrabAreas[0], &Second = GrabAreas[1], &Third = GrabAreas[2];
    line(*A, First.left + 1, First.right, First.top + R);
    line(*A, First.left, First.right, First.top + R + 1);
    line(*B, First.left + 1, First.right, First.top + R + 1);
    line(*A, Second.left, Second.right, Second.top + R);
    line(*B, Second.left, Second.right, Second.top + R + 1);
    line(*B, Third.left, Third.right, Third.top + R);
    line(*A, Third.left, Third.right - 1, Third.top + R);
    line(*B, Third.left, Third.right - 1, Third.top + R + 1);
  }
}

void CFilmrollAreaWnd::OnPaint() {
  CPaintDC Dc(this);
  if (Viewer.useLargeFilmroll())
    drawLargeTimeTexts(Dc);
  if (!Viewer.useLargeFilmroll()) {
    RECT Client{};
    GetClientRect(&Client);
    if (const std::optional<COLORREF> Background = colour(15))
      Dc.FillSolidRect(&Client, *Background);
    if (!Viewer.m_bSmallLayout)
      drawGrips(Dc);
  }
  // The panel's own painting is clipped away from its children, so the strip and buttons are told
  // to repaint themselves.
  Strip.Invalidate(FALSE);
  for (CButton &Button : Buttons) {
    if (Button.GetSafeHwnd())
      Button.Invalidate(FALSE);
  }
}

} // namespace tvdeck::filmroll
