// CPropertySheet and CPropertyPage over the common controls' property
// sheets. A page is a CDialog made by the sheet when first shown; the page
// notifications arrive as virtual calls (OnSetActive, OnKillActive,
// OnApply, the wizard's OnWizardBack/Next/Finish, OnQueryCancel, OnReset)
// whose answers go back to the sheet. The sheet object is bound to the
// sheet's window once it is made, so its message map sees the sheet's
// messages from then on.
#pragma once

#include "platform/comctl/property_sheet.h"
#include "platform/mfc/dialog.h"

#include <vector>

class CPropertySheet;

class TAVISK_PLATFORM_API CPropertyPage : public CDialog {
public:
  CPropertyPage();
  explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
  ~CPropertyPage() override;

  void Construct(UINT nIDTemplate, UINT nIDCaption = 0);

  // Marks the page changed (Apply enabled) or unchanged.
  void SetModified(BOOL bChanged = TRUE);
  BOOL IsModified() const { return m_bModified; }
  // Cancel cannot undo what was done: OK becomes Close, Cancel is disabled.
  void CancelToClose();
  // Asks every page of the sheet; the first non-zero answer.
  LRESULT QuerySiblings(WPARAM wParam, LPARAM lParam);

  // TRUE lets the page show; the default puts the members into the
  // controls when the page comes back.
  virtual BOOL OnSetActive();
  // TRUE lets the page be left; the default reads and checks the controls.
  virtual BOOL OnKillActive();
  // TRUE accepts the changes; the default calls OnOK.
  virtual BOOL OnApply();
  // The sheet was cancelled; the default calls OnCancel.
  virtual void OnReset();
  // TRUE lets the sheet be cancelled.
  virtual BOOL OnQueryCancel();
  // 0 moves one page, -1 stays, a page's template id goes to that page.
  virtual LRESULT OnWizardBack();
  virtual LRESULT OnWizardNext();
  // TRUE lets the wizard finish.
  virtual BOOL OnWizardFinish();

  // The page's description; m_psp.lParam is this object.
  PROPSHEETPAGE m_psp{};

protected:
  // A page ends nothing: its OK and Cancel only save or forget its values.
  void OnOK() override;
  void OnCancel() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;

private:
  friend class CPropertySheet;
  CPropertySheet *sheet() const;
  HWND sheetWindow() const;

  CPropertySheet *m_pSheet = nullptr;
  CString m_strCaption;
  BOOL m_bModified = FALSE;
  bool m_bFirstSetActive = true;
};

class TAVISK_PLATFORM_API CPropertySheet : public CWnd {
public:
  CPropertySheet();
  explicit CPropertySheet(UINT nIDCaption, CWnd *pParentWnd = nullptr, UINT iSelectPage = 0);
  explicit CPropertySheet(LPCSTR pszCaption, CWnd *pParentWnd = nullptr, UINT iSelectPage = 0);
  ~CPropertySheet() override;

  void Construct(UINT nIDCaption, CWnd *pParentWnd = nullptr, UINT iSelectPage = 0);
  void Construct(LPCSTR pszCaption, CWnd *pParentWnd = nullptr, UINT iSelectPage = 0);

  // Pages may come and go before and while the sheet is shown; the sheet
  // does not own them.
  void AddPage(CPropertyPage *pPage);
  void RemovePage(CPropertyPage *pPage);
  void RemovePage(int nPage);
  int GetPageCount() const;
  CPropertyPage *GetPage(int nPage) const; // nullptr out of range
  int GetPageIndex(CPropertyPage *pPage) const; // -1 when not here
  CPropertyPage *GetActivePage() const;
  int GetActiveIndex() const;
  BOOL SetActivePage(int nPage);
  BOOL SetActivePage(CPropertyPage *pPage);

  // Runs the sheet: IDOK, IDCANCEL, ID_WIZFINISH for a finished wizard,
  // or -1 when it could not be made (a page without a template).
  virtual INT_PTR DoModal();
  // A modeless sheet; FALSE when it could not be made.
  virtual BOOL Create(CWnd *pParentWnd = nullptr, DWORD dwStyle = static_cast<DWORD>(-1),
                      DWORD dwExStyle = 0);
  void EndDialog(int nEndID);

  void SetWizardMode();
  BOOL IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }
  void SetWizardButtons(DWORD dwFlags);
  void SetFinishText(LPCSTR lpszText);
  void SetTitle(LPCSTR lpszText, UINT nStyle = 0);
  BOOL PressButton(int nButton);
  HWND GetTabControlHandle() const;

  // The keys of a modeless sheet (Tab, Enter, Esc) from the program's loop.
  BOOL PreTranslateMessage(MSG *pMsg) override;

  PROPSHEETHEADER m_psh{};

  // Calls the callback the program set in m_psh (which the sheet replaces
  // with its own); 0 without one.
  int chainCallback(HWND Window, UINT Message, LPARAM L);

private:
  friend class CPropertyPage;
  INT_PTR run(bool Modal);
  // A page being destroyed leaves the list (and the shown sheet), whatever
  // the sheet's window answers.
  void forgetPage(CPropertyPage *pPage);
  HWND ownerWindow() const;

  std::vector<CPropertyPage *> m_pages;
  std::vector<PROPSHEETPAGE> m_built; // the pages as handed to the sheet
  CString m_strCaption;
  CWnd *m_pParentWnd = nullptr;
  bool m_bModeless = false;
  int m_nEndedBy = 0; // the button that ended the sheet, once known
  PFNPROPSHEETCALLBACK m_pfnProgramCallback = nullptr;
};
