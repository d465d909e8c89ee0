/*
 * Runs a property sheet from a list of page objects and turns its notifications into virtual
 * calls. run copies the page descriptions into one array, installs sheetCallback and calls
 * PropertySheet; the callback binds the CPropertySheet to its new window, and pageProc binds each
 * page to its dialog. CPropertyPage::OnNotify then calls the page's handlers, converts their
 * answers and records in m_nEndedBy how the sheet ended, which DoModal returns. Sheet and pages
 * hold plain pointers to each other, so each destructor clears the other side's. While a window
 * exists, m_pages must keep the same order as its pages.
 */
#include "platform/mfc/property_sheet.h"

#include "platform/mfc/win_app.h"

#include <algorithm>

namespace {

// The sheet being made on this thread: bound to its window when the sheet
// reports itself initialised, before its first page is shown.
thread_local CPropertySheet *CreatingSheet = nullptr;

// Sets CreatingSheet for the length of one PropertySheet call and puts the former value back on
// every way out, so a sheet started while another is being made does not disturb the outer one.
struct SheetScope {
  CPropertySheet *Outer;
  explicit SheetScope(CPropertySheet *Sheet) : Outer(CreatingSheet) { CreatingSheet = Sheet; }
  ~SheetScope() { CreatingSheet = Outer; }
  SheetScope(const SheetScope &) = delete;
  SheetScope &operator=(const SheetScope &) = delete;
};

int CALLBACK sheetCallback(HWND Window, UINT Message, LPARAM L) {
  CPropertySheet *Sheet = CreatingSheet;
  // CreatingSheet is cleared once the window is bound, so later calls find their sheet through the
  // window instead.
  if (!Sheet && Window)
    Sheet = dynamic_cast<CPropertySheet *>(CWnd::FromHandlePermanent(Window));
  if (Message == PSCB_INITIALIZED && Window && CreatingSheet && !CreatingSheet->m_hWnd) {
    // Cleared before binding, so that from here on this sheet is found by its window and no other
    // window on the thread can be taken for it.
    CreatingSheet = nullptr;
    Sheet->SubclassWindow(Window);
  }
  // The program's own callback still hears every call, after the object
  // is bound.
  return Sheet ? Sheet->chainCallback(Window, Message, L) : 0;
}

// The dialog procedure of every page: the page object, carried in the
// page's lParam, is bound to its window at WM_INITDIALOG.
INT_PTR CALLBACK pageProc(HWND Window, UINT Message, WPARAM, LPARAM L) {
  // Other messages get FALSE here because the bound page handles them through its own window
  // procedure. At WM_INITDIALOG L points to the page's PROPSHEETPAGE, whose lParam is the
  // CPropertyPage that Construct stored there.
  if (Message != WM_INITDIALOG)
    return FALSE;
  const auto *Psp = reinterpret_cast<const PROPSHEETPAGE *>(L);
  auto *Page = Psp ? reinterpret_cast<CPropertyPage *>(Psp->lParam) : nullptr;
  if (!Page || (Page->m_hWnd != Window && !Page->SubclassWindow(Window)))
    return FALSE;
  return Page->OnInitDialog();
}

} // namespace

// ---- CPropertyPage ------------------------------------------------------------------------

CPropertyPage::CPropertyPage() { Construct(0); }

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) { Construct(nIDTemplate, nIDCaption); }

// A page may go before its sheet: pages are often members of a class derived
// from the sheet, and members die before the sheet's own destructor runs. It
// leaves the sheet here, so the sheet never reaches a destroyed page.
CPropertyPage::~CPropertyPage() {
  if (m_pSheet)
    m_pSheet->forgetPage(this);
}

void CPropertyPage::Construct(UINT nIDTemplate, UINT nIDCaption) {
  m_lpszTemplateName = nIDTemplate ? MAKEINTRESOURCE(nIDTemplate) : nullptr;
  m_nIDHelp = nIDTemplate;
  m_psp = PROPSHEETPAGE{};
  m_psp.dwSize = sizeof m_psp;
  m_psp.hInstance = AfxGetResourceHandle();
  m_psp.pszTemplate = m_lpszTemplateName;
  m_psp.pfnDlgProc = pageProc;
  m_psp.lParam = reinterpret_cast<LPARAM>(this);
  // The title points into m_strCaption's buffer, so that string must stay unchanged while m_psp is
  // in use. Without a caption that loads, the flag stays off and the sheet takes the title from
  // the dialog template.
  if (nIDCaption && m_strCaption.LoadString(nIDCaption)) {
    m_psp.dwFlags |= PSP_USETITLE;
    m_psp.pszTitle = m_strCaption;
  }
}

CPropertySheet *CPropertyPage::sheet() const { return m_pSheet; }

HWND CPropertyPage::sheetWindow() const {
  if (m_pSheet && m_pSheet->m_hWnd)
    return m_pSheet->m_hWnd;
  // Without a bound CPropertySheet, the page's parent window is taken as the sheet.
  return m_hWnd ? ::GetParent(m_hWnd) : nullptr;
}

void CPropertyPage::SetModified(BOOL bChanged) {
  m_bModified = bChanged;
  // The message names the page by its window, so before the page has been made only the flag
  // changes.
  if (HWND Sheet = sheetWindow(); Sheet && m_hWnd)
    ::SendMessage(Sheet, bChanged ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CPropertyPage::CancelToClose() {
  if (HWND Sheet = sheetWindow())
    ::SendMessage(Sheet, PSM_CANCELTOCLOSE, 0, 0);
}

LRESULT CPropertyPage::QuerySiblings(WPARAM wParam, LPARAM lParam) {
  HWND Sheet = sheetWindow();
  return Sheet ? ::SendMessage(Sheet, PSM_QUERYSIBLINGS, wParam, lParam) : 0;
}

BOOL CPropertyPage::OnSetActive() {
  // The first time OnInitDialog filled the controls.
  if (!m_bFirstSetActive)
    UpdateData(FALSE);
  // Later activations refresh the controls from the members. run and AddPage set the flag again,
  // because the page's dialog is then made anew.
  m_bFirstSetActive = false;
  return TRUE;
}

// Failed validation makes UpdateData return FALSE, which OnNotify turns into a refusal to leave
// the page.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }

BOOL CPropertyPage::OnQueryCancel() { return TRUE; }

LRESULT CPropertyPage::OnWizardBack() { return 0; }

LRESULT CPropertyPage::OnWizardNext() { return 0; }

BOOL CPropertyPage::OnWizardFinish() { return TRUE; }

void CPropertyPage::OnOK() { m_bModified = FALSE; }

void CPropertyPage::OnCancel() { m_bModified = FALSE; }

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  const auto *Note = reinterpret_cast<const PSHNOTIFY *>(lParam);
  if (!Note)
    return FALSE;
  CPropertySheet *Sheet = sheet();
  LRESULT Answer = 0;
  switch (Note->hdr.code) {
  case PSN_SETACTIVE:
    // The sheet reads 0 as consent and -1 as a refusal to show this page.
    Answer = OnSetActive() ? 0 : -1;
    break;
  case PSN_KILLACTIVE:
    // The handler's TRUE means the page may be left, but the sheet reads TRUE as a refusal, so the
    // answer is inverted. PSN_QUERYCANCEL and PSN_WIZFINISH are inverted likewise.
    Answer = OnKillActive() ? FALSE : TRUE;
    break;
  case PSN_APPLY:
    if (!OnApply()) {
      Answer = PSNRET_INVALID_NOCHANGEPAGE;
      break;
    }
    // Repeated here because an override of OnApply need not call OnOK.
    m_bModified = FALSE;
    // lParam TRUE: OK was pressed, and the sheet ends once every page agrees.
    if (Sheet && Note->lParam)
      Sheet->m_nEndedBy = IDOK;
    Answer = PSNRET_NOERROR;
    break;
  case PSN_RESET:
    OnReset();
    // Also replaces an IDOK recorded by one page when another page then refused the OK.
    if (Sheet)
      Sheet->m_nEndedBy = IDCANCEL;
    break;
  case PSN_QUERYCANCEL:
    Answer = OnQueryCancel() ? FALSE : TRUE;
    break;
  case PSN_WIZBACK:
    Answer = OnWizardBack();
    break;
  case PSN_WIZNEXT:
    Answer = OnWizardNext();
    break;
  case PSN_WIZFINISH:
    Answer = OnWizardFinish() ? FALSE : TRUE;
    if (Sheet && !Answer)
      Sheet->m_nEndedBy = ID_WIZFINISH;
    break;
  default:
    return CDialog::OnNotify(wParam, lParam, pResult);
  }
  // The sheet's answer travels through pResult; the TRUE returned below only says that the
  // notification was handled.
  if (pResult)
    *pResult = Answer;
  return TRUE;
}

// ---- CPropertySheet -----------------------------------------------------------------------

CPropertySheet::CPropertySheet() { Construct(static_cast<LPCSTR>(nullptr)); }

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd *pParentWnd, UINT iSelectPage) {
  Construct(nIDCaption, pParentWnd, iSelectPage);
}

CPropertySheet::CPropertySheet(LPCSTR pszCaption, CWnd *pParentWnd, UINT iSelectPage) {
  Construct(pszCaption, pParentWnd, iSelectPage);
}

CPropertySheet::~CPropertySheet() {
  // The window goes first, while the pages can still reach this sheet. Clearing their pointers
  // afterwards keeps a page that outlives the sheet from calling forgetPage on it.
  if (m_hWnd)
    DestroyWindow();
  // Every page still listed is alive: a destroyed one took itself out.
  for (CPropertyPage *Page : m_pages)
    Page->m_pSheet = nullptr;
}

void CPropertySheet::forgetPage(CPropertyPage *pPage) {
  const int Index = GetPageIndex(pPage);
  if (Index < 0)
    return;
  // A shown sheet drops the page too, or it would make the page's window
  // again from a description whose object is gone.
  if (m_hWnd && ::IsWindow(m_hWnd))
    ::SendMessage(m_hWnd, PSM_REMOVEPAGE, Index, 0);
  // Done whatever the window answered, since the page is being destroyed. With pages A, B and C,
  // losing B erases index 1 and C moves from 2 to 1.
  pPage->m_pSheet = nullptr;
  m_pages.erase(m_pages.begin() + Index);
}

void CPropertySheet::Construct(UINT nIDCaption, CWnd *pParentWnd, UINT iSelectPage) {
  CString Caption;
  Caption.LoadString(nIDCaption);
  Construct(Caption.GetString(), pParentWnd, iSelectPage);
}

void CPropertySheet::Construct(LPCSTR pszCaption, CWnd *pParentWnd, UINT iSelectPage) {
  m_strCaption = pszCaption ? pszCaption : "";
  m_pParentWnd = pParentWnd;
  // Starts the header afresh, so wizard mode or a callback set in m_psh earlier is lost; the pages
  // stay listed.
  m_psh = PROPSHEETHEADER{};
  m_psh.dwSize = sizeof m_psh;
  m_psh.dwFlags = PSH_PROPSHEETPAGE;
  m_psh.hInstance = AfxGetResourceHandle();
  m_psh.nStartPage = iSelectPage;
}

HWND CPropertySheet::ownerWindow() const {
  if (m_pParentWnd)
    return m_pParentWnd->GetSafeHwnd();
  CWnd *Main = AfxGetMainWnd();
  return Main && Main != this ? Main->GetSafeHwnd() : nullptr;
}

void CPropertySheet::AddPage(CPropertyPage *pPage) {
  if (!pPage || GetPageIndex(pPage) >= 0)
    return;
  if (m_hWnd) {
    HPROPSHEETPAGE Handle = CreatePropertySheetPage(&pPage->m_psp);
    if (!Handle)
      return;
    // The window must accept the page before it is listed, or the indexes would drift apart. A
    // refused handle still belongs to us and is destroyed.
    if (!::SendMessage(m_hWnd, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(Handle))) {
      DestroyPropertySheetPage(Handle);
      return;
    }
  }
  pPage->m_pSheet = this;
  pPage->m_bFirstSetActive = true;
  m_pages.push_back(pPage);
}

void CPropertySheet::RemovePage(CPropertyPage *pPage) { RemovePage(GetPageIndex(pPage)); }

void CPropertySheet::RemovePage(int nPage) {
  if (nPage < 0 || nPage >= GetPageCount())
    return;
  // An answer of 0 leaves the page listed, unlike in forgetPage.
  if (m_hWnd && !::SendMessage(m_hWnd, PSM_REMOVEPAGE, nPage, 0))
    return;
  m_pages[nPage]->m_pSheet = nullptr;
  m_pages.erase(m_pages.begin() + nPage);
}

int CPropertySheet::GetPageCount() const { return static_cast<int>(m_pages.size()); }

CPropertyPage *CPropertySheet::GetPage(int nPage) const {
  return nPage >= 0 && nPage < GetPageCount() ? m_pages[nPage] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage *pPage) const {
  const auto At = std::find(m_pages.begin(), m_pages.end(), pPage);
  return At == m_pages.end() ? -1 : static_cast<int>(At - m_pages.begin());
}

int CPropertySheet::GetActiveIndex() const {
  // Before the sheet is shown this is the requested start page, which is not checked against the
  // list: 5 with two pages makes GetActivePage return nullptr.
  if (!m_hWnd)
    return static_cast<int>(m_psh.nStartPage);
  // The sheet's own messages, not the macros: inside a CWnd the macros'
  // SendMessage would name the member.
  HWND Current = reinterpret_cast<HWND>(::SendMessage(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0));
  return Current ? static_cast<int>(::SendMessage(m_hWnd, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(Current), 0))
                 : -1;
}

CPropertyPage *CPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

BOOL CPropertySheet::SetActivePage(int nPage) {
  if (nPage < 0 || nPage >= GetPageCount())
    return FALSE;
  if (!m_hWnd) {
    // Kept for the next run, which opens the sheet on this page.
    m_psh.nStartPage = static_cast<UINT>(nPage);
    return TRUE;
  }
  return ::SendMessage(m_hWnd, PSM_SETCURSEL, nPage, 0) != 0;
}

BOOL CPropertySheet::SetActivePage(CPropertyPage *pPage) { return SetActivePage(GetPageIndex(pPage)); }

// Only sets a header flag, so call it before DoModal or Create.
void CPropertySheet::SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }

void CPropertySheet::SetWizardButtons(DWORD dwFlags) {
  // Sent, not posted: the buttons are right as soon as the page's handler returns.
  if (m_hWnd)
    ::SendMessage(m_hWnd, PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(dwFlags));
}

void CPropertySheet::SetFinishText(LPCSTR lpszText) {
  if (m_hWnd)
    ::SendMessage(m_hWnd, PSM_SETFINISHTEXT, 0, reinterpret_cast<LPARAM>(lpszText));
}

void CPropertySheet::SetTitle(LPCSTR lpszText, UINT nStyle) {
  // Kept even without a window, because run takes the caption from here.
  m_strCaption = lpszText ? lpszText : "";
  if (nStyle & PSH_PROPTITLE)
    m_psh.dwFlags |= PSH_PROPTITLE;
  else
    m_psh.dwFlags &= ~PSH_PROPTITLE;
  if (m_hWnd)
    ::SendMessage(m_hWnd, PSM_SETTITLE, nStyle, reinterpret_cast<LPARAM>(m_strCaption.GetString()));
}

BOOL CPropertySheet::PressButton(int nButton) {
  if (!m_hWnd || nButton < PSBTN_BACK || nButton > PSBTN_HELP)
    return FALSE;
  ::SendMessage(m_hWnd, PSM_PRESSBUTTON, nButton, 0);
  return TRUE;
}

HWND CPropertySheet::GetTabControlHandle() const {
  return m_hWnd ? reinterpret_cast<HWND>(::SendMessage(m_hWnd, PSM_GETTABCONTROL, 0, 0)) : nullptr;
}

void CPropertySheet::EndDialog(int nEndID) {
  if (!m_hWnd)
    return;
  // Recorded before the window ends, so DoModal returns nEndID. An nEndID of 0 looks like no
  // answer and comes back as IDCANCEL.
  m_nEndedBy = nEndID;
  if (m_bModeless)
    DestroyWindow();
  else
    ::EndDialog(m_hWnd, nEndID);
}

BOOL CPropertySheet::PreTranslateMessage(MSG *pMsg) {
  if (!m_bModeless || !m_hWnd)
    return FALSE;
  // Messages for windows outside the sheet are left to the program's loop.
  if (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd))
    return FALSE;
  return ::SendMessage(m_hWnd, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(pMsg)) != 0;
}

INT_PTR CPropertySheet::run(bool Modal) {
  if (m_hWnd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Copied afresh on each run, so changes to a page's m_psp made since the last one take effect.
  // The array is filled completely before its address is taken, as growing it could move it.
  m_built.clear();
  for (CPropertyPage *Page : m_pages) {
    Page->m_bFirstSetActive = true;
    m_built.push_back(Page->m_psp);
  }
  m_psh.ppsp = m_built.data();
  m_psh.nPages = static_cast<UINT>(m_built.size());
  // A callback the program set is kept and called from ours.
  if ((m_psh.dwFlags & PSH_USECALLBACK) && m_psh.pfnCallback != sheetCallback)
    m_pfnProgramCallback = m_psh.pfnCallback;
  // From the second run on, pfnCallback is already sheetCallback. The test above keeps it from
  // being saved as the program's own, which would make chainCallback call sheetCallback without
  // end.
  m_psh.dwFlags |= PSH_PROPSHEETPAGE | PSH_USECALLBACK;
  m_psh.dwFlags = Modal ? (m_psh.dwFlags & ~PSH_MODELESS) : (m_psh.dwFlags | PSH_MODELESS);
  m_psh.pfnCallback = sheetCallback;
  m_psh.hwndParent = ownerWindow();
  m_psh.pszCaption = m_strCaption;
  m_bModeless = !Modal;
  // Forgets how an earlier run ended, so its IDOK cannot be returned for this one.
  m_nEndedBy = 0;
  SheetScope Scope(this);
  return PropertySheet(&m_psh);
}

int CPropertySheet::chainCallback(HWND Window, UINT Message, LPARAM L) {
  return m_pfnProgramCallback ? m_pfnProgramCallback(Window, Message, L) : 0;
}

INT_PTR CPropertySheet::DoModal() {
  const INT_PTR Ran = run(true);
  if (Ran == -1)
    return -1;
  // The pages said how it ended; a sheet closed from outside was cancelled.
  return m_nEndedBy ? m_nEndedBy : IDCANCEL;
}

BOOL CPropertySheet::Create(CWnd *pParentWnd, DWORD, DWORD) {
  if (pParentWnd)
    m_pParentWnd = pParentWnd;
  const INT_PTR Made = run(false);
  // m_hWnd is set by sheetCallback during run, so this also checks that the object was bound to
  // its window.
  return Made != -1 && m_hWnd != nullptr;
}
