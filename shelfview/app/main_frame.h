// CMainFrame: the explorer's main window ("ReelbrowseFrame"). It carries the
// toolbar (two sizes of images), the status bar and the menu, hosts the
// main view as its one pane, registers with the system-event hook, keeps
// its placement in "Pos" between runs, edits its popups as they open,
// refuses the end of the session while a long operation runs and takes the
// registered messages other programs address to the explorer.
#pragma once

#include "shelfview/app/explorer_view.h"
#include "shelfview/lib/outside_helpers.h"
#include "shelfview/lib/tape_api.h"

#include "platform/mfc/mfc.h"
#include "platform/mfc/gdi_objects.h"
#include "platform/mfc/menu.h"
#include "platform/mfc/ole.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace shelfview {

// The 20 bytes of "Pos": the window's rectangle in screen coordinates and
// whether it was maximized (the low byte counts).
struct FramePlacement {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  uint32_t Maximized = 0;
};
static_assert(sizeof(FramePlacement) == 20);

class CMainFrame : public CFrameWnd {
public:
  // Trace: the application's diagnostic log. Panes: the view's inner
  // windows (placeholders when empty).
  CMainFrame(CTapeApi &Api, std::function<void(const std::string &)> Trace, bool ExtMediaDisabled,
             PaneFactory Panes = {});
  ~CMainFrame() override;

  // False when a system-event hook refused the explorer (it then said so).
  bool IsReady() const { return m_bReady; }
  bool SavedMaximized() const { return (m_placement.Maximized & 0xFF) != 0; }
  const FramePlacement &Placement() const { return m_placement; }
  // After the first show: the view switches to the saved mode.
  void RestoreViewMode();
  CExplorerView *View() { return m_pView.get(); }
  CToolBar &ToolBar() { return m_wndToolBar; }
  CStatusBar &StatusBar() { return m_wndStatusBar; }
  CFont &GetFrameFont() { return m_font; }
  // Shows a context menu at the cursor for the explorer's panes; command
  // texts are left alone while it shows.
  BOOL TrackContextMenu(CMenu &Popup);
  bool IsTrackingContextMenu() const { return m_bTracking; }
  DWORD SelectedTape() const { return m_nSelected; }

  BOOL OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;

  // Whether Shift is held, replaceable by tests.
  std::function<bool()> ShiftHeld;

protected:
  BOOL PreCreateWindow(CREATESTRUCT &cs) override;
  afx_msg int OnCreate(LPCREATESTRUCT Create);
  afx_msg void OnDestroy();
  afx_msg void OnSize(UINT Type, int Cx, int Cy);
  afx_msg void OnMove(int X, int Y);
  afx_msg void OnSetFocus(CWnd *Old);
  afx_msg void OnInitMenuPopup(CMenu *Popup, UINT Index, BOOL SysMenu);
  afx_msg BOOL OnQueryEndSession();
  afx_msg void OnEndSession(BOOL Ending);
  afx_msg UINT OnPowerBroadcast(UINT Event, LPARAM Data);
  afx_msg LRESULT OnSelectTape(WPARAM Tape, LPARAM Mode);
  afx_msg LRESULT OnForwardUpdate(WPARAM, LPARAM);
  afx_msg LRESULT OnForwardUpdateEx(WPARAM, LPARAM);
  afx_msg LRESULT OnDenySuspend(WPARAM, LPARAM);
  afx_msg LRESULT OnRunPreview(WPARAM, LPARAM);
  afx_msg LRESULT OnMountCabinet(WPARAM Letter, LPARAM OnlyRemovable);
  afx_msg LRESULT OnShowEndRefused(WPARAM, LPARAM);
  afx_msg void OnToggleTrace();
  afx_msg void OnStartViewer();
  afx_msg void OnStartListBuilder();
  afx_msg void OnStartManager();
  afx_msg void OnToolbarSize();
  DECLARE_MESSAGE_MAP()

private:
  void SavePlacement();

  CTapeApi &Api;
  std::function<void(const std::string &)> Trace;
  CStatusBar m_wndStatusBar;
  CToolBar m_wndToolBar;
  std::unique_ptr<CExplorerView> m_pView;
  bool m_bFirstShow = false;
  CImageList m_smallImages, m_largeImages;
  bool m_bExtMediaDisabled = true;
  std::unique_ptr<COutsideHelper> m_pHook, m_pClassService;
  bool m_bReady = true;
  CFont m_font;
  COleDropTarget m_dropTarget;
  FramePlacement m_placement;
  bool m_bTracking = false;
  bool m_bListBuilder = false;
  HMENU m_hMenuReplaced = nullptr;
  DWORD m_nSelected = 0;
};

} // namespace shelfview
