// CCalenderView: the explorer's month calendar (view mode 2). A year list,
// a month list and two buttons choose the month; 42 day cells show its days
// with the thumbnails of their capsules. A capsule chosen in a cell becomes
// the explorer's current capsule: the view tells the main view (its parent)
// with SetNewTapeID, and (0, -3) whenever the month changes.
#pragma once

#include "shelfview/app/calendar_day_cell.h"
#include "shelfview/app/calendar_logic.h"
#include "shelfview/app/view_host.h"

#include "platform/mfc/mfc.h"

#include <array>
#include <memory>

namespace shelfview {

class CCalenderView : public CWnd {
public:
  explicit CCalenderView(ExplorerViewHost &Host);
  ~CCalenderView() override;

  BOOL Create(CWnd *Parent, const RECT &Place, UINT Id);

  void SelectCapsule(DWORD TapeID);
  // The capsule selected in the first cell that has one, or -3.
  int GetSelectedCapsule() const;
  bool HasSelection() const { return GetSelectedCapsule() != -3; }
  void GetSelectedIds(uint32_t *Out) const;
  void DeleteSelectedCapsule();
  void Reload();
  void Clear();

  // The month shown (1999 + year index, month 1 to 12).
  int year() const;
  int month() const;
  // Selects a month as the user would (nothing when it is not listed).
  bool showMonth(int Year, int Month);
  CCalenderDayCell &cell(int Index) { return *m_cells[size_t(Index)]; }
  CComboBox &yearList() { return m_years; }
  CComboBox &monthList() { return m_months; }
  CButton &prevButton() { return m_prev; }
  CButton &nextButton() { return m_next; }
  int selectionDay() const { return m_nSelectionDay; }

protected:
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  afx_msg int OnCreate(LPCREATESTRUCT Create);
  afx_msg void OnSize(UINT Type, int Cx, int Cy);
  afx_msg void OnPaint();
  afx_msg void OnPrevMonth();
  afx_msg void OnNextMonth();
  afx_msg void OnYearChanged();
  afx_msg void OnMonthChanged();
  afx_msg LRESULT OnCellSelection(WPARAM Tape, LPARAM Day);
  afx_msg LRESULT OnPlayStream(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

private:
  void FillMonth();
  void monthChanged();
  void tellParent(WPARAM Tape, LPARAM Kind);
  MonthChoice choice() const;
  void choose(MonthChoice To);

  ExplorerViewHost &Host;
  ViewServices Services;
  CComboBox m_years, m_months;
  CButton m_prev, m_next;
  CFont m_boldFont;
  CImageList m_pictures;
  std::array<std::unique_ptr<CCalenderDayCell>, CalendarCells> m_cells;
  CalendarLayout m_layout;
  int m_nSelectionDay = 0;
};

} // namespace shelfview
