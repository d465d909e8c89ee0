/*
 * Shows a notice that the user can switch off for good. OnInitDialog reads a flag bit from the
 * profile and ends the dialog at once if it is set; OnOK sets that bit when the box is checked.
 */
#include "shelfview/app/notice_dialog.h"

#include "shelfview/res/resource_ids.h"

namespace shelfview {
namespace {

constexpr int kNoMoreBit = 0x1;

} // namespace

CNoticeDialog::CNoticeDialog() : CDialog(ids::NoticeDialog) {}
CNoticeDialog::~CNoticeDialog() = default;

void CNoticeDialog::DoDataExchange(CDataExchange *pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, ids::NoticeText, m_Text);
  DDX_Control(pDX, ids::NoticeNoMore, m_NoMore);
}

BOOL CNoticeDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  CWinApp *App = AfxGetApp();
  if (App && (App->GetProfileInt("Settings", "NoMoreMessage", 0) & kNoMoreBit)) {
    EndDialog(IDOK);
    return TRUE;
  }
  if (m_nMessage != 0) {
    CString Text;
    if (Text.LoadString(m_nMessage))
      m_Text.SetWindowText(Text);
  }
  return TRUE;
}

void CNoticeDialog::OnOK() {
  // Other bits of the stored value are kept: 0x4 becomes 0x5. Cancelling stores nothing.
  if (m_NoMore.GetCheck() == BST_CHECKED)
    if (CWinApp *App = AfxGetApp())
      App->WriteProfileInt("Settings", "NoMoreMessage",
                           int(App->GetProfileInt("Settings", "NoMoreMessage", 0)) | kNoMoreBit);
  CDialog::OnOK();
}

} // namespace shelfview
