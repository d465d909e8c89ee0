/*
 * Runs the month calendar as a parent window over two lists, two buttons and 42 day cells. The
 * list selections are the record of the month shown: a change by button, list or showMonth() ends
 * in monthChanged(), which tells the parent and refills the cells. The selected capsule lives in
 * the cells; a cell reports a click by message, and the view clears the others and passes the
 * choice on. OnCreate has to build the children before OnSize places them, and OnPaint draws with
 * the layout OnSize leaves behind.
 */
#include "shelfview/app/calendar_view.h"

#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include <algorithm>
#include <cstdio>

namespace shelfview {

namespace {
constexpr UINT YearListId = 40000, MonthListId = 40001, PrevMonthId = 40002, NextMonthId = 40003;
constexpr const char *WeekdayNames[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
constexpr int ViewerProgram = 1;
constexpr int ListFieldHeight = 21;
} // namespace

BEGIN_MESSAGE_MAP(CCalenderView, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_BN_CLICKED(PrevMonthId, &CCalenderView::OnPrevMonth)
ON_BN_CLICKED(NextMonthId, &CCalenderView::OnNextMonth)
ON_CBN_SELCHANGE(YearListId, &CCalenderView::OnYearChanged)
ON_CBN_SELCHANGE(MonthListId, &CCalenderView::OnMonthChanged)
ON_REGISTERED_MESSAGE(viewmsg::SelChangeCalView, &CCalenderView::OnCellSelection)
ON_REGISTERED_MESSAGE(viewmsg::PlayStream, &CCalenderView::OnPlayStream)
END_MESSAGE_MAP()

CCalenderView::CCalenderView(ExplorerViewHost &Host) : Host(Host) { viewmsg::registerAll(); }

// The window has to go here, while the cells, lists and font its messages use still exist; the
// members are destroyed once this body ends.
CCalenderView::~CCalenderView() {
  if (GetSafeHwnd())
    DestroyWindow();
}

BOOL CCalenderView::Create(CWnd *Parent, const RECT &Place, UINT Id) {
  return CWnd::CreateEx(WS_EX_CLIENTEDGE, nullptr, "CalenderViewContainaer", WS_CHILD | WS_CLIPCHILDREN, Place,
                        Parent, Id);
}

BOOL CCalenderView::PreCreateWindow(CREATESTRUCT &cs) {
  Services.registerClass(cs);
  return CWnd::PreCreateWindow(cs);
}

int CCalenderView::OnCreate(LPCREATESTRUCT Create) {
  if (CWnd::OnCreate(Create) == -1)
    return -1;
  LOGFONT Bold{};
  Bold.lfHeight = -12;
  Bold.lfWeight = FW_BOLD;
  Bold.lfCharSet = 1;
  Bold.lfPitchAndFamily = 6;
  const std::string Face = resText(ids::CalendarFontFace);
  std::snprintf(Bold.lfFaceName, sizeof Bold.lfFaceName, "%s", Face.c_str());
  m_boldFont.CreateFontIndirect(&Bold);

  m_years.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 0, 80, 400), this, YearListId);
  m_months.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 0, 80, 400), this, MonthListId);
  CFont *Frame = CFont::FromHandle(Host.frameFont());
  m_years.SetFont(Frame, FALSE);
  m_months.SetFont(Frame, FALSE);
  // The list is made without CBS_SORT, so the names keep this order and the list index is the
  // month number less one.
  for (UINT Id = ids::MonthJanuary; Id < ids::MonthJanuary + 12; ++Id)
    m_months.AddString(resText(Id).c_str());
  m_prev.Create(resText(ids::PreviousMonth).c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 60, 21), this,
                PrevMonthId);
  m_next.Create(resText(ids::NextMonth).c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 60, 21), this,
                NextMonthId);
  m_prev.SetFont(Frame, FALSE);
  m_next.SetFont(Frame, FALSE);

  // The cells are handed a pointer to this image list, so it is declared before them in the class
  // and is destroyed after them.
  m_pictures.Create(ids::CalendarPictures, ThumbWidth, 0, RGB(255, 0, 255));
  for (int I = 0; I < CalendarCells; ++I) {
    m_cells[size_t(I)] = std::make_unique<CCalenderDayCell>(Host, &m_pictures);
    m_cells[size_t(I)]->Create(this, CRect(0, 0, 45, 65));
    m_cells[size_t(I)]->SetSundayColumn(I % 7 == 0);
  }

  SYSTEMTIME Now{};
  ::GetLocalTime(&Now);
  // The years are unsorted too and have no gaps, which lets year() and showMonth() count from
  // 1999: 2005 sits at index 6.
  for (int Year : calendarYears(Now.wYear))
    m_years.AddString(std::to_string(Year).c_str());
  m_years.SelectString(-1, std::to_string(Now.wYear).c_str());
  m_months.SetCurSel(Now.wMonth - 1);
  // The month is filled when the main view reloads the view on showing it.
  return 0;
}

void CCalenderView::OnSize(UINT Type, int Cx, int Cy) {
  CWnd::OnSize(Type, Cx, Cy);
  // Windows sends the first WM_SIZE after WM_CREATE, so the cells exist by the time they are
  // dereferenced below.
  m_layout = layoutCalendar(Cx, Cy, Host.Country);
  const auto place = [](CWnd &Control, const RECT &R) {
    Control.MoveWindow(R.left, R.top, R.right - R.left, R.bottom - R.top);
  };
  // The lists keep the 400-pixel drop-down they were made with; closed they
  // are as high as their field.
  const auto placeList = [](CComboBox &List, const RECT &R) {
    CRect Now;
    List.GetWindowRect(&Now);
    List.MoveWindow(R.left, R.top, R.right - R.left, std::min<int>(Now.Height(), ListFieldHeight));
  };
  placeList(m_years, m_layout.YearList);
  placeList(m_months, m_layout.MonthList);
  if (m_layout.ButtonsShown) {
    place(m_prev, m_layout.PrevButton);
    place(m_next, m_layout.NextButton);
  }
  m_prev.ShowWindow(m_layout.ButtonsShown ? SW_SHOW : SW_HIDE);
  m_next.ShowWindow(m_layout.ButtonsShown ? SW_SHOW : SW_HIDE);
  for (int I = 0; I < CalendarCells; ++I)
    place(*m_cells[size_t(I)], m_layout.cell(I));
}

void CCalenderView::OnPaint() {
  CPaintDC Dc(this);
  const COLORREF Header = Services.itemColor(0x10001, 2, 56, ::GetSysColor(COLOR_BTNSHADOW));
  const COLORREF Background = Services.itemColor(0x10001, 2, 255, ::GetSysColor(COLOR_BTNFACE));
  const COLORREF Sunday = Services.itemColor(0x40001, 2, 255, RGB(255, 0, 0));
  CRect Client;
  GetClientRect(&Client);
  // WS_CLIPCHILDREN keeps this fill off the lists, buttons and cells.
  Dc.FillSolidRect(&Client, Background);
  CFont *Old = Dc.SelectObject(&m_boldFont);
  Dc.SetBkMode(TRANSPARENT);
  for (int Column = 0; Column < 7; ++Column) {
    CRect Box(m_layout.header(Column));
    Dc.FillSolidRect(&Box, Header);
    Dc.SetTextColor(Column == 0 ? Sunday : RGB(255, 255, 255));
    Dc.DrawText(WeekdayNames[Column], -1, &Box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  Dc.SelectObject(Old);
}

MonthChoice CCalenderView::choice() const { return MonthChoice{m_years.GetCurSel(), m_months.GetCurSel()}; }

int CCalenderView::year() const { return CalendarBaseYear + m_years.GetCurSel(); }
int CCalenderView::month() const { return m_months.GetCurSel() + 1; }

// SetCurSel sends no CBN_SELCHANGE, so monthChanged() is called by hand, and only after both lists
// are set because the refill reads them.
void CCalenderView::choose(MonthChoice To) {
  m_years.SetCurSel(To.YearIndex);
  m_months.SetCurSel(To.MonthIndex);
  monthChanged();
}

bool CCalenderView::showMonth(int Year, int Month) {
  const int YearIndex = Year - CalendarBaseYear;
  if (YearIndex < 0 || YearIndex >= m_years.GetCount() || Month < 1 || Month > 12)
    return false;
  choose(MonthChoice{YearIndex, Month - 1});
  return true;
}

void CCalenderView::OnPrevMonth() {
  if (const auto To = previousMonth(choice()))
    choose(*To);
}

void CCalenderView::OnNextMonth() {
  if (const auto To = nextMonth(choice(), m_years.GetCount()))
    choose(*To);
}

void CCalenderView::OnYearChanged() { monthChanged(); }
void CCalenderView::OnMonthChanged() { monthChanged(); }

// SendMessage waits for the parent, so it hears that no capsule is chosen before the cells get
// their new days.
void CCalenderView::monthChanged() {
  tellParent(0, -3);
  FillMonth();
}

void CCalenderView::tellParent(WPARAM Tape, LPARAM Kind) {
  if (CWnd *Parent = GetParent())
    Parent->SendMessage(viewmsg::SetNewTapeID, Tape, Kind);
}

void CCalenderView::FillMonth() {
  const int Year = year(), Month = month();
  const auto Days = fillMonthCells(Year, Month);
  for (int I = 0; I < CalendarCells; ++I)
    m_cells[size_t(I)]->SetDate(Year, Month, Days[size_t(I)]);
}

int CCalenderView::GetSelectedCapsule() const {
  for (const auto &Cell : m_cells) {
    const int Tape = Cell->GetSelectedCapsule();
    if (Tape != -3)
      return Tape;
  }
  return -3;
}

// Out is left untouched when nothing is selected, so the caller must set it beforehand or ask
// HasSelection().
void CCalenderView::GetSelectedIds(uint32_t *Out) const {
  const int Tape = GetSelectedCapsule();
  if (Tape != -3 && Out)
    Out[0] = uint32_t(Tape);
}

// The clicked cell keeps its selection because its own day is passed. The others drop theirs
// before the parent hears of it, so a call back to GetSelectedCapsule() does not find an older
// choice. The day is kept to tell SelectCapsule() which cell to use if several list the capsule.
LRESULT CCalenderView::OnCellSelection(WPARAM Tape, LPARAM Day) {
  m_nSelectionDay = int(Day);
  for (auto &Cell : m_cells)
    Cell->DeselectUnlessDay(int(Day));
  if (Host.Api)
    Host.Api->SetCalendarDay(DWORD(Tape), year(), month(), int(Day));
  tellParent(Tape, 0);
  return 1;
}

void CCalenderView::SelectCapsule(DWORD TapeID) {
  for (auto &Cell : m_cells)
    Cell->SelectCapsule(TapeID, m_nSelectionDay);
  if (Host.Api)
    Host.Api->SetCalendarDay(TapeID, year(), month(), m_nSelectionDay);
  tellParent(TapeID, 0);
}

// The selection is read before the refill and checked after it, since the capsule may be gone. In
// that case -3 goes through SelectCapsule(), where a cell that does not list it drops its
// selection; the parent then gets it as the DWORD 4294967293 with kind 0, unlike the (0, -3) of a
// month change.
void CCalenderView::Reload() {
  CWaitCursor Wait;
  int Tape = GetSelectedCapsule();
  FillMonth();
  if (!Host.Api || !Host.Api->HasCapsule(DWORD(Tape)))
    Tape = -3;
  SelectCapsule(DWORD(Tape));
}

// The lists keep their month, so Reload() can bring the days back.
void CCalenderView::Clear() {
  for (auto &Cell : m_cells)
    Cell->SetDate(year(), month(), 0);
}

LRESULT CCalenderView::OnPlayStream(WPARAM, LPARAM) {
  Host.startProgram(ViewerProgram, formatText("/play %d", {GetSelectedCapsule()}));
  return 1;
}

void CCalenderView::DeleteSelectedCapsule() {
  const int Tape = GetSelectedCapsule();
  if (Tape == -3 || !Host.Api || !Host.ConfirmDelete)
    return;
  const DWORD Id = DWORD(Tape);
  // The movie-only choice is offered when none of the four tests holds. The answer is combined
  // with the offer again below, so it counts only if it was offered.
  const bool MovieOnlyOffered = !(Host.Api->IsReservedCapsule(Id) || Host.Api->IsListCapsule(Id) ||
                                  Host.Api->IsUnplayableCapsule(Id) || Host.Api->IsStatusNine(Id));
  bool MovieOnly = false;
  if (Host.ConfirmDelete(Host.Api->GetCapsuleName(Id), MovieOnlyOffered, MovieOnly) != IDOK)
    return;
  int Result = 0;
  {
    CWaitCursor Wait;
    Result = Host.Api->DeleteCapsule(Id, MovieOnlyOffered && MovieOnly, false);
  }
  if (Result != 0)
    return;
  Host.Api->RebuildIndex();
  // The cells still hold the old selection here; Reload() selects it again if HasCapsule() still
  // knows it, and otherwise drops it.
  Reload();
}

} // namespace shelfview
