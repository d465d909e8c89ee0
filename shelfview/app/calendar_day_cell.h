// CCalenderDayCell: one day of the calendar's month grid. It shows the day
// number and a strip of halved thumbnails, one per capsule of the day (a
// capsule waiting for its timer recording as the calendar's picture 0, one
// with a password as the locked picture 1, never its scenes), scrolled by
// PREV and NEXT. A click selects a capsule and tells the calendar (the
// parent) with SelChangeCalView; the calendar keeps a single selection
// across its cells.
#pragma once

#include "shelfview/app/view_host.h"

#include "platform/mfc/mfc.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace shelfview {

class CCalenderDayCell : public CWnd {
public:
  CCalenderDayCell(ExplorerViewHost &Host, CImageList *Pictures);
  ~CCalenderDayCell() override;

  BOOL Create(CWnd *Parent, const RECT &Place);

  // Day 0 makes the cell blank.
  void SetDate(int Year, int Month, int Day);
  void SetSundayColumn(bool Sunday) { m_bSunday = Sunday; }
  void DeselectUnlessDay(int Day);
  // The selected capsule, or -3.
  int GetSelectedCapsule() const;
  // Selects the capsule unless DayFilter names another day; a capsule the
  // cell does not list drops the cell's selection.
  void SelectCapsule(DWORD TapeID, int DayFilter);
  void UpdateToolTips();

  int day() const { return m_nDay; }
  bool isToday() const { return m_bToday; }
  const std::vector<uint32_t> &capsules() const { return m_aIds; }
  int firstVisible() const { return m_nFirstVisible; }
  int selectedIndex() const { return m_nSelected; }
  CToolTipCtrl &toolTips() { return m_toolTips; }

protected:
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  BOOL PreTranslateMessage(MSG *pMsg) override;
  afx_msg int OnCreate(LPCREATESTRUCT Create);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC *Dc);
  afx_msg void OnSize(UINT Type, int Cx, int Cy);
  afx_msg void OnLButtonDown(UINT Flags, CPoint Point);
  afx_msg void OnRButtonDown(UINT Flags, CPoint Point);
  afx_msg void OnLButtonDblClk(UINT Flags, CPoint Point);
  afx_msg void OnDrawItem(int Id, LPDRAWITEMSTRUCT Item);
  afx_msg void OnPrev();
  afx_msg void OnNext();
  afx_msg LRESULT OnUpdateToolTips(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

private:
  int hit(CPoint Point) const;
  void selectIndex(int Index);
  void paintThumbnails(CDC &Dc);
  // Capsule Index's picture halved to 40 x 30, read at its first paint.
  CBitmap *halfPicture(CDC &Dc, int Index);

  ExplorerViewHost &Host;
  CImageList *m_pPictures;
  ViewServices Services;
  COutsideHelper m_buttonService{CLSID_ButtonHelper};
  int m_nYear = 0, m_nMonth = 0, m_nDay = 0;
  bool m_bSunday = false, m_bToday = false;
  std::vector<uint32_t> m_aIds;
  std::vector<std::unique_ptr<CBitmap>> m_aPictures;
  int m_nSelected = -1;
  int m_nFirstVisible = 0;
  int m_nHeight = 0;
  CRect m_rcStrip;
  CToolTipCtrl m_toolTips;
  CButton m_prev, m_next;
  LONG m_nPrevHandle = 0, m_nNextHandle = 0;
};

} // namespace shelfview
