/*
 * Keeps a small picture of free recording time and disk use up to date. Mode changes, cabinet
 * changes and the timer do not read the library themselves but post DiskInfoUpdate; its handler
 * calls refresh, which stores texts and the used share and invalidates the window. OnPaint then
 * draws from those members alone, so painting does not query the library. Cabinet 0 stands for the
 * whole library. OnCreate must fix the layout and the qualities first, as both refresh and OnPaint
 * rely on them.
 */
#include "shelfview/app/disk_info_pane.h"

#include "shelfview/app/explorer_flags.h"
#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include "lookup/qualtab/qualtab.h"

namespace shelfview {

namespace {

constexpr const char *Section = "Settings";
constexpr const char *ModeEntry = "DiskInformationMode";

// Without an application object, or without a stored entry, the library mode applies.
int storedMode() {
  CWinApp *App = AfxGetApp();
  return App ? int(App->GetProfileInt(Section, ModeEntry, DiskModeLibrary)) : DiskModeLibrary;
}

void storeMode(int Mode) {
  if (CWinApp *App = AfxGetApp())
    App->WriteProfileInt(Section, ModeEntry, Mode);
}

// The used or free sector of Box's ellipse, moved Dy pixels down. The used
// one runs from the leftmost point round through the top to the end point.
// A sector whose ends fall together is the whole ellipse or nothing, by
// the share.
void sector(CDC &Dc, const PieGeometry &P, const RECT &Box, int UsedShare, bool Used, int Dy) {
  // Share 0 makes the used sector empty and the free one whole; share 10000 does the reverse.
  // These cases are split off because Pie draws the full ellipse when both its end points lie in
  // the same direction.
  const bool Empty = Used ? UsedShare <= 0 : !P.DrawFreeTop;
  const bool Whole = Used ? !P.DrawFreeTop : UsedShare <= 0;
  if (Empty)
    return;
  if (Whole) {
    Dc.Ellipse(Box.left, Box.top + Dy, Box.right, Box.bottom + Dy);
    return;
  }
  // Pie runs counterclockwise by default, while the used sector is defined clockwise from the
  // left, so its ends are swapped. At share 2500 the end point is at the top, and going from there
  // back to the left covers the upper left quarter.
  const POINT From = Used ? P.End : P.Left, To = Used ? P.Left : P.End;
  ::Pie(Dc.GetSafeHdc(), Box.left, Box.top + Dy, Box.right, Box.bottom + Dy, From.x, From.y + Dy, To.x, To.y + Dy);
}

} // namespace

BEGIN_MESSAGE_MAP(CDiskInfoPane, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_TIMER()
ON_REGISTERED_MESSAGE(viewmsg::DiskInfoUpdate, &CDiskInfoPane::OnUpdate)
END_MESSAGE_MAP()

CDiskInfoPane::CDiskInfoPane(ExplorerViewHost &Host) : Host(Host) { viewmsg::registerAll(); }

// The window is destroyed here, while the members its handlers use still exist.
CDiskInfoPane::~CDiskInfoPane() {
  if (GetSafeHwnd())
    DestroyWindow();
}

BOOL CDiskInfoPane::Create(CWnd *Parent, const RECT &Place, UINT Id) {
  return CWnd::Create(nullptr, "Disk Information", WS_CHILD | WS_VISIBLE, Place, Parent, Id);
}

BOOL CDiskInfoPane::PreCreateWindow(CREATESTRUCT &cs) {
  Services.registerClass(cs);
  return CWnd::PreCreateWindow(cs);
}

int CDiskInfoPane::OnCreate(LPCREATESTRUCT Create) {
  if (CWnd::OnCreate(Create) == -1)
    return -1;
  // The layout is computed once from the creation size; the pane has no size handler that would
  // renew it.
  m_layout = layoutDiskPane(Create->cx, Create->cy, Host.Country);
  m_strTitle = resText(ids::DiskTitleDefault);
  for (int Row = 0; Row < 3; ++Row) {
    // A quality of -1 marks a row that is not drawn; without a library object that holds for all
    // three.
    m_qualities[size_t(Row)] = Host.Api ? Host.Api->m_anQuality[Row] : -1;
    if (m_qualities[size_t(Row)] < 0)
      continue;
    char Caption[1024] = "";
    QualtabGetCaptionFromTQ(Caption, m_qualities[size_t(Row)]);
    // The last byte is set so that the caption ends within the buffer however much was written.
    Caption[sizeof Caption - 1] = '\0';
    m_labels[size_t(Row)] = Caption;
    m_values[size_t(Row)] = "--";
  }
  m_strUsage = resText(ids::DiskUsageCaption);
  // m_nMode is still -1 here, so even the default mode gets past SetMode's early return and
  // requests the first figures.
  SetMode(storedMode());
  SetTimer(RefreshTimer, 10000);
  return 0;
}

// Sets the title and cabinet for a mode, requests new figures and saves the mode. An unknown value
// is saved in its normalized form: 7 is stored as 1001.
void CDiskInfoPane::SetMode(int Mode) {
  if (Mode == m_nMode)
    return;
  const int Known = normalizeDiskMode(Mode);
  switch (Known) {
  case DiskModeLibrary:
    m_strTitle = resText(ids::DiskTitleLibrary);
    m_nCabinet = 0;
    break;
  case DiskModeChosenCabinet:
    m_strTitle = resText(ids::DiskTitleCabinet);
    // Coming from the library mode there is no cabinet yet, so the default one is shown until
    // SetCabinet names another. A cabinet already set is kept.
    if (m_nCabinet == 0 && Host.Api)
      m_nCabinet = Host.Api->GetDefaultCabinet();
    break;
  default:
    m_strTitle = resText(ids::DiskTitleDefault);
    // A mode the pane does not know keeps the cabinet it describes, unless
    // that is the whole library: the title names the default cabinet, so
    // the figures are the default cabinet's too.
    if ((Mode == DiskModeDefaultCabinet || m_nCabinet == 0) && Host.Api)
      m_nCabinet = Host.Api->GetDefaultCabinet();
    break;
  }
  m_nMode = Known;
  // Posting, unlike a direct call, lets OnCreate finish before the first refresh runs.
  PostMessage(viewmsg::DiskInfoUpdate);
  storeMode(m_nMode);
}

void CDiskInfoPane::SetCabinet(DWORD CabinetID) {
  // In the other two modes the cabinet follows from the mode, so a choice made elsewhere must not
  // replace it.
  if (m_nMode != DiskModeChosenCabinet)
    return;
  m_nCabinet = CabinetID;
  PostMessage(viewmsg::DiskInfoUpdate);
}

void CDiskInfoPane::OnTimer(UINT_PTR Id) {
  if (Id == RefreshTimer) {
    PostMessage(viewmsg::DiskInfoUpdate);
    return;
  }
  CWnd::OnTimer(Id);
}

LRESULT CDiskInfoPane::OnUpdate(WPARAM, LPARAM) {
  refresh();
  return 0;
}

// While the explorer is busy the library is left alone and the old figures are simply painted
// again.
void CDiskInfoPane::refresh() {
  CTapeApi *Api = Host.Api;
  if (!explorerFlags().Busy && Api) {
    ++m_nRefreshes;
    uint64_t Total = 0, Used = 0;
    // The third argument selects the figure: -1 the total, -2 the used space, a quality its
    // remaining time in milliseconds. The replacement cabinet is settled before the used space is
    // read, so that total, used and times describe the same cabinet.
    if (!Api->GetCabinetSpace(Total, m_nCabinet, -1) && m_nMode == DiskModeChosenCabinet &&
        !Api->IsLocalCabinet(m_nCabinet, false)) {
      // A cabinet on a removed medium: describe the default one instead.
      m_nCabinet = Api->GetDefaultCabinet();
      Api->GetCabinetSpace(Total, m_nCabinet, -1);
    }
    Api->GetCabinetSpace(Used, m_nCabinet, -2);
    m_nUsedShare = usedShareOf(Total, Used);
    for (int Row = 0; Row < 3; ++Row) {
      const int Quality = m_qualities[size_t(Row)];
      if (Quality < 0 && Row > 0)
        continue;
      uint64_t Time = 0;
      Api->GetCabinetSpace(Time, m_nCabinet, Quality);
      const HoursMinutes T = hoursMinutesOf(Time);
      m_values[size_t(Row)] = resFormat(ids::DiskTimeLeft, {T.Hours, T.Minutes});
    }
    // Set after the replacement above, so the title names the cabinet that the figures belong to.
    if (m_nMode == DiskModeChosenCabinet)
      m_strTitle = resText(ids::DiskTitleCabinet) + Api->GetCabinetDbName(m_nCabinet);
  }
  Invalidate();
}

void CDiskInfoPane::OnPaint() {
  CPaintDC Dc(this);
  const COLORREF Background = Services.color(15, ::GetSysColor(COLOR_BTNFACE));
  const COLORREF Text = Services.color(18, ::GetSysColor(COLOR_BTNTEXT));
  CRect Client;
  GetClientRect(&Client);
  Dc.FillSolidRect(&Client, Background);
  Dc.SetBkColor(Background);
  Dc.SetTextColor(Text);
  CFont *Old = Dc.SelectObject(CFont::FromHandle(Host.frameFont()));
  // Box is a copy because DrawText takes a rectangle it may change, and the layout must survive
  // for the next paint.
  RECT Box = m_layout.Title;
  Dc.DrawText(m_strTitle.c_str(), -1, &Box, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  for (int Row = 0; Row < 3; ++Row) {
    if (m_qualities[size_t(Row)] < 0)
      continue;
    Box = m_layout.Label[Row];
    Dc.DrawText(m_labels[size_t(Row)].c_str(), -1, &Box, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    Box = m_layout.Value[Row];
    Dc.DrawText(m_values[size_t(Row)].c_str(), -1, &Box, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
  }
  Box = m_layout.Usage;
  Dc.DrawText(m_strUsage.c_str(), -1, &Box, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  Dc.SelectObject(Old);
  paintPie(Dc);
}

// Builds the solid from back to front: bottom face, side, top face. Each layer covers most of the
// one before, so the order cannot be changed.
void CDiskInfoPane::paintPie(CDC &Dc) {
  const COLORREF UsedColor = Services.itemColor(0x10001, 2, 128, RGB(0x57, 0x57, 0x57));
  const COLORREF FreeColor = Services.itemColor(0x10001, 2, 239, RGB(0xC4, 0xC4, 0xC4));
  const COLORREF UsedSide = Services.itemColor(0x10001, 2, 99, RGB(0x1E, 0x1E, 0x1E));
  const COLORREF FreeSide = Services.itemColor(0x10001, 2, 172, RGB(0x7A, 0x7A, 0x7A));
  CBrush UsedBrush, FreeBrush;
  UsedBrush.CreateSolidBrush(UsedColor);
  FreeBrush.CreateSolidBrush(FreeColor);
  CPen Black, UsedPen, FreePen;
  Black.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  UsedPen.CreatePen(PS_SOLID, 1, UsedSide);
  FreePen.CreatePen(PS_SOLID, 1, FreeSide);
  const RECT &Box = m_layout.Pie;
  const PieGeometry P = pieGeometry(Box, m_nUsedShare);
  const int Share = m_nUsedShare;
  CPen *OldPen = Dc.SelectObject(&Black);
  CBrush *OldBrush = Dc.SelectObject(&UsedBrush);
  // The bottom face, 12 pixels down.
  sector(Dc, P, Box, Share, true, 12);
  Dc.SelectObject(&FreeBrush);
  sector(Dc, P, Box, Share, false, 12);
  // The side, from the bottom up.
  for (int Depth = 11; Depth >= 1; --Depth) {
    // Each pass lies one pixel higher and hides all but the lower rim of the last. The rims left
    // over, drawn in the side pens, add up to the shaded side.
    Dc.SelectObject(&FreePen);
    Dc.SelectObject(&FreeBrush);
    sector(Dc, P, Box, Share, false, Depth);
    Dc.SelectObject(&UsedPen);
    Dc.SelectObject(&UsedBrush);
    sector(Dc, P, Box, Share, true, Depth);
  }
  // The top face: the whole ellipse used, the free sector over it.
  Dc.SelectObject(&Black);
  Dc.SelectObject(&UsedBrush);
  Dc.Ellipse(&Box);
  Dc.MoveTo(P.Left);
  Dc.LineTo(P.Left.x, P.Left.y + 15);
  // The right edge of a GDI ellipse is exclusive, so its outermost pixel is at right - 1.
  Dc.MoveTo(Box.right - 1, P.Cy);
  Dc.LineTo(Box.right - 1, P.Cy + 12);
  if (P.DrawFreeTop) {
    Dc.SelectObject(&FreeBrush);
    sector(Dc, P, Box, Share, false, 0);
    // Past half, the end point lies on the front edge, where the side is visible, and the border
    // between the sectors is carried down it. At 7500 it is the lowest point of the ellipse; at
    // 2500 it is at the back and needs no line.
    if (Share > 5000) {
      Dc.MoveTo(P.End);
      Dc.LineTo(P.End.x, P.End.y + 12);
    }
  }
  // The old brush and pen go back before the local ones are destroyed, since GDI objects must not
  // be deleted while selected.
  Dc.SelectObject(OldBrush);
  Dc.SelectObject(OldPen);
}

} // namespace shelfview
