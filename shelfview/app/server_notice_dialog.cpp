/*
 * Names one server in a notice and makes a child control of the dialog act as a link. OnInitDialog
 * puts the name into the dialog's text and prepares the underlined font and the hand cursor. The
 * mouse handlers then ask OverLink whether the pointer is on the control, swap its font on entry
 * and exit, and on a press open the target and close the dialog.
 */
#include "shelfview/app/server_notice_dialog.h"

#include "shelfview/lib/explorer_text.h"
#include "shelfview/res/resource_ids.h"

#include "platform/shell/shell.h"

namespace shelfview {

BEGIN_MESSAGE_MAP(CServerNoticeDlg, CDialog)
ON_WM_CTLCOLOR()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CServerNoticeDlg::CServerNoticeDlg(CTapeApi &Api, DWORD ServerNumber, CWnd *Parent)
    : CDialog(ids::ServerNoticeDialog, Parent), m_api(Api), m_nServer(ServerNumber) {}

BOOL CServerNoticeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const std::string Name = m_api.GetServerName(m_nServer);
  CString Pattern;
  GetDlgItemText(ids::ServerNoticeText, Pattern);
  SetDlgItemText(ids::ServerNoticeText, formatText(Pattern.GetString(), {Name}).c_str());
  // The link font copies the control's own font with underlining added; the original handle is
  // kept to put back when the pointer leaves.
  m_hTemplateFont = reinterpret_cast<HFONT>(SendDlgItemMessage(ids::ServerNoticeLink, WM_GETFONT, 0, 0));
  LOGFONT Font{};
  if (m_hTemplateFont && ::GetObject(m_hTemplateFont, sizeof Font, &Font)) {
    Font.lfUnderline = TRUE;
    m_linkFont.CreateFontIndirect(&Font);
  }
  m_hHand = ::LoadCursor(nullptr, IDC_HAND);
  return TRUE;
}

bool CServerNoticeDlg::OverLink(CPoint Point) const {
  HWND Link = ::GetDlgItem(GetSafeHwnd(), ids::ServerNoticeLink);
  if (!Link)
    return false;
  // GetWindowRect answers in screen coordinates, but mouse points arrive in client coordinates.
  RECT Box{};
  ::GetWindowRect(Link, &Box);
  ::MapWindowPoints(nullptr, GetSafeHwnd(), reinterpret_cast<POINT *>(&Box), 2);
  return ::PtInRect(&Box, POINT{Point.x, Point.y}) != FALSE;
}

HBRUSH CServerNoticeDlg::OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor) {
  HBRUSH Brush = CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
  if (pWnd && pWnd->GetDlgCtrlID() == int(ids::ServerNoticeLink))
    pDC->SetTextColor(RGB(0, 0, 255));
  return Brush;
}

void CServerNoticeDlg::OnMouseMove(UINT nFlags, CPoint point) {
  if (OverLink(point)) {
    if (!m_bHovering && m_linkFont.GetSafeHandle())
      SendDlgItemMessage(ids::ServerNoticeLink, WM_SETFONT, WPARAM(HFONT(m_linkFont)), TRUE);
    // Set on each move, because Windows restores the class cursor as the mouse moves.
    if (m_hHand)
      ::SetCursor(m_hHand);
    m_bHovering = true;
  } else if (m_bHovering) {
    SendDlgItemMessage(ids::ServerNoticeLink, WM_SETFONT, WPARAM(m_hTemplateFont), TRUE);
    m_bHovering = false;
  }
  CDialog::OnMouseMove(nFlags, point);
}

void CServerNoticeDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  if (OverLink(point)) {
    ::ShellExecute(GetSafeHwnd(), "open", resText(ids::ServerNoticeTarget).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // Posted rather than sent, so the dialog ends after this handler has returned.
    PostMessage(WM_COMMAND, IDOK, 0);
  }
  CDialog::OnLButtonDown(nFlags, point);
}

} // namespace shelfview
