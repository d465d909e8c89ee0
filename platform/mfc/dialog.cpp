#include "platform/mfc/dialog.h"

#include "platform/mfc/win_app.h"
#include "platform/mfc/win_thread.h"

namespace {

// The dialog whose creation runs on this thread: bound to its window by the
// first message the dialog procedure gets (WM_SETFONT, before WM_INITDIALOG).
thread_local CDialog *CreatingDialog = nullptr;

// Restores the outer dialog being made, for a dialog made from another's
// WM_INITDIALOG.
struct CreatingScope {
  CDialog *Outer;
  explicit CreatingScope(CDialog *Dialog) : Outer(CreatingDialog) { CreatingDialog = Dialog; }
  ~CreatingScope() { CreatingDialog = Outer; }
  CreatingScope(const CreatingScope &) = delete;
  CreatingScope &operator=(const CreatingScope &) = delete;
};

} // namespace

// The dialog procedure of every CDialog. Once the object is bound, the
// window's messages go through AfxWndProc and the object's map first; what
// reaches this procedure is what the map left to the dialog manager.
static INT_PTR CALLBACK afxDialogProc(HWND hWnd, UINT message, WPARAM, LPARAM) {
  auto *Dialog = dynamic_cast<CDialog *>(CWnd::FromHandlePermanent(hWnd));
  if (!Dialog && CreatingDialog) {
    Dialog = CreatingDialog;
    CreatingDialog = nullptr;
    if (!Dialog->SubclassWindow(hWnd))
      return FALSE;
  }
  if (!Dialog || message != WM_INITDIALOG)
    return FALSE;
  return Dialog->OnInitDialog();
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd *pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCE(nIDTemplate)), m_nIDHelp(nIDTemplate),
      m_pParentWnd(pParentWnd) {}

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd *pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

HWND CDialog::ownerWindow() const {
  if (m_pParentWnd)
    return m_pParentWnd->GetSafeHwnd();
  CWnd *Main = AfxGetMainWnd();
  // A dialog that is itself the main window has no owner.
  if (!Main || Main == this)
    return nullptr;
  return Main->GetSafeHwnd();
}

INT_PTR CDialog::DoModal() {
  if (m_hWnd || !m_lpszTemplateName) {
    SetLastError(m_hWnd ? ERROR_INVALID_PARAMETER : ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  m_bModal = true;
  INT_PTR Result;
  {
    CreatingScope Scope(this);
    Result = DialogBoxParam(AfxGetResourceHandle(), m_lpszTemplateName, ownerWindow(),
                            afxDialogProc, 0);
  }
  m_bModal = false;
  return Result;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd *pParentWnd) {
  m_nIDHelp = nIDTemplate;
  return Create(MAKEINTRESOURCE(nIDTemplate), pParentWnd);
}

BOOL CDialog::Create(LPCSTR lpszTemplateName, CWnd *pParentWnd) {
  if (m_hWnd)
    return FALSE;
  m_lpszTemplateName = lpszTemplateName;
  if (pParentWnd)
    m_pParentWnd = pParentWnd;
  CreatingScope Scope(this);
  return CreateDialogParam(AfxGetResourceHandle(), lpszTemplateName, ownerWindow(),
                           afxDialogProc, 0) != nullptr;
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd *pParentWnd) {
  if (m_hWnd)
    return FALSE;
  if (pParentWnd)
    m_pParentWnd = pParentWnd;
  CreatingScope Scope(this);
  return CreateDialogIndirectParam(AfxGetResourceHandle(), lpDialogTemplate, ownerWindow(),
                                   afxDialogProc, 0) != nullptr;
}

void CDialog::EndDialog(int nResult) {
  if (m_hWnd)
    ::EndDialog(m_hWnd, nResult);
}

void CDialog::NextDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0); }

void CDialog::PrevDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 1, 0); }

void CDialog::GotoDlgCtrl(CWnd *pWndCtrl) {
  if (pWndCtrl && pWndCtrl->GetSafeHwnd())
    ::SendMessage(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->GetSafeHwnd()), 1);
}

void CDialog::SetDefID(UINT nID) { ::SendMessage(m_hWnd, DM_SETDEFID, nID, 0); }

DWORD CDialog::GetDefID() const { return static_cast<DWORD>(::SendMessage(m_hWnd, DM_GETDEFID, 0, 0)); }

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
    return TRUE;
  const bool Command = nCode == static_cast<int>(CN_COMMAND) || nCode == static_cast<int>(CN_UPDATE_COMMAND_UI);
  // Ids below 0x8000 are controls' and dialog ids (IDOK ...); 0xF000 and up
  // are system commands.
  if (!Command || nID < 0x8000 || nID >= 0xF000)
    return FALSE;
  CWinThread *Thread = AfxGetThread();
  if (!Thread)
    Thread = AfxGetApp(); // the program's main thread
  return Thread && Thread->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CDialog::PreTranslateMessage(MSG *pMsg) {
  // A modal dialog's loop does this itself.
  if (m_bModal || !m_hWnd)
    return FALSE;
  if (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd))
    return FALSE;
  return ::IsDialogMessage(m_hWnd, pMsg);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE))
    return; // the failed check told the user and put the focus on its control
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }
