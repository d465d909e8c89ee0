// CExplorerView: the one pane of the main frame. It holds the preview and
// the disk-information pane on the left and one of three view containers on
// the right, registers the explorer as the database's client of type 0 when
// it is made (its creation fails when the database refuses), turns the
// database's notices into one coalesced refresh, keeps the view mode and
// carries out the menu and toolbar commands (explorer_view_commands.cpp).
#pragma once

#include "shelfview/app/explorer_command_rules.h"
#include "shelfview/app/explorer_notices.h"
#include "shelfview/app/explorer_panes.h"
#include "shelfview/lib/outside_helpers.h"
#include "shelfview/lib/tape_api.h"

#include "platform/mfc/mfc.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shelfview {

class CExplorerView : public CWnd, private ExplorerNotices::Host {
public:
  static constexpr UINT ControlId = 59648;

  // Trace: the application's trace window. Panes: the windows inside; the
  // placeholders when empty.
  CExplorerView(CTapeApi &Api, std::function<void(const std::string &)> Trace, PaneFactory Panes = {});
  ~CExplorerView() override;

  // Made by the frame as its pane: child, visible (the border is dropped).
  bool CreateIn(CWnd &Frame);

  // -1 before the first restore, then 0 icons, 1 details list, 2 calendar.
  int ViewMode() const { return m_nViewMode; }
  void SetViewMode(int Mode);
  int GetCurrentItem();
  int GetSelectedCount();
  std::vector<DWORD> GetSelectedIds();
  void SelectCapsule(DWORD Capsule, bool Exclusive);
  void RedrawCurrentView();
  // Rebuilds the index and switches to the saved mode at the first timer.
  void ScheduleRestore();
  // The country's extra height of the disk pane.
  int DiskPaneExtra() const { return m_nExtra; }

  ExplorerPane *Pane(PaneKind Kind);
  ExplorerPane *CurrentContainer();
  DWORD CurrentCabinet();

  // ---- Commands (explorer_view_commands.cpp) ----
  // What the menu rules read, gathered from the index and the panes.
  CommandState GatherState(bool TrackingContextMenu);
  // Runs a command of the view's table; false when it is not one. A command
  // whose menu item would be disabled does nothing.
  bool RunCommand(UINT Command);
  // The frame's WM_INITMENUPOPUP and the toolbar: the item's rule.
  bool UpdateCommand(CCmdUI &Item, bool TrackingContextMenu);
  static bool IsViewCommand(UINT Command);

  // The programs and dialogs the commands open, replaceable by tests: a
  // program of the suite by its index (the viewer 1, the list builder 4),
  // started with an argument vector without waiting; the reservation wizard (StartWiz3 of "schedwiz"), the password dialog of a
  // capsule (true on OK) and the find dialog (true on OK, with its text and
  // memo check).
  std::function<bool(int Index, const std::string &Arguments)> Launch;
  std::function<int(HWND, const char *Mode, const char *Argument)> StartWizard;
  std::function<bool(DWORD Capsule)> AskPassword;
  std::function<bool(std::string &Text, bool &WithMemo)> AskFindText;
  // Whether a modifier was held when the command came.
  std::function<bool(int VirtualKey)> KeyHeld;
  // The frame shows a context menu: the rules leave item texts alone.
  std::function<bool()> TrackingContextMenu;

  const std::string &FindText() const { return m_strFind; }
  int LastFound() const { return m_nLastFound; }

  BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;

protected:
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  afx_msg int OnCreate(LPCREATESTRUCT Create);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT Type, int Cx, int Cy);
  afx_msg void OnPaint();
  afx_msg void OnSetFocus(CWnd *Old);
  afx_msg void OnTimer(UINT_PTR Id);
  afx_msg LRESULT OnNotice(WPARAM, LPARAM);
  afx_msg LRESULT OnWideNotice(WPARAM, LPARAM);
  afx_msg LRESULT OnSelectionChanged(WPARAM, LPARAM);
  afx_msg LRESULT OnSelectTape(WPARAM, LPARAM);
  afx_msg LRESULT OnDestroyDialog(WPARAM, LPARAM);
  afx_msg LRESULT OnListColumnApply(WPARAM, LPARAM);
  afx_msg LRESULT OnUpdateView(WPARAM, LPARAM);
  afx_msg LRESULT OnUpdateViewEx(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

private:
  // ExplorerNotices::Host
  void SetTimer(UINT Id, UINT Milliseconds) override;
  void KillTimer(UINT Id) override;
  void SetRecordingStart(bool On) override;
  DWORD CapsuleOfReservation(DWORD Reservation) override;

  void Restore();
  void InstallDefaultDialogs();
  // The commands.
  void Play(bool FromLastPoint);
  void HandToListBuilder();
  void NewReservation();
  void ChangeReservation(const char *Mode);
  void Find();
  void FindNext();
  void RunPlugIn(int Index);
  void Refresh();
  bool Held(int VirtualKey) const;

  CTapeApi &m_api;
  std::function<void(const std::string &)> m_trace;
  int m_nViewMode = -1;
  std::unique_ptr<ExplorerPane> m_panes[5];
  ExplorerNotices m_notices{*this};
  bool m_bRestore = false;
  int m_nExtra = 28;
  std::string m_strFind;
  int m_nLastFound = 0;
  bool m_bFindMemo = false;
  std::unique_ptr<COutsideHelper> m_pClassService;
  std::unique_ptr<COutsideHelper> m_pColourService;
};

} // namespace shelfview
