/*
 * Offers a newer player and, once accepted, stays open but hidden while the installer downloads.
 * For that time the dialog takes over as the link's owner; the completion message hands the
 * ownership back and ends the dialog. IDOK means that the installer was started; refusal, failure
 * and a declined start all give IDCANCEL.
 */
#include "roamview/sheet/new_version_dialog.h"

#include "roamview/app/player_messages.h"
#include "roamview/client/installer_launch.h"
#include "roamview/res/resource_ids.h"

namespace roamview::sheet {

namespace {

UINT VersionSequenceMessage = 0;
constexpr int DownloadDone = 1401;

} // namespace

BEGIN_MESSAGE_MAP(CNewVersionDialog, CDialog)
ON_REGISTERED_MESSAGE(VersionSequenceMessage, &CNewVersionDialog::OnSequenceState)
END_MESSAGE_MAP()

CNewVersionDialog::CNewVersionDialog(InstallerLink &Link, CWnd *Parent)
    : CDialog(res::NewVersionDialog, Parent), Link(Link) {
  VersionSequenceMessage = roamview::PlayerMessageId(roamview::MsgSequenceStateChange);
}

BOOL CNewVersionDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  CString Title;
  Title.LoadString(res::AppTitle);
  ::SetWindowText(m_hWnd, Title);
  return TRUE;
}

void CNewVersionDialog::finish(int Result) {
  // Read before EndDialog, while the check box still exists.
  DontShowAgain = ::IsDlgButtonChecked(m_hWnd, res::NewVersionDontShow) == BST_CHECKED;
  EndDialog(Result);
}

// The base class is not called, since it would end the dialog before the download's answer could
// reach it.
void CNewVersionDialog::OnOK() {
  ShowWindow(SW_HIDE);
  Accepted = true;
  SavedOwner = Link.owner();
  Link.setOwner(m_hWnd);
  if (!Link.requestInstaller()) {
    Link.setOwner(SavedOwner);
    finish(IDCANCEL);
  }
}

void CNewVersionDialog::OnCancel() {
  // The offer is answered with a button: Escape, which the dialog turns
  // into its Cancel, does not close it.
  if (::GetKeyState(VK_ESCAPE) & 0x8000)
    return;
  finish(IDCANCEL);
}

LRESULT CNewVersionDialog::OnSequenceState(WPARAM wParam, LPARAM lParam) {
  // While this dialog is the owner, other sequence messages arrive here too and are passed on to
  // the parent.
  if (int(wParam) != DownloadDone) {
    if (CWnd *Parent = GetParent())
      ::PostMessage(Parent->GetSafeHwnd(), VersionSequenceMessage, wParam, lParam);
    return 0;
  }
  bool Started = false;
  if (lParam == 1) {
    const auto Outcome = roamview::OfferDownloadedInstaller(Link.installerPath(), [] {
      CString Ask;
      Ask.LoadString(res::NewVersionInstallNow);
      return AfxMessageBox(Ask, MB_YESNO | MB_ICONQUESTION) == IDYES;
    });
    Started = Outcome == roamview::InstallerOutcome::Started;
  }
  Link.setOwner(SavedOwner);
  finish(Started ? IDOK : IDCANCEL);
  return 0;
}

} // namespace roamview::sheet
