// CListViewContainer: the second of the main view's containers. One report
// list (control 40000) with every capsule of the library index, whatever
// cabinet, server or removable library it lies on, one row per capsule with
// the columns of the details-list table. It shares the cells, the sorting,
// the selection notices and the keys with the icon view.
#pragma once

#include "shelfview/app/view_common.h"
#include "shelfview/app/capsule_view_host.h"
#include "shelfview/lib/outside_helpers.h"

#include "platform/mfc/mfc.h"

#include <cstdint>
#include <vector>

namespace shelfview {

class CTapeApi;

class CListViewContainer : public CWnd {
public:
  static constexpr UINT DetailsListId = 40000;

  explicit CListViewContainer(CTapeApi &Api, CViewHost &Host = applicationViewHost());
  ~CListViewContainer() override;

  BOOL CreateIn(CWnd *Parent, const RECT &Rect, UINT Id);

  void FillList(bool KeepScroll);
  void Refresh();
  int GetSelectedCapsule() const { return SelectedCapsuleOf(m_List); }
  void GetSelectedCapsules(uint32_t *Out) const;
  std::vector<uint32_t> GetSelectedCapsules() const { return SelectedItemData(m_List); }
  void SelectCapsule(DWORD TapeID, bool Exclusive);
  void BeginRename();
  void SelectAll();
  void DeleteSelection();

  void RebuildColumns() { m_Columns.Rebuild(m_List, true); }
  void SetColumnVisible(uint32_t Column, bool Visible) { m_Columns.Table.SetColumnVisible(Column, Visible); }
  // The sort command of a column (traced with its duration).
  void SortBy(uint32_t Column);
  void SortList(uint32_t Param);
  uint32_t GetSortKey() const { return m_Columns.SortKey; }
  const ColumnTable &Columns() const { return m_Columns.Table; }

  CListCtrl &List() { return m_List; }

protected:
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  int OnCreate(LPCREATESTRUCT Create) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
  void OnDestroy() override;
  afx_msg void OnSize(UINT Type, int cx, int cy);
  afx_msg void OnSetFocus(CWnd *Old);
  DECLARE_MESSAGE_MAP()

private:
  void OnMenu(int Item);
  void Sort(uint32_t Param, const char *Label);

  CTapeApi &m_Api;
  CViewHost &m_Host;
  COutsideHelper m_ClassService;
  CListCtrl m_List;
  CImageList m_SmallImages;
  ViewColumns m_Columns{ColumnView::Details};
  TapeApiColumnFacts m_Facts;
  int m_nLastSelected = 0;
};

} // namespace shelfview
