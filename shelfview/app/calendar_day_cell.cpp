/*
 * Paints one day of a month calendar and handles its mouse input: the day number, a strip of
 * capsule thumbnails along the bottom, their tooltips and two scroll buttons. SetDate loads the
 * day's capsule ids and resets the rest of the state. The first visible and the selected thumbnail
 * are both indexes into that id list, so painting, hit testing and tooltips agree only while they
 * share the same list, scroll position and cell height. A click reports the selection to the
 * parent by message, and a scroll posts a tooltip rebuild to the cell itself.
 */
#include "shelfview/app/calendar_day_cell.h"

#include "shelfview/app/calendar_logic.h"
#include "shelfview/res/resource_ids.h"

#include <algorithm>
#include <array>

namespace shelfview {

namespace {
constexpr UINT PrevButtonId = 33001, NextButtonId = 33002;
constexpr UINT FirstToolId = 41000;
constexpr UINT PlayCommand = 32771;
// Index into the picture list passed to the constructor; paintThumbnails uses image 0 for reserved
// capsules.
constexpr int LockedImage = 1;

// The memory device the cells copy their pictures from: one for all of
// them (user-interface thread only), as a month repaints 42 cells at once.
CDC &stripDc() {
  static CDC Memory;
  // Made on first use and then reused. A fresh memory device holds only a one-pixel bitmap, so the
  // caller selects its own before copying.
  if (!Memory.GetSafeHdc())
    Memory.CreateCompatibleDC(nullptr);
  return Memory;
}
} // namespace

// The tooltip message has no fixed number: its entry is matched through the variable, and the
// constructor calls registerAll() before a window exists.
BEGIN_MESSAGE_MAP(CCalenderDayCell, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_DRAWITEM()
ON_BN_CLICKED(PrevButtonId, &CCalenderDayCell::OnPrev)
ON_BN_CLICKED(NextButtonId, &CCalenderDayCell::OnNext)
ON_REGISTERED_MESSAGE(viewmsg::UpdateToolTips, &CCalenderDayCell::OnUpdateToolTips)
END_MESSAGE_MAP()

CCalenderDayCell::CCalenderDayCell(ExplorerViewHost &Host, CImageList *Pictures) : Host(Host), m_pPictures(Pictures) { viewmsg::registerAll(); }

// The window goes while the object is still a complete day cell, so the messages of its
// destruction still reach this class's handlers.
CCalenderDayCell::~CCalenderDayCell() {
  if (GetSafeHwnd())
    DestroyWindow();
}

BOOL CCalenderDayCell::Create(CWnd *Parent, const RECT &Place) {
  return CWnd::Create(nullptr, "0", WS_CHILD | WS_VISIBLE, Place, Parent, 0xFFFF);
}

BOOL CCalenderDayCell::PreCreateWindow(CREATESTRUCT &cs) {
  Services.registerClass(cs);
  // OnPaint fills the whole client area. Without this style the fill would also cover the two
  // buttons.
  cs.style |= WS_CLIPCHILDREN;
  return CWnd::PreCreateWindow(cs);
}

BOOL CCalenderDayCell::PreTranslateMessage(MSG *pMsg) {
  switch (pMsg->message) {
  case WM_MOUSEMOVE:
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
    // The tools are rectangles inside this window, so the tooltip control learns of the mouse only
    // through these relayed messages. The handle is tested because messages can arrive before
    // OnCreate has made the control.
    if (m_toolTips.GetSafeHwnd())
      m_toolTips.RelayEvent(pMsg);
    break;
  default:
    break;
  }
  return CWnd::PreTranslateMessage(pMsg);
}

int CCalenderDayCell::OnCreate(LPCREATESTRUCT) {
  // A provisional size; OnSize gives the buttons their real place and 15 by 16 pixels.
  const CRect Small(0, 0, 22, 18);
  m_prev.Create("PREV", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, Small, this, PrevButtonId);
  m_next.Create("NEXT", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, Small, this, NextButtonId);
  const LONG PrevAttached =
      AttachButton(m_buttonService, m_prev.GetSafeHwnd(), 0x03030104, 256, 0x03000000, 0x30001, &m_nPrevHandle);
  const LONG NextAttached =
      AttachButton(m_buttonService, m_next.GetSafeHwnd(), 0x03040104, 256, 0x03000000, 0x30000, &m_nNextHandle);
  // The button service gives the two buttons their arrow looks; without it
  // the words would not fit 15 pixels, so the cell draws the arrows itself.
  if (PrevAttached != 0 || NextAttached != 0) {
    // One failed attachment switches both buttons to OnDrawItem. The button type is a number
    // rather than a set of flags, so the old type bits must be cleared first.
    m_prev.ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    m_next.ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
  }
  // TTS_NOPREFIX keeps an ampersand in a capsule name visible.
  m_toolTips.Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX);
  // Hidden until a day with capsules is shown.
  m_prev.ShowWindow(SW_HIDE);
  m_next.ShowWindow(SW_HIDE);
  return 0;
}

void CCalenderDayCell::OnSize(UINT Type, int Cx, int Cy) {
  CWnd::OnSize(Type, Cx, Cy);
  m_nHeight = Cy;
  if (m_prev.GetSafeHwnd()) {
    // The buttons end where the strip begins. In a cell 100 wide and 90 high, PREV covers x 67 to
    // 82, NEXT x 82 to 97, both y 38 to 54, and the strip starts at y 54.
    m_prev.MoveWindow(Cx - 33, Cy - 52, 15, 16);
    m_next.MoveWindow(Cx - 18, Cy - 52, 15, 16);
  }
  m_rcStrip = CRect(0, Cy - 36, Cx, Cy);
  // The tool rectangles derive from the height, so they are rebuilt after it changes.
  UpdateToolTips();
}

void CCalenderDayCell::SetDate(int Year, int Month, int Day) {
  m_nYear = Year;
  m_nMonth = Month;
  m_nDay = Day;
  SYSTEMTIME Now{};
  ::GetLocalTime(&Now);
  m_bToday = Day == Now.wDay && Month == Now.wMonth && Year == Now.wYear;
  // A blank cell keeps no capsules of the month shown before: a click on
  // its empty strip would select one nobody sees.
  m_aIds.clear();
  // halfPicture notices only a change in the number of capsules. Without this clear, a new day
  // with the same count would show the previous day's pictures.
  m_aPictures.clear();
  m_nSelected = -1;
  if (Day != 0) {
    const int Count = Host.Api ? Host.Api->CountCapsulesOfDay(Year, Month, Day) : 0;
    if (Count > 0) {
      // The buffer must have its full size first, because the library writes the ids straight into
      // it.
      m_aIds.resize(size_t(Count));
      Host.Api->GetCapsulesOfDay(Year, Month, Day, m_aIds.data());
    }
  }
  const bool Buttons = Day != 0 && !m_aIds.empty();
  if (m_prev.GetSafeHwnd()) {
    m_prev.ShowWindow(Buttons ? SW_SHOW : SW_HIDE);
    m_next.ShowWindow(Buttons ? SW_SHOW : SW_HIDE);
  }
  // Must precede UpdateToolTips, which reads ids starting at this index; an old scroll position
  // could lie beyond the new list.
  m_nFirstVisible = 0;
  UpdateToolTips();
  if (GetSafeHwnd())
    Invalidate();
}

void CCalenderDayCell::DeselectUnlessDay(int Day) {
  if (m_nDay == Day || m_nSelected < 0)
    return;
  // The parent is not told, unlike in selectIndex.
  m_nSelected = -1;
  InvalidateRect(&m_rcStrip);
}

int CCalenderDayCell::GetSelectedCapsule() const {
  // Without a valid selection the result is -3, so callers must test for it before using the value
  // as an id.
  if (m_nSelected < 0 || m_nSelected >= int(m_aIds.size()))
    return -3;
  return int(m_aIds[size_t(m_nSelected)]);
}

// An unknown capsule clears the selection whatever the filter says. A known one is selected only
// if DayFilter is 0 or this cell's day; otherwise the selection stays as it was. No message goes
// to the parent.
void CCalenderDayCell::SelectCapsule(DWORD TapeID, int DayFilter) {
  const auto Found = std::find(m_aIds.begin(), m_aIds.end(), TapeID);
  if (Found == m_aIds.end()) {
    if (m_nSelected >= 0) {
      m_nSelected = -1;
      InvalidateRect(&m_rcStrip);
    }
    return;
  }
  if (DayFilter != 0 && DayFilter != m_nDay)
    return;
  m_nSelected = int(Found - m_aIds.begin());
  // Scrolls the capsule to the left end: selecting index 4 of 6 leaves 4 and 5 as the candidates
  // for display.
  m_nFirstVisible = m_nSelected;
  UpdateToolTips();
  InvalidateRect(&m_rcStrip);
}

void CCalenderDayCell::UpdateToolTips() {
  if (!m_toolTips.GetSafeHwnd())
    return;
  // Tool ids run without gaps from FirstToolId, so the count alone identifies them: three tools
  // are removed as 41002, 41001, 41000. Adding tools under another numbering would break this.
  for (int Position = m_toolTips.GetToolCount() - 1; Position >= 0; --Position)
    m_toolTips.DelTool(this, FirstToolId + UINT(Position));
  const int Tips = cellToolTipCount(m_nDay, int(m_aIds.size()), m_nFirstVisible);
  if (Tips == 0) {
    m_toolTips.Activate(FALSE);
    return;
  }
  for (int Position = 0; Position < Tips; ++Position) {
    const RECT Place = thumbRect(m_nHeight, Position);
    // Ids are loaded only through Host.Api, so a list with entries implies it was present. The tip
    // count must keep this index inside the list, as it is not checked here.
    const std::string Name = Host.Api->GetCapsuleName(m_aIds[size_t(m_nFirstVisible + Position)]);
    m_toolTips.AddTool(this, Name.c_str(), &Place, FirstToolId + UINT(Position));
  }
  m_toolTips.Activate(TRUE);
}

LRESULT CCalenderDayCell::OnUpdateToolTips(WPARAM, LPARAM) {
  UpdateToolTips();
  return 1;
}

// The paint covers the whole cell: no erase first.
BOOL CCalenderDayCell::OnEraseBkgnd(CDC *) { return TRUE; }

void CCalenderDayCell::OnPaint() {
  CPaintDC Dc(this);
  CRect Client;
  GetClientRect(&Client);
  const COLORREF Blank = Services.itemColor(0x10001, 2, 255, ::GetSysColor(COLOR_BTNFACE));
  if (m_nDay == 0) {
    Dc.FillSolidRect(&Client, Blank);
  } else {
    const COLORREF Back =
        m_bToday ? Services.itemColor(0x10003, 2, 255, ::GetSysColor(COLOR_WINDOW)) : RGB(255, 255, 255);
    Dc.FillSolidRect(&Client, Back);
    const COLORREF Number = m_bSunday ? Services.itemColor(0x40001, 2, 189, RGB(255, 0, 0))
                                      : Services.itemColor(0x30001, 2, 20, RGB(0, 0, 0));
    Dc.SetBkMode(TRANSPARENT);
    Dc.SetTextColor(Number);
    // The font stays the host's: the wrapper from FromHandle does not delete it, and the old font
    // is put back before the device goes.
    CFont *Old = Dc.SelectObject(CFont::FromHandle(Host.frameFont()));
    const std::string Text = std::to_string(m_nDay);
    Dc.TextOut(1, 0, Text.c_str(), int(Text.size()));
    Dc.SelectObject(Old);
    paintThumbnails(Dc);
  }
  // Drawn last, so that neither the background nor a thumbnail covers the border.
  Dc.FrameRect(&Client, CBrush::FromHandle(static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH))));
}

void CCalenderDayCell::paintThumbnails(CDC &Dc) {
  if (!Host.Api || m_aIds.empty())
    return;
  CRect Client;
  GetClientRect(&Client);
  const COLORREF Selection = Services.color(13, ::GetSysColor(COLOR_HIGHLIGHT));
  CDC &Memory = stripDc();
  // Index walks the day's list while Position counts places on screen from 0. With first visible
  // 2, capsule 2 is drawn at place 0.
  for (int Index = m_nFirstVisible, Position = 0; Index < int(m_aIds.size()); ++Index, ++Position) {
    const RECT Place = thumbRect(m_nHeight, Position);
    if (Place.left >= Client.right)
      break; // the rest lies beyond the right edge
    const DWORD Tape = m_aIds[size_t(Index)];
    if (Index == m_nSelected) {
      CRect Around(Place);
      // The picture is drawn over the middle of this fill, leaving a two-pixel border in the
      // selection colour.
      Around.InflateRect(2, 2);
      Dc.FillSolidRect(&Around, Selection);
    }
    const bool Reserved = Host.Api->IsReservedCapsule(Tape);
    if ((Reserved || Host.Api->HasPassword(Tape)) && m_pPictures && m_pPictures->GetSafeHandle()) {
      m_pPictures->Draw(&Dc, Reserved ? 0 : LockedImage, CPoint(Place.left, Place.top), ILD_NORMAL);
      continue;
    }
    CBitmap *Previous = Memory.SelectObject(halfPicture(Dc, Index));
    Dc.BitBlt(Place.left, Place.top, ThumbWidth, ThumbHeight, &Memory, 0, 0, SRCCOPY);
    // The device is shared by the cells, and a bitmap cannot be deleted while selected into one;
    // SetDate may drop this picture later.
    Memory.SelectObject(Previous);
  }
}

void CCalenderDayCell::OnDrawItem(int Id, LPDRAWITEMSTRUCT Item) {
  if (!Item || (Id != int(PrevButtonId) && Id != int(NextButtonId))) {
    Default();
    return;
  }
  RECT Face = Item->rcItem;
  const bool Pushed = (Item->itemState & ODS_SELECTED) != 0;
  ::DrawFrameControl(Item->hDC, &Face, DFC_BUTTON, DFCS_BUTTONPUSH | (Pushed ? DFCS_PUSHED : 0));
  const int Cx = (Face.left + Face.right) / 2 + (Pushed ? 1 : 0), Cy = (Face.top + Face.bottom) / 2 + (Pushed ? 1 : 0);
  const int Dir = Id == int(PrevButtonId) ? -1 : 1;
  // For a 15 by 16 face the centre is (7, 8): PREV has its tip at (5, 8) and its base at x 9 from
  // y 4 to 12, and NEXT is the mirror image. A pushed button shifts the arrow by one pixel each
  // way.
  const POINT Arrow[3] = {{Cx + 2 * Dir, Cy}, {Cx - 2 * Dir, Cy - 4}, {Cx - 2 * Dir, Cy + 4}};
  HBRUSH Brush = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  HPEN Pen = static_cast<HPEN>(::GetStockObject(BLACK_PEN));
  HGDIOBJ OldBrush = ::SelectObject(Item->hDC, Brush), OldPen = ::SelectObject(Item->hDC, Pen);
  ::Polygon(Item->hDC, Arrow, 3);
  ::SelectObject(Item->hDC, OldBrush);
  ::SelectObject(Item->hDC, OldPen);
}

CBitmap *CCalenderDayCell::halfPicture(CDC &Dc, int Index) {
  // The day's pictures are read once per load and kept as bitmaps of the
  // device: scrolling, selecting and exposure repaint them with one copy.
  if (m_aPictures.size() != m_aIds.size())
    m_aPictures.resize(m_aIds.size());
  // The cell keeps ownership; the returned pointer is good only until SetDate clears the list.
  std::unique_ptr<CBitmap> &Picture = m_aPictures[size_t(Index)];
  if (!Picture) {
    // Zeroed because the result of the read is not tested: if nothing is written, halveThumbnail
    // still gets defined bytes.
    std::array<uint8_t, CTapeApi::kThumbnailBytes> Full{};
    std::array<uint8_t, HalfThumbBytes> Half{};
    Host.Api->GetIndexThumbnail(m_aIds[size_t(Index)], -2, Full.data(), false);
    halveThumbnail(Full.data(), Half.data());
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info.bmiHeader.biWidth = ThumbWidth;
    // A positive height means the rows are stored bottom-up.
    Info.bmiHeader.biHeight = ThumbHeight;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 24;
    Info.bmiHeader.biCompression = BI_RGB;
    Picture = std::make_unique<CBitmap>();
    Picture->Attach(::CreateDIBitmap(Dc.GetSafeHdc(), &Info.bmiHeader, CBM_INIT, Half.data(), &Info, DIB_RGB_COLORS));
  }
  return Picture.get();
}

int CCalenderDayCell::hit(CPoint Point) const {
  return hitThumbnail(Point, m_nHeight, m_nFirstVisible, int(m_aIds.size()));
}

void CCalenderDayCell::selectIndex(int Index) {
  m_nSelected = Index;
  // SendMessage returns only after the parent has handled the selection. That handler must not
  // reload this cell, because the mouse handlers use the same index again afterwards.
  if (CWnd *Parent = GetParent())
    Parent->SendMessage(viewmsg::SelChangeCalView, WPARAM(m_aIds[size_t(Index)]), LPARAM(m_nDay));
  InvalidateRect(&m_rcStrip);
}

void CCalenderDayCell::OnLButtonDown(UINT Flags, CPoint Point) {
  const int Index = hit(Point);
  if (Index >= 0) {
    selectIndex(Index);
    if (Host.DragCapsule)
      Host.DragCapsule(m_aIds[size_t(Index)]);
  }
  CWnd::OnLButtonDown(Flags, Point);
}

void CCalenderDayCell::OnRButtonDown(UINT Flags, CPoint Point) {
  HMENU Menu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(ids::ContextMenus));
  const int Index = hit(Point);
  if (Index >= 0) {
    selectIndex(Index);
    // Paints the new highlight at once, before the menu opens.
    UpdateWindow();
    if (Menu) {
      CPoint Screen = Point;
      ClientToScreen(&Screen);
      const int Sub = Host.Api->IsListCapsule(m_aIds[size_t(Index)]) ? 3 : 1;
      Host.trackPopup(::GetSubMenu(Menu, Sub), Screen);
    }
  }
  CWnd::OnRButtonDown(Flags, Point);
  // The submenu belongs to this menu, so it may be destroyed only after trackPopup is done with
  // it.
  if (Menu)
    ::DestroyMenu(Menu);
}

void CCalenderDayCell::OnLButtonDblClk(UINT Flags, CPoint Point) {
  // Plays the selected capsule without a new hit test; the command itself carries no capsule id.
  if (m_nSelected >= 0 && m_nSelected < int(m_aIds.size()) && Host.MainWindow)
    ::SendMessage(Host.MainWindow, WM_COMMAND, PlayCommand, 0);
  CWnd::OnLButtonDblClk(Flags, Point);
}

void CCalenderDayCell::OnPrev() {
  const auto First = scrollPrev(m_nFirstVisible);
  // Tests whether a move is possible, not its target: scrolling back to index 0 is still a move.
  if (!First)
    return;
  m_nFirstVisible = *First;
  // Posted, so the tools are rebuilt after this click handler has returned. The selection is kept
  // even if it scrolls out of view.
  PostMessage(viewmsg::UpdateToolTips);
  InvalidateRect(&m_rcStrip);
}

void CCalenderDayCell::OnNext() {
  const auto First = scrollNext(m_nFirstVisible, int(m_aIds.size()));
  if (!First)
    return;
  m_nFirstVisible = *First;
  PostMessage(viewmsg::UpdateToolTips);
  InvalidateRect(&m_rcStrip);
}

} // namespace shelfview
