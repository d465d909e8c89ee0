// CRWMainDlg: the manager's reservation list, a modeless dialog that the
// Rostrel window opens and closes. It lists every reservation of the task
// list with its stage, times, title, quality and repeat mode, shows how long
// the running timer recording has run, and offers the reservation wizard's
// modes, playing a recording, stopping the recording and the power action.
//
// The commands it does not answer itself (power action, stop, quit, power
// settings) go to the Rostrel window as WM_COMMAND, and their menu items are
// enabled by the window's own conditions (RostrelHost). The list, status bar,
// tooltips and image list are the platform's controls driven by their
// messages. The object deletes itself when its window is gone.
#pragma once

#include "schedmgr/ui/host.h"
#include "schedmgr/ui/main_list_model.h"

#include "platform/comctl/comctl.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/mfc.h"

namespace schedmgr::ui {

// The status bar's messages of the class library's frame pattern.
inline constexpr UINT WM_SETMESSAGESTRING = 0x0362;
inline constexpr UINT WM_POPMESSAGESTRING = 0x0375;

class CRWMainDlg : public CDialog {
public:
  static constexpr UINT_PTR RefreshTimer = 24;
  static constexpr UINT RefreshMs = 500;
  static constexpr UINT StatusBarId = 0xE801;
  // The test command's fixed text.
  static constexpr const char *Test2Text = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\x32";

  explicit CRWMainDlg(RostrelHost &Host);
  ~CRWMainDlg() override;

  // Modeless, the Rostrel window its parent; FALSE when it could not be made
  // (the object is then the caller's to delete).
  BOOL Create();

  void FillList();
  void UpdateItemStage(DWORD Stage, DWORD ReserveID);
  // The selected entry (the last selected item), or null.
  const CReserve *selected() const;
  const MainListModel &model() const { return Model; }
  HWND statusBar() const { return StatusBar; }
  HWND toolTip() const { return ToolTip; }
  // Set while pop messages must not restore the prompt.
  bool SuppressPopMessages = false;

  BOOL PreTranslateMessage(MSG *pMsg) override;

protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override { closeByUser(); }
  void OnClose() override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnDestroy() override;
  void PostNcDestroy() override { delete this; }
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;

  afx_msg void OnCloseButton() { closeByUser(); }
  afx_msg void OnPowerButton() { forward(ID_RM_POWER_ACTION); }
  afx_msg void OnStopButton() { forward(ID_RM_STOP_REC); }
  afx_msg void OnExit() { forward(ID_RM_EXIT); }
  afx_msg void OnPowerAction() { forward(ID_RM_POWER_ACTION); }
  afx_msg void OnStopRec() { forward(ID_RM_STOP_REC); }
  afx_msg void OnPowerSettings() { forward(ID_RM_POWER_SETTINGS); }
  afx_msg void OnNew();
  afx_msg void OnWizard(UINT Command);
  afx_msg void OnPlay();
  afx_msg void OnAbout();
  afx_msg void OnTest2();
  afx_msg void OnUpdateSelection(CCmdUI *pCmdUI);
  afx_msg void OnUpdateExit(CCmdUI *pCmdUI);
  afx_msg void OnUpdatePowerAction(CCmdUI *pCmdUI);
  afx_msg void OnUpdateStopRec(CCmdUI *pCmdUI);
  afx_msg BOOL OnHelpInfo(HELPINFO *pHelpInfo);
  afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPopMessageString(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnEnterIdle(WPARAM wParam, LPARAM lParam);

  DECLARE_MESSAGE_MAP()

private:
  void refresh();
  void closeByUser();
  void forward(UINT Command);
  bool allows(UINT Command) const;
  void contextMenu();
  void updatePopup(HMENU Popup);
  void menuSelect(UINT ItemId, UINT Flags, HMENU Menu);
  void showPrompt(UINT Id);
  void makeStatusBar();
  void makeList();
  void makeToolTips();
  void setItemText(int Item, int Column, const std::string &Text);

  RostrelHost &Host;
  MainListModel Model;
  HWND List = nullptr;
  HWND StatusBar = nullptr;
  HWND ToolTip = nullptr;
  HFONT Font = nullptr;
  HIMAGELIST Images = nullptr;
  UINT LastPrompt = 0;
  UINT CurrentPrompt = 0;
};

} // namespace schedmgr::ui
