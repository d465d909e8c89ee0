/*
 * Shows one capsule's picture and details and runs its slide show. SetCapsule resets the slider
 * and play state, reads the scene count and row texts from Host.Api, and ends in ShowPicture,
 * which loads a resource bitmap or the scene for m_nPosition. The slide timer, the slider and Stop
 * change m_nPosition and call ShowPicture again, while OnPaint draws just the cached texts and
 * bitmap. A nonzero m_nTimer marks a running show and changes what position 0 displays, so the
 * timer must be settled before ShowPicture. A second timer opens the memo pop-up.
 */
#include "shelfview/app/preview_wnd.h"

#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include <vector>

namespace shelfview {

namespace {
constexpr UINT StopId = 40000, PlayId = 40001, PauseId = 40002, SliderId = 40010;
constexpr UINT NameTip = 41000, ChannelTip = 41001;
constexpr UINT StopTip = 41100, PlayTip = 41101, PauseTip = 41102, SliderTip = 41103;
constexpr int MemoRow = 6;
} // namespace

BEGIN_MESSAGE_MAP(CPreviewSlider, CSliderCtrl)
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

void CPreviewSlider::OnSetFocus(CWnd *) {
  if (FocusTarget)
    ::SetFocus(FocusTarget);
}

BEGIN_MESSAGE_MAP(CPreviewWnd, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_HSCROLL()
ON_WM_MOUSEMOVE()
ON_BN_CLICKED(StopId, &CPreviewWnd::OnStop)
ON_BN_CLICKED(PlayId, &CPreviewWnd::OnPlay)
ON_BN_CLICKED(PauseId, &CPreviewWnd::OnPause)
END_MESSAGE_MAP()

CPreviewWnd::CPreviewWnd(ExplorerViewHost &Host) : Host(Host) { viewmsg::registerAll(); }

// The window is destroyed here, while the object is still a whole CPreviewWnd, so messages sent
// during destruction find the members alive.
CPreviewWnd::~CPreviewWnd() {
  if (GetSafeHwnd())
    DestroyWindow();
}

BOOL CPreviewWnd::Create(CWnd *Parent, const RECT &Place, UINT Id) {
  return CWnd::Create(nullptr, "Preview Window", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, Place, Parent, Id);
}

BOOL CPreviewWnd::PreCreateWindow(CREATESTRUCT &cs) {
  Services.registerClass(cs);
  return CWnd::PreCreateWindow(cs);
}

BOOL CPreviewWnd::PreTranslateMessage(MSG *pMsg) {
  // The tool tip control sees the mouse only through these relayed messages. The handle test
  // covers messages that arrive before OnCreate has made the control.
  if ((pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_LBUTTONDOWN || pMsg->message == WM_LBUTTONUP) &&
      m_toolTips.GetSafeHwnd())
    m_toolTips.RelayEvent(pMsg);
  return CWnd::PreTranslateMessage(pMsg);
}

int CPreviewWnd::OnCreate(LPCREATESTRUCT Create) {
  if (CWnd::OnCreate(Create) == -1)
    return -1;
  const int Cx = Create->cx;
  const int Cy = Create->cy;
  m_toolTips.Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX);
  // Everything below is stacked from this 80 x 60 box. With Cx 200 the picture spans x 60 to 140
  // and y 2 to 62, the slider y 64 to 89 and the buttons y 89 to 109, split at x 57 and 142.
  m_rcPicture = CRect(Cx / 2 - 40, 2, Cx / 2 + 40, 62);
  const CRect Slider(0, m_rcPicture.bottom + 2, Cx, m_rcPicture.bottom + 27);
  m_slider.FocusTarget = Host.MainWindow;
  m_slider.Create(WS_CHILD | WS_VISIBLE | WS_DISABLED | TBS_NOTICKS, Slider, this, SliderId);
  const int Top = Slider.bottom, Bottom = Slider.bottom + 20;
  CFont *Font = CFont::FromHandle(Host.frameFont());
  m_stop.Create("Stop", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, Top, 2 * Cx / 7, Bottom), this, StopId);
  m_play.Create("Play", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(2 * Cx / 7, Top, 5 * Cx / 7, Bottom), this,
                PlayId);
  m_pause.Create("Pause", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(5 * Cx / 7, Top, Cx, Bottom), this, PauseId);
  for (CButton *Button : {&m_stop, &m_play, &m_pause})
    Button->SetFont(Font, FALSE);
  // The handles must be filled in before SetPlayState below, which passes them to SetButtonState.
  AttachButton(m_buttonService, m_play.GetSafeHwnd(), 0x600, 0x100, 0x10, 0x10001, &m_nPlayHandle);
  AttachButton(m_buttonService, m_stop.GetSafeHwnd(), 0x600, 0x100, 0x10, 0x10004, &m_nStopHandle);
  AttachButton(m_buttonService, m_pause.GetSafeHwnd(), 0x600, 0x100, 0x10, 0x10002, &m_nPauseHandle);
  // m_nPlayState starts as PlayStopped, so this call is a real change and sets the first looks.
  SetPlayState(PlayUnavailable);

  m_rcInfo = CRect(0, Bottom + 1, Cx, Cy);
  const int Y0 = Bottom + 2;
  // The name and date rows put the value beneath its label, using the full width; the later rows
  // put it beside the label.
  m_labelRects[0] = RECT{2, Y0, Cx - 2, Y0 + 12};
  m_valueRects[0] = RECT{2, Y0 + 12, Cx - 2, Y0 + 24};
  m_labelRects[1] = RECT{2, Y0 + 26, Cx - 2, Y0 + 38};
  m_valueRects[1] = RECT{2, Y0 + 38, Cx - 2, Y0 + 50};
  for (int Row = 2; Row < 7; ++Row) {
    const int Top = Y0 + 52 + 14 * (Row - 2);
    m_labelRects[size_t(Row)] = RECT{2, Top, 53, Top + 12};
    m_valueRects[size_t(Row)] = RECT{54, Top, Cx - 2, Top + 12};
  }
  // The memo replaces the box the loop gave it: its label ends at Y0 + 108 + 12, and the
  // three-line value starts right there.
  m_valueRects[MemoRow] = RECT{2, Y0 + 120, Cx - 2, Y0 + 156};
  for (int Row = 0; Row < 7; ++Row)
    m_labels[size_t(Row)] = resText(ids::PreviewLabelName + UINT(Row));

  m_memo.CreatePopup(this, Host.frameFont());

  const std::pair<CWnd *, std::pair<UINT, UINT>> Tips[] = {{&m_stop, {ids::PreviewTipStop, StopTip}},
                                                           {&m_play, {ids::PreviewTipStop + 1, PlayTip}},
                                                           {&m_pause, {ids::PreviewTipStop + 2, PauseTip}},
                                                           {&m_slider, {ids::PreviewTipStop + 3, SliderTip}}};
  for (const auto &[Control, Tip] : Tips) {
    CRect Area;
    Control->GetClientRect(&Area);
    m_toolTips.AddTool(Control, resText(Tip.first).c_str(), &Area, Tip.second);
  }
  ShowPicture();
  return 0;
}

// Answers true only when the state changed. Callers rely on this to start or stop the timer once
// per change.
bool CPreviewWnd::SetPlayState(int State) {
  if (State == m_nPlayState)
    return false;
  const ButtonLooks Looks = buttonLooksOf(State);
  SetButtonState(m_buttonService, m_nPlayHandle, Looks.Play);
  SetButtonState(m_buttonService, m_nStopHandle, Looks.Stop);
  SetButtonState(m_buttonService, m_nPauseHandle, Looks.Pause);
  m_nPlayState = State;
  // Without the button service the buttons show the looks as pushed states.
  if (m_play.GetSafeHwnd()) {
    m_play.SetState(Looks.Play == 2);
    m_pause.SetState(Looks.Pause == 2);
  }
  return true;
}

// m_nTimer doubles as the flag that the slide show runs, so it must be zero whenever the timer is
// stopped.
void CPreviewWnd::startSlides() { m_nTimer = SetTimer(SlideTimer, 500); }

void CPreviewWnd::stopSlides() {
  if (m_nTimer)
    KillTimer(SlideTimer);
  m_nTimer = 0;
}

void CPreviewWnd::clearValues() {
  for (std::string &Value : m_values)
    Value.clear();
}

void CPreviewWnd::SetCapsule(int TapeID, int Kind) {
  // A refusal leaves the former capsule, texts and slide show as they were.
  if (!Host.previewAllowed())
    return;
  // Stopped first, because ShowPicture at the end shows the best scene at position 0 only while no
  // show runs.
  stopSlides();
  m_slider.SetPos(0);
  m_nPosition = 0;
  m_nCapsule = TapeID;
  m_nKind = Kind;
  CTapeApi *Api = Host.Api;
  // The sign is tested before the cast, which would turn -1 into a huge capsule number.
  const bool Known = Api && TapeID >= 0 && Api->HasCapsule(DWORD(TapeID));
  if (Kind == -3 || Kind == -2 || !Known) {
    m_slider.EnableWindow(FALSE);
    SetPlayState(PlayUnavailable);
    m_nPosition = -1;
    clearValues();
    // These tips hold the former capsule's name and channel, which the cleared rows no longer
    // show.
    m_toolTips.DelTool(this, NameTip);
    m_toolTips.DelTool(this, ChannelTip);
    // An unknown capsule becomes -3 whatever Kind was passed, so ShowPicture picks the empty
    // picture.
    if (!Known) {
      m_nCapsule = -3;
      m_nKind = -3;
    }
  } else {
    const DWORD Tape = DWORD(TapeID);
    // A reserved capsule is treated as having no scenes, without building a list.
    const int Scenes = Api->IsReservedCapsule(Tape) ? 0 : Api->BuildSceneList(Tape);
    if (Scenes == 0) {
      // Replaces the caller's kind: ShowPicture gives -1 the locked picture and -3 the empty one.
      // The text rows are still filled below.
      m_nKind = Api->IsServerCapsule(Tape) ? -3 : -1;
      m_slider.EnableWindow(FALSE);
      m_nPosition = -1;
      SetPlayState(PlayUnavailable);
    } else {
      // Five scenes give the range 0 to 4, so the slider's maximum is the last scene, as OnTimer
      // expects.
      m_slider.SetRange(0, Scenes - 1, TRUE);
      m_slider.EnableWindow(TRUE);
      SetPlayState(PlayStopped);
    }
    fillValues(Tape);
    addLongTextTips();
  }
  ShowPicture();
  repaintPictureAndInfo();
}

// Needs a non-null Host.Api and a capsule it knows; SetCapsule checks both before calling.
void CPreviewWnd::fillValues(DWORD Tape) {
  CTapeApi &Api = *Host.Api;
  m_values[0] = Api.GetCapsuleName(Tape);
  m_values[1] = Api.IsReservedCapsule(Tape) ? Api.GetOccurrenceDateText(Tape) : Api.GetRecordDateListText(Tape);
  m_values[2] = Api.GetLengthText(Tape, nullptr, false);
  m_values[3] = Api.GetSourceText(Tape);
  m_values[4] = Api.GetQualityCaption(Tape);
  if (Api.GetLastPlayedDate(Tape) == 0)
    m_values[5].clear();
  else
    m_values[5] = Host.Country == 81 ? Api.GetLastPlayedListText(Tape) : Api.GetPlayDateText(Tape);
  m_values[6] = Api.GetTapeMemo(Tape);
  // The note becomes part of the stored row, so the memo pop-up shows it too.
  if (!Api.IsModelQuality(Tape))
    m_values[6] = resText(ids::NotUserGradeMemo) + m_values[6];
}

// Adds a tip to the name or channel when its text does not fit. The width is measured in the font
// OnPaint uses: with Cx 200 the channel box is 144 wide, so a text of 144 pixels gets a tip and
// one of 143 does not.
void CPreviewWnd::addLongTextTips() {
  CClientDC Dc(this);
  CFont *Old = Dc.SelectObject(CFont::FromHandle(Host.frameFont()));
  const std::pair<int, UINT> Rows[] = {{0, NameTip}, {3, ChannelTip}};
  for (const auto &[Row, Tip] : Rows) {
    // The tip ids are reused for each capsule, so the former text has to go even if the new one
    // fits.
    m_toolTips.DelTool(this, Tip);
    const RECT &Box = m_valueRects[size_t(Row)];
    const std::string &Text = m_values[size_t(Row)];
    if (Dc.GetTextExtent(Text.c_str(), int(Text.size())).cx >= Box.right - Box.left)
      m_toolTips.AddTool(this, Text.c_str(), &Box, Tip);
  }
  Dc.SelectObject(Old);
  m_toolTips.Activate(TRUE);
}

void CPreviewWnd::ShowPicture() {
  // The old bitmap must be released before Attach takes over a new handle.
  m_picture.DeleteObject();
  m_nPictureResource = 0;
  m_nPictureScene = 0;
  CTapeApi *Api = Host.Api;
  UINT Resource = 0;
  // A password hides the scenes whatever the kind, so it is tested before the other cases.
  if (m_nKind == -1 || (Api && m_nCapsule >= 0 && Api->HasPassword(DWORD(m_nCapsule))))
    Resource = ids::LockedPicture;
  else if (m_nKind == -2)
    Resource = ids::SeveralPicture;
  else if (m_nKind == -3 || !Api)
    Resource = ids::NonePicture;
  // A null Api has already chosen a resource above, so the other branch can use the pointer.
  if (Resource != 0) {
    m_picture.Attach(::LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(Resource)));
    m_nPictureResource = Resource;
  } else {
    m_nPictureScene = sceneForPosition(m_nPosition, m_nTimer != 0);
    std::vector<uint8_t> Bits(size_t(CTapeApi::GetThumbnailSize()));
    Api->GetIndexThumbnail(DWORD(m_nCapsule), m_nPictureScene, Bits.data(), true);
    BITMAPINFO Info{};
    CTapeApi::FillThumbnailHeader(&Info.bmiHeader);
    CClientDC Dc(this);
    m_picture.Attach(::CreateDIBitmap(Dc.GetSafeHdc(), &Info.bmiHeader, CBM_INIT, Bits.data(), &Info, DIB_RGB_COLORS));
  }
  // No erasing is needed, since OnPaint fills the background itself.
  InvalidateRect(&m_rcPicture, FALSE);
}

void CPreviewWnd::repaintPictureAndInfo() {
  InvalidateRect(&m_rcPicture, FALSE);
  InvalidateRect(&m_rcInfo, FALSE);
}

void CPreviewWnd::OnPaint() {
  CPaintDC Dc(this);
  const COLORREF Background = Services.itemColor(0x30001, 2, 0, RGB(0, 0, 0));
  const COLORREF Label = Services.itemColor(0x40003, 4, 255, RGB(200, 200, 200));
  const COLORREF Value = Services.itemColor(0x40001, 2, 255, COLORREF(0x00B4FF));
  CRect Client;
  GetClientRect(&Client);
  Dc.FillSolidRect(&Client, Background);
  Dc.SetBkColor(Background);
  CFont *Old = Dc.SelectObject(CFont::FromHandle(Host.frameFont()));
  Dc.SetTextColor(Label);
  for (int Row = 0; Row < 7; ++Row) {
    // Works on a copy, because DrawText takes a pointer to a rectangle it may change.
    RECT Box = m_labelRects[size_t(Row)];
    const UINT Prefix = Row == 0 ? DT_NOPREFIX : 0;
    Dc.DrawText(m_labels[size_t(Row)].c_str(), -1, &Box, DT_SINGLELINE | DT_BOTTOM | Prefix);
  }
  Dc.SetTextColor(Value);
  for (int Row = 0; Row < 7; ++Row) {
    RECT Box = m_valueRects[size_t(Row)];
    const std::string &Text = m_values[size_t(Row)];
    UINT Format = DT_SINGLELINE | DT_RIGHT;
    // The name and memo are drawn without prefix handling, so an ampersand in them appears as
    // typed. A channel too wide for its box changes from right to left alignment, which keeps its
    // beginning visible; the width test matches the one in addLongTextTips.
    if (Row == 0)
      Format = DT_SINGLELINE | DT_LEFT | DT_NOPREFIX;
    else if (Row == 3 && Dc.GetTextExtent(Text.c_str(), int(Text.size())).cx >= Box.right - Box.left)
      Format = DT_SINGLELINE | DT_LEFT;
    else if (Row == MemoRow)
      Format = DT_WORDBREAK | DT_NOPREFIX;
    Dc.DrawText(Text.c_str(), -1, &Box, Format);
  }
  Dc.SelectObject(Old);
  if (m_picture.GetSafeHandle()) {
    CDC Memory;
    Memory.CreateCompatibleDC(&Dc);
    CBitmap *Previous = Memory.SelectObject(&m_picture);
    Dc.BitBlt(m_rcPicture.left, m_rcPicture.top, m_rcPicture.Width(), m_rcPicture.Height(), &Memory, 0, 0, SRCCOPY);
    // The bitmap has to leave the memory DC, since ShowPicture cannot delete it while it is
    // selected.
    Memory.SelectObject(Previous);
  }
}

// Clicking a button gives it the keyboard focus; the click handlers use this to hand it back.
void CPreviewWnd::focusMainWindow() {
  if (Host.MainWindow)
    ::SetFocus(Host.MainWindow);
}

void CPreviewWnd::Play() {
  if (m_nPlayState == PlayUnavailable)
    return;
  // While playing this does nothing, so a second click does not restart the 500 ms wait. From
  // pause the show goes on at m_nPosition.
  if (SetPlayState(PlayPlaying))
    startSlides();
}

void CPreviewWnd::OnPlay() {
  focusMainWindow();
  Play();
}

void CPreviewWnd::OnPause() {
  focusMainWindow();
  if (m_nPlayState == PlayUnavailable)
    return;
  // The button toggles: playing or stopped goes to paused, and paused goes to playing.
  if (m_nPlayState != PlayPaused) {
    if (SetPlayState(PlayPaused))
      stopSlides();
    return;
  }
  if (SetPlayState(PlayPlaying))
    startSlides();
}

void CPreviewWnd::OnStop() {
  focusMainWindow();
  // When already stopped, a position the user chose on the slider is kept.
  if (m_nPlayState == PlayUnavailable || !SetPlayState(PlayStopped))
    return;
  m_slider.SetPos(0);
  m_nPosition = 0;
  // Must come before ShowPicture, so that position 0 shows the best scene instead of scene 0.
  stopSlides();
  ShowPicture();
}

void CPreviewWnd::OnTimer(UINT_PTR Id) {
  if (Id == SlideTimer) {
    // With five scenes and a start at 0, four ticks show scenes 1 to 4; the fifth gets -1, ends
    // the show and brings back the best scene.
    const int Next = nextSlidePosition(m_nPosition, m_slider.GetRangeMax());
    if (Next < 0) {
      SetPlayState(PlayStopped);
      stopSlides();
      m_nPosition = 0;
      m_slider.SetPos(0);
    } else {
      m_nPosition = Next;
      m_slider.SetPos(Next);
    }
    ShowPicture();
    return;
  }
  if (Id == HoverTimer) {
    // The hover timer works once. Clearing the flag lets the next mouse move over the memo start
    // another wait.
    m_bHover = false;
    KillTimer(HoverTimer);
    POINT Now{};
    ::GetCursorPos(&Now);
    // Both points are screen positions, so they compare directly. A cursor that moved 11 pixels or
    // more either way opens nothing.
    if (!memoHoverHeld(m_hoverPoint.x, m_hoverPoint.y, Now.x, Now.y))
      return;
    m_memo.ShowMemo(m_values[MemoRow]);
    CPoint Corner(m_valueRects[MemoRow].left, m_valueRects[MemoRow].top);
    // The pop-up is placed in screen coordinates, while the row boxes are relative to this window.
    ClientToScreen(&Corner);
    ::SetWindowPos(m_memo.GetSafeHwnd(), HWND_TOP, Corner.x - 2, Corner.y - 2, 0, 0,
                   SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    return;
  }
  CWnd::OnTimer(Id);
}

void CPreviewWnd::OnHScroll(UINT Code, UINT Pos, CScrollBar *Bar) {
  const int Now = m_slider.GetPos();
  // Several scroll messages can arrive for one position; the picture is read again only when it
  // changed. During a show the next tick goes on from the new position.
  if (Now != m_nPosition) {
    m_nPosition = Now;
    ShowPicture();
  }
  CWnd::OnHScroll(Code, Pos, Bar);
}

void CPreviewWnd::OnMouseMove(UINT Flags, CPoint Point) {
  // The flag keeps further moves from restarting the 100 ms wait or replacing the starting point,
  // so the distance is measured from where the hover began.
  if (!m_bHover && !m_values[MemoRow].empty() && ::PtInRect(&m_valueRects[MemoRow], Point)) {
    SetTimer(HoverTimer, 100);
    ::GetCursorPos(&m_hoverPoint);
    m_bHover = true;
  }
  CWnd::OnMouseMove(Flags, Point);
}

} // namespace shelfview
