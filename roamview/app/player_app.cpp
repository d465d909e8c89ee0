#include "roamview/app/player_app.h"

#include "roamview/app/main_frame.h"
#include "roamview/app/start_args.h"
#include "roamview/res/resource_ids.h"

#include "platform/kernel/version.h"
#include "platform/shell/help.h"

#include <vector>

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

// What the server client asks of the program: the shared channel list, the
// capsule being played, the playback state and the profile.
class CPlayerApp::ClientHost : public ServerClientHost {
public:
  explicit ClientHost(CPlayerApp &App) : App(App) {}
  CChannelList *channelList() override { return &App.channelList; }
  bool playerRunning() override { return App.State.playerRunning != 0; }
  int32_t localCapsuleId() override { return int32_t(App.localCapsuleInfo.CapsuleId); }
  void setLocalCapsuleSizes(int64_t Movie, int64_t Index) override {
    App.localCapsuleInfo.MovieBytes = uint64_t(Movie);
    App.localCapsuleInfo.IndexBytes = uint64_t(Index);
  }
  std::string profileString(const char *Section, const char *Entry, const char *Default) override {
    return std::string(App.GetProfileString(Section, Entry, Default));
  }
  bool writeProfileString(const char *Section, const char *Entry, const char *Value) override {
    return App.WriteProfileString(Section, Entry, Value) != FALSE;
  }
  int profileInt(const char *Section, const char *Entry, int Default) override {
    return int(App.GetProfileInt(Section, Entry, Default));
  }
  bool writeProfileInt(const char *Section, const char *Entry, int Value) override {
    return App.WriteProfileInt(Section, Entry, Value) != FALSE;
  }
  void setMayEndSession(bool May) override { App.State.mayEndSession = May ? 1 : 0; }
  bool fullQualityPlayback() override { return App.State.fullQualityPlayback != 0; }

private:
  CPlayerApp &App;
};

// The program's own version, which the server's player version is weighed against.
static PlayerVersion programVersion() {
  char Program[MAX_PATH] = "";
  GetModuleFileName(nullptr, Program, sizeof Program);
  DWORD Handle = 0;
  const DWORD Size = GetFileVersionInfoSize(Program, &Handle);
  std::vector<char> Block(Size);
  VS_FIXEDFILEINFO *Fixed = nullptr;
  UINT Length = 0;
  PlayerVersion V;
  if (Size && GetFileVersionInfo(Program, Handle, Size, Block.data()) &&
      VerQueryValue(Block.data(), "\\", reinterpret_cast<void **>(&Fixed), &Length) && Fixed) {
    V.Part[0] = HIWORD(Fixed->dwFileVersionMS);
    V.Part[1] = LOWORD(Fixed->dwFileVersionMS);
    V.Part[2] = HIWORD(Fixed->dwFileVersionLS);
    V.Part[3] = LOWORD(Fixed->dwFileVersionLS);
  }
  return V;
}

CPlayerApp::CPlayerApp() = default;

// Made once the process's sockets run (the application object itself is
// built before the program's main).
void CPlayerApp::StartServerClient() {
  ServerHost = std::make_unique<ClientHost>(*this);
  ServerClient = std::make_unique<CServerSocket>(*ServerHost, programVersion());
}

int CPlayerApp::LiveQuality() { return ServerHost ? LiveQualityFromProfile(*ServerHost) : 0; }

CPlayerApp::~CPlayerApp() {
  ServerClient.reset();
  Frame.reset();
}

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
