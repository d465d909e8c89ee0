#include "roamview/app/player_app.h"

#include "roamview/app/main_frame.h"
#include "roamview/app/start_args.h"
#include "roamview/res/resource_ids.h"

#include "platform/shell/help.h"

namespace roamview {
namespace {

// The about box: the version text and the maker's notice from the
// resource library.
class CAboutDialog : public CDialog {
public:
  CAboutDialog() : CDialog(res::AboutDialog) {}

protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    char Text[512] = "";
    LoadString(AfxGetResourceHandle(), res::AboutVersion, Text, sizeof Text);
    SetDlgItemText(res::AboutName, Text);
    Text[0] = '\0';
    LoadString(AfxGetResourceHandle(), res::LegalNotice, Text, sizeof Text);
    SetDlgItemText(res::AboutNotice, Text);
    return TRUE;
  }
};

} // namespace

BEGIN_MESSAGE_MAP(CPlayerApp, CWinApp)
ON_COMMAND(res::AppAbout, &CPlayerApp::OnAppAbout)
ON_COMMAND(ID_CONTEXT_HELP, &CPlayerApp::OnHelpCommand)
ON_COMMAND(ID_HELP, &CPlayerApp::OnHelpCommand)
ON_COMMAND(ID_HELP_USING, &CPlayerApp::OnHelpUsingCommand)
ON_COMMAND(ID_DEFAULT_HELP, &CPlayerApp::OnHelpIndexCommand)
END_MESSAGE_MAP()

CPlayerApp &thePlayer() { return static_cast<CPlayerApp &>(*AfxGetApp()); }

CPlayerApp::CPlayerApp() = default;

CPlayerApp::~CPlayerApp() { Frame.reset(); }

int CPlayerApp::ShowText(UINT Id, UINT Type) {
  char Text[1024] = "";
  LoadString(AfxGetResourceHandle(), Id, Text, sizeof Text);
  HWND Owner = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
  return MessageBox(Owner, Text, m_pszAppName, Type);
}

void CPlayerApp::OnAppAbout() {
  CAboutDialog About;
  About.DoModal();
}

// The help file is an HTML Help file: a context request opens the topic of
// the translated context, any other request the file's default topic.
void CPlayerApp::WinHelp(DWORD_PTR dwData, UINT nCmd) {
  HWND Owner = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
  if (nCmd == HELP_CONTEXT) {
    ::HtmlHelp(Owner, m_pszHelpFilePath, HH_HELP_CONTEXT, HelpTopic(static_cast<unsigned>(dwData)));
    return;
  }
  ::HtmlHelp(Owner, m_pszHelpFilePath, HH_DISPLAY_TOPIC, 0);
}

void CPlayerApp::OnHelpCommand() { OnHelp(); }
void CPlayerApp::OnHelpIndexCommand() { OnHelpIndex(); }
void CPlayerApp::OnHelpUsingCommand() { OnHelpUsing(); }

} // namespace roamview
