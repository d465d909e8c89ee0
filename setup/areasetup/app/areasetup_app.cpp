// areasetup: sets the viewing area and tunes the machine's channels. It has
// no main window: the application's initialisation shows one modal setup
// window (the area dialog or the scan wizard) and the process ends.
#include "setup/areasetup/app/event_hook.h"
#include "setup/areasetup/app/setup_windows.h"
#include "setup/areasetup/startup.h"

#include "setup/common/area_keys.h"
#include "setup/common/reg_values.h"

#include "common/session_ticket.h"
#include "lookup/qualtab/qualtab.h"
#include "platform/com/com.h"
#include "platform/mfc/mfc.h"
#include "platform/shell/help.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace areasetup {
namespace {

constexpr UINT IdsAppName = 4050;
constexpr UINT IdiApp = 4001;
constexpr UINT IddStartup = 4100;
// How long the help viewer gets to close its windows.
constexpr DWORD HelpCloseWaitMs = 5000;
constexpr DWORD HelpClosePollMs = 50;

std::string suiteValue(const char *Name, DWORD Size) {
  return areatables::readRegString(areatables::SuiteKey, Name, Size).value_or("");
}

void replaceText(LPCSTR &Member, const std::string &Text) {
  std::free(const_cast<char *>(Member));
  Member = strdup(Text.c_str());
}

// The modeless window kept open behind the setup window, so the user sees
// the program is at work while a table is written.
class CStartupDlg : public CDialog {
public:
  CStartupDlg() = default;
};

class CAreaSetupApp : public CWinApp {
public:
  BOOL InitInstance() override;
  int ExitInstance() override;
  void HtmlHelp(DWORD_PTR dwData, UINT nCmd) override;

  // Read by the setup windows.
  bool firstSetup() const { return Startup && Startup->firstSetup(); }

private:
  void closeHelp();

  // Taken with the application object, before anything else runs.
  CSrvTicket Ticket;
  std::string HelpPath;
  HMODULE Resources = nullptr;
  bool OleReady = false;
  std::unique_ptr<AreaSetupStartup> Startup;
  EventHookRegistration Hook;
};

BOOL CAreaSetupApp::InitInstance() {
  const std::string ResourcePath = suiteValue("RESOURCEPATH", 256);
  HelpPath = suiteValue("HELPPATH", 256);
  if (!ResourcePath.empty() && (Resources = LoadLibrary(ResourcePath.c_str())))
    AfxSetResourceHandle(Resources);

  CString Name;
  if (Name.LoadString(IdsAppName))
    replaceText(m_pszAppName, Name.GetString());

  Startup = std::make_unique<AreaSetupStartup>([](UINT Id) { AfxMessageBox(Id); });
  OleReady = SUCCEEDED(OleInitialize(nullptr));
  if (!OleReady)
    AfxMessageBox(MsgOleFailed);

  const std::string AppHelp = suiteValue("HelpPath", MAX_PATH);
  if (AppHelp.size() > 1)
    replaceText(m_pszHelpFilePath, AppHelp);

  // A program started in another session than the suite's is not ours to
  // run.
  if (!Startup->begin(Ticket.Granted(), [this] { Hook.registerWith(m_hInstance, GetCurrentThreadId()); }))
    return FALSE;

  CStartupDlg Progress;
  if (Progress.Create(IddStartup, nullptr)) {
    HICON Icon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IdiApp));
    Progress.SetIcon(Icon, TRUE);
    Progress.SetIcon(Icon, FALSE);
  }

  runSetupWindow(Startup->chooseWindow(QualtabGetCountryCode()), Startup->firstSetup());

  if (Progress.GetSafeHwnd())
    Progress.DestroyWindow();
  closeHelp();
  Startup->finish();
  // No message loop: the process ends through ExitInstance.
  return FALSE;
}

// Closes every help window the setup windows opened, waiting a bounded
// time for the viewer to let go of them.
void CAreaSetupApp::closeHelp() {
  HWND Viewer = ::HtmlHelp(nullptr, m_pszHelpFilePath, HH_CLOSE_ALL, 0);
  for (DWORD Waited = 0; Viewer && IsWindow(Viewer) && Waited < HelpCloseWaitMs; Waited += HelpClosePollMs)
    Sleep(HelpClosePollMs);
}

void CAreaSetupApp::HtmlHelp(DWORD_PTR dwData, UINT nCmd) {
  if (nCmd == HELP_CONTEXT)
    ::HtmlHelp(nullptr, m_pszHelpFilePath, HH_HELP_CONTEXT, dwData & 0xFFFF);
  else
    ::HtmlHelp(nullptr, m_pszHelpFilePath, HH_DISPLAY_TOPIC, 0);
}

int CAreaSetupApp::ExitInstance() {
  if (Startup)
    Startup->shutdown();
  Startup.reset();
  Hook.release();
  if (OleReady)
    OleUninitialize();
  if (Resources) {
    AfxSetResourceHandle(m_hInstance);
    FreeLibrary(Resources);
  }
  return CWinApp::ExitInstance();
}

} // namespace
} // namespace areasetup

areasetup::CAreaSetupApp theApp;

TAVISK_APP_MAIN()
