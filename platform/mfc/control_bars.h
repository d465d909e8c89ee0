// Control bars: the status bar and the toolbar a frame lays out along its
// edges (RecalcLayout gives each its height and the view what is left).
//
// The frame keeps them current: when the program idles, every bar asks the
// update handlers (ON_UPDATE_COMMAND_UI) about its items, so a toolbar
// button is enabled and checked as its menu item would be; while a menu is
// open, the status bar's first pane shows the selected item's prompt (the
// string of the item's id, up to its first line break) and the idle
// message again once the menu closes.
#pragma once

#include "platform/comctl/controls.h"
#include "platform/comctl/init.h"
#include "platform/comctl/status_bar.h"
#include "platform/comctl/toolbar.h"
#include "platform/mfc/wnd.h"

#include <string>
#include <vector>

// The message a bar gets when the program idles: wParam TRUE disables the
// items no handler serves.
#define WM_IDLEUPDATECMDUI 0x0363

#define AFX_IDW_TOOLBAR 0xE800
#define AFX_IDW_STATUS_BAR 0xE801
// The string shown in the status bar while no menu is open.
#define AFX_IDS_IDLEMESSAGE 0xE001
#define ID_SEPARATOR 0

// Where a bar lies (its style's high bits).
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)
#define CBRS_BORDER_TOP 0x0200L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_SIZE_DYNAMIC 0x0080L
#define CBRS_GRIPPER 0x00400000L

// Status bar pane styles.
#define SBPS_NORMAL 0x0000
#define SBPS_NOBORDERS SBT_NOBORDERS
#define SBPS_POPOUT SBT_POPOUT
#define SBPS_OWNERDRAW SBT_OWNERDRAW
#define SBPS_DISABLED 0x04000000
#define SBPS_STRETCH 0x08000000

// Toolbar button styles as the class library names them.
#define TBBS_BUTTON TBSTYLE_BUTTON
#define TBBS_SEPARATOR TBSTYLE_SEP
#define TBBS_CHECKBOX TBSTYLE_CHECK
#define TBBS_GROUP TBSTYLE_GROUP
#define TBBS_CHECKGROUP TBSTYLE_CHECKGROUP
#define TBBS_CHECKED (TBSTATE_CHECKED << 8)
#define TBBS_PRESSED (TBSTATE_PRESSED << 8)
#define TBBS_DISABLED (TBSTATE_ENABLED << 8) // inverted: set when the button is not enabled
#define TBBS_INDETERMINATE (TBSTATE_INDETERMINATE << 8)
#define TBBS_HIDDEN (TBSTATE_HIDDEN << 8)

class CFrameWnd;

class TAVISK_PLATFORM_API CControlBar : public CWnd {
public:
  // The size the bar takes along its edge: bHorz for a bar across the top
  // or bottom. The height comes from the control itself.
  virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
  // Asks pTarget's update handlers about every item of the bar.
  virtual void OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) = 0;
  DWORD GetBarStyle() const { return m_dwStyle; }
  void SetBarStyle(DWORD dwStyle) { m_dwStyle = dwStyle; }
  BOOL IsVisible() const { return (GetStyle() & WS_VISIBLE) != 0; }
  // Bars at the top are laid out before the view, bottom ones below it.
  bool alongTop() const { return (m_dwStyle & CBRS_ALIGN_TOP) != 0; }

  DWORD m_dwStyle = 0;

protected:
  BOOL createBar(LPCSTR ClassName, DWORD dwCtrlStyle, DWORD dwStyle, CWnd *pParentWnd, UINT nID);
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
};

class TAVISK_PLATFORM_API CStatusBar : public CControlBar {
public:
  BOOL Create(CWnd *pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
              UINT nID = AFX_IDW_STATUS_BAR);
  BOOL CreateEx(CWnd *pParentWnd, DWORD dwCtrlStyle = 0,
                DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT nID = AFX_IDW_STATUS_BAR);
  // One pane per id: ID_SEPARATOR is a pane that stretches (the first one
  // shows the prompts); another id's pane is as wide as the id's string and
  // shows it while its update handler enables the pane. Null ids: that many
  // empty panes.
  BOOL SetIndicators(const UINT *lpIDArray, int nIDCount);
  int CommandToIndex(UINT nIDFind) const;
  UINT GetItemID(int nIndex) const;
  int GetCount() const { return static_cast<int>(Panes.size()); }
  void GetItemRect(int nIndex, LPRECT lpRect) const;
  CString GetPaneText(int nIndex) const;
  void GetPaneText(int nIndex, CString &rString) const { rString = GetPaneText(nIndex); }
  BOOL SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL bUpdate = TRUE);
  void GetPaneInfo(int nIndex, UINT &nID, UINT &nStyle, int &cxWidth) const;
  void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
  UINT GetPaneStyle(int nIndex) const;
  void SetPaneStyle(int nIndex, UINT nStyle);

  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  void OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) override;

private:
  struct Pane {
    UINT Id = 0;
    UINT Style = 0;
    int Width = 0; // without the stretch
    std::string Text;
  };
  // Sets the control's parts from the panes and the bar's width.
  void layoutPanes();
  void showPane(int Index);
  std::vector<Pane> Panes;
  friend class CStatusCmdUI;
};

class TAVISK_PLATFORM_API CToolBar : public CControlBar {
public:
  BOOL Create(CWnd *pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP,
              UINT nID = AFX_IDW_TOOLBAR);
  BOOL CreateEx(CWnd *pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(0, 0, 0, 0),
                UINT nID = AFX_IDW_TOOLBAR);
  // The buttons and their strip from the toolbar resource of the id (the
  // bitmap of the same id).
  BOOL LoadToolBar(UINT nIDResource);
  BOOL LoadToolBar(LPCSTR lpszResourceName);
  BOOL LoadBitmap(UINT nIDResource);
  BOOL LoadBitmap(LPCSTR lpszResourceName);
  // Replaces the buttons: one per id, ID_SEPARATOR a separator; images are
  // taken from the strip in order, skipping separators. Null ids: that many
  // separators to be set up with SetButtonInfo.
  BOOL SetButtons(const UINT *lpIDArray, int nIDCount);
  void SetSizes(SIZE sizeButton, SIZE sizeImage);
  int GetCount() const;
  int CommandToIndex(UINT nIDFind) const;
  UINT GetItemID(int nIndex) const;
  void GetItemRect(int nIndex, LPRECT lpRect) const;
  // The TBBS_* style and state of a button.
  UINT GetButtonStyle(int nIndex) const;
  void SetButtonStyle(int nIndex, UINT nStyle);
  void GetButtonInfo(int nIndex, UINT &nID, UINT &nStyle, int &iImage) const;
  void SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage);

  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  void OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) override;

private:
  bool fetch(int Index, TBBUTTON &Button) const;
  SIZE ImageSize{16, 15};
  SIZE ButtonSize{23, 22};
};
