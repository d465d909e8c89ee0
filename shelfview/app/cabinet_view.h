// CIconViewContainer: the first of the main view's containers. One child
// window split in two: on the left the cabinet pane (list 40000, one item per
// cabinet of the library index, in the index's order, never sorted: item i
// is index entry i, which the transfers rely on), on the right the icon view
// (list 40001) with the capsules of the selected cabinet as large icons or
// as a report with the columns of column_table.h. Between them a splitter
// of three pixels the user drags. Everything shown comes from the library
// index; every selection change is told to the parent (the main view) with
// newTapeIdMessage().
#pragma once

#include "shelfview/app/view_common.h"
#include "shelfview/app/capsule_view_host.h"
#include "shelfview/lib/outside_helpers.h"

#include "platform/mfc/mfc.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shelfview {

class CTapeApi;
class CItemProgressDlg;
class CCapsuleTransfers;
class CCapsuleDropTarget;

class CIconViewContainer : public CWnd {
public:
  static constexpr UINT CabinetListId = 40000;
  static constexpr UINT IconViewId = 40001;
  static constexpr int SplitterWidth = 3;

  // Reads "CabinetViewWidth" and "Columns" from the host's profile.
  explicit CIconViewContainer(CTapeApi &Api, CViewHost &Host = applicationViewHost());
  // Writes "Columns", "SubViewMode" and "CabinetViewWidth".
  ~CIconViewContainer() override;

  // The container's window, hidden, named as the main view looks for it.
  BOOL CreateIn(CWnd *Parent, const RECT &Rect, UINT Id);

  void FillCabinetList(int CabinetID);
  void FillIconView(DWORD CabinetID);
  void Refresh();
  DWORD GetCurrentCabinet() const;
  int GetSelectedCapsule() const;
  void GetSelectedCapsules(uint32_t *Out) const;
  std::vector<uint32_t> GetSelectedCapsules() const;
  void SelectCabinet(DWORD CabinetID);
  void SelectDefaultCabinet();
  void SelectCapsule(DWORD TapeID, bool Exclusive);
  void BeginRename();
  void SelectAll();
  void DeleteSelection();
  void NewCabinet();

  void SetLargeIconMode();
  void SetReportMode();
  int GetSubViewMode() const { return m_nSubViewMode; }

  void RebuildColumns();
  void SetColumnVisible(uint32_t Column, bool Visible) { m_Columns.Table.SetColumnVisible(Column, Visible); }
  uint8_t IsColumnVisible(uint32_t Column) const { return m_Columns.Table.IsColumnVisible(Column); }
  // The sort command of a column: that column, ascending.
  void SortBy(uint32_t Column);
  void SortIconView(uint32_t Param);
  uint32_t GetSortKey() const { return m_Columns.SortKey; }
  const ColumnTable &Columns() const { return m_Columns.Table; }

  int PaneWidth() const { return m_nPaneWidth; }
  bool IsMenuOpen() const { return m_bMenuOpen; }
  CListCtrl &CabinetList() { return m_CabinetList; }
  CListCtrl &IconView() { return m_IconView; }

  // ---- Transfers into the drop-highlighted cabinet (cabinet_transfers.cpp).
  // A run: OpenTransferProgress(N), TransferCapsule(ID) or
  // TransferCapsules(list), TransferCapsule(-1), CloseTransferProgress.
  // KeepSource set copies, clear moves. Between local cabinets the
  // database's own worker copies or moves while this thread pumps the
  // progress dialog's messages; to or from a server the capsule is copied
  // over the network (the source deleted afterwards for a move); to or from
  // a removable library the user confirms and chooses the options first.
  void OpenTransferProgress(int Count, bool KeepSource);
  void CloseTransferProgress();
  void TransferCapsule(int TapeID, bool KeepSource);
  void TransferCapsules(const std::vector<uint32_t> &Tapes, bool KeepSource);
  // The message a server copy (or a removable library's) refuses the
  // capsule with, checked in that order; 0 when it may go.
  static UINT ServerRouteRefusal(CTapeApi &Api, DWORD TapeID);
  static UINT RemovableRouteRefusal(CTapeApi &Api, DWORD TapeID);
  // Routes of a capsule into a cabinet, by where each lies.
  static bool IsServerRoute(int Route) { return Route == 4 || Route == 6 || Route == 8; }
  static bool IsRemovableRoute(int Route) { return Route == 1 || Route == 2 || Route == 3 || Route == 5 || Route == 7; }

  // The drop target's hit test at a screen point: 0 outside the pane, over
  // no cabinet or over one in a read-only folder; 1 a local cabinet; -1
  // another. The cabinet under the point carries the drop highlight
  // (unless it is selected) and is remembered as the target.
  int DropHitTest(POINT Screen);
  CViewHost &Host() { return m_Host; }

  // The drop target's and the transfers' state.
  int DropHighlight() const { return m_nDropHighlight; }
  void SetDropHighlight(int Item) { m_nDropHighlight = Item; }
  CItemProgressDlg *TransferProgress() const { return m_pTransferProgress.get(); }

protected:
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  int OnCreate(LPCREATESTRUCT Create) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
  afx_msg void OnSize(UINT Type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg void OnSetFocus(CWnd *Old);
  afx_msg void OnLButtonDown(UINT Flags, CPoint Point);
  afx_msg void OnLButtonUp(UINT Flags, CPoint Point);
  afx_msg void OnMouseMove(UINT Flags, CPoint Point);
  afx_msg LRESULT OnPresetCabinetEdit(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()
  static constexpr UINT WmPresetCabinetEdit = WM_APP + 0x31;

  // What the transfers need of the container (Algorithms of the drop).
  CTapeApi &m_Api;
  CViewHost &m_Host;
  std::unique_ptr<CItemProgressDlg> m_pTransferProgress;
  std::unique_ptr<CCapsuleTransfers> m_pTransfers;

private:
  void Layout();
  void Notify(WPARAM W, LPARAM L);
  bool OnCabinetNotify(NMHDR *Header, LRESULT *Result);
  bool OnIconViewNotify(NMHDR *Header, LRESULT *Result);
  void OnCabinetChanged(const NMLISTVIEW &Change);
  void OnCapsuleSelectionChanged();
  void OnKey(const NMLVKEYDOWN &Key, LRESULT *Result);
  bool BeginCabinetEdit(const LVITEM &Edited);
  bool EndCabinetEdit(int Item, const char *Text);
  void OnCabinetMenu(int Item);
  void OnCapsuleMenu(int Item);
  void ShowMenu(CMenu &Menu, int Submenu, bool WithMoviePath, DWORD TapeID);
  void SetCellText(NMLVDISPINFO &Info);
  void BuildImageLists();
  std::string MemoLine(DWORD TapeID);
  bool TransferRefused();
  DWORD DropTarget() const;
  CCapsuleTransfers &Transfers();
  void RunLocalTransfer(DWORD TapeID, const std::vector<uint32_t> *Tapes, bool KeepSource);
  void TransferToServer(DWORD TapeID, DWORD Target, bool KeepSource);
  void TransferRemovable(DWORD TapeID, DWORD Target, int Route);

  DWORD m_dwCurrentCabinet = 0;
  int m_nSubViewMode = 0;
  int m_nPaneWidth = 150;
  COutsideHelper m_ClassService;
  COutsideHelper m_ColorService;
  CListCtrl m_CabinetList;
  CListCtrl m_IconView;
  CImageList m_CabinetImages, m_LargeImages, m_SmallImages;
  ViewColumns m_Columns{ColumnView::Icon};
  TapeApiColumnFacts m_Facts;
  int m_nLastSelected = 0;
  int m_nDropHighlight = -2;
  bool m_bMenuOpen = false;
  std::string m_strEditPreset;
  std::unique_ptr<CCapsuleDropTarget> m_pDropTarget;
};

} // namespace shelfview
