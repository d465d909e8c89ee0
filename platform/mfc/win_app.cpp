/*
 * Starts and ends an MFC program around one application object, and supplies the global functions
 * that reach it. The CWinApp constructor records the object in TheApp, AfxWinMain fills in its
 * instance, command line and names, and then InitInstance and Run take over. The accessors read
 * TheApp or the current thread's object and mostly fall back to a default when it is missing. Wait
 * cursors, help requests and message boxes keep their state in the application object, so nested
 * uses must be undone in reverse order.
 */
#include "platform/mfc/win_app.h"

#include "platform/mfc/frame_wnd.h"
#include "platform/mfc/help_hook.h"
#include "platform/mfc/wnd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int __argc = 0;
char **__argv = nullptr;

namespace {

// Not owned: set by the constructor and cleared by the destructor of the same object.
CWinApp *TheApp = nullptr;
HINSTANCE ResourceHandle = nullptr;

// Replaces a malloc'ed text member.
void assign(LPCSTR &Member, const std::string &Value) {
  std::free(const_cast<char *>(Member));
  Member = ::strdup(Value.c_str());
}

// The command line without the program's own name: what follows the first
// word (quoted or not) and the blanks after it.
std::string argumentsOf(LPCSTR Line) {
  // For example, "C:\My Games\play.exe" in quotes followed by two blanks and -full x gives -full
  // x. A quote that is never closed runs to the end and gives an empty result.
  if (!Line)
    return {};
  const char *P = Line;
  while (*P == ' ' || *P == '\t')
    ++P;
  if (*P == '"') {
    ++P;
    while (*P && *P != '"')
      ++P;
    if (*P == '"')
      ++P;
  } else {
    while (*P && *P != ' ' && *P != '\t')
      ++P;
  }
  while (*P == ' ' || *P == '\t')
    ++P;
  return P;
}

// The program file's name without folder and extension.
std::string exeNameOf(HINSTANCE Instance) {
  char Path[MAX_PATH] = {};
  GetModuleFileName(Instance, Path, sizeof(Path));
  std::string Name = Path;
  const size_t Slash = Name.find_last_of("\\/");
  if (Slash != std::string::npos)
    Name.erase(0, Slash + 1);
  const size_t Dot = Name.rfind('.');
  // Cuts at the last dot, so play.v2.exe becomes play.v2. A dot in first place is kept, as cutting
  // there would leave an empty name.
  if (Dot != std::string::npos && Dot > 0)
    Name.erase(Dot);
  return Name;
}

HWND mainWindowHandle() {
  CWnd *Main = AfxGetMainWnd();
  return Main ? Main->GetSafeHwnd() : nullptr;
}

} // namespace

// ---- Globals ------------------------------------------------------------------------------

CWinApp *AfxGetApp() { return TheApp; }

HINSTANCE AfxGetInstanceHandle() {
  // m_hInstance stays null until AfxWinMain sets it, so earlier callers get the program's own
  // module.
  return TheApp && TheApp->m_hInstance ? TheApp->m_hInstance : GetModuleHandle(nullptr);
}

LPCSTR AfxGetAppName() { return TheApp && TheApp->m_pszAppName ? TheApp->m_pszAppName : ""; }

// The running thread's main window comes first; a thread without one, or one with no CWinThread
// object, gets the application's.
CWnd *AfxGetMainWnd() {
  CWinThread *Thread = AfxGetThread();
  if (Thread && Thread->m_pMainWnd)
    return Thread->m_pMainWnd;
  return TheApp ? TheApp->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetResourceHandle() { return ResourceHandle ? ResourceHandle : AfxGetInstanceHandle(); }

void AfxSetResourceHandle(HINSTANCE hInstResource) { ResourceHandle = hInstResource; }

int AfxWinMain(int argc, char **argv) {
  __argc = argc;
  __argv = argv;
  CWinApp *App = TheApp;
  if (!App) {
    std::fprintf(stderr, "AfxWinMain: the program has no application object\n");
    return 1;
  }
  App->makeCurrentThread();
  // The thread's object is the application only while it runs.
  struct CurrentScope {
    CWinApp *App;
    // Runs after the return value has been worked out, so AfxGetThread still finds the application
    // during InitInstance, Run and ExitInstance, on both ways out.
    ~CurrentScope() { App->leaveCurrentThread(); }
  } Scope{App};
  App->m_hInstance = GetModuleHandle(nullptr);
  App->m_CmdLine = argumentsOf(GetCommandLine());
  // Points into m_CmdLine, so it holds only as long as that string is not changed.
  App->m_lpCmdLine = App->m_CmdLine.data();
  // Must follow the setting of m_hInstance, which the names are read from, and come before
  // InitInstance, which may use them.
  App->initNames();
  if (!App->InitInstance()) {
    if (App->m_pMainWnd && App->m_pMainWnd->GetSafeHwnd())
      App->m_pMainWnd->DestroyWindow();
    // Run is skipped here, so ExitInstance is called directly; on the normal path CWinThread::Run
    // calls it.
    return App->ExitInstance();
  }
  return App->Run();
}

// ---- CCommandLineInfo ---------------------------------------------------------------------

void CCommandLineInfo::ParseParam(const char *pszParam, BOOL bFlag, BOOL) {
  if (bFlag || !m_strFileName.IsEmpty())
    return;
  m_strFileName = pszParam;
  m_nShellCommand = FileOpen;
}

// ---- CWinApp --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
  ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR lpszAppName) {
  if (lpszAppName)
    m_pszAppName = ::strdup(lpszAppName);
  // CWinThread::threadEntry deletes objects that have this flag set, which would be fatal for an
  // application object defined as a global.
  m_bAutoDelete = FALSE;
  // One application object per process; the last made is the one served.
  TheApp = this;
}

CWinApp::~CWinApp() {
  // If a later object has taken over TheApp, destroying this one must not clear it.
  if (TheApp == this)
    TheApp = nullptr;
  for (LPCSTR Text : {m_pszAppName, m_pszExeName, m_pszHelpFilePath, m_pszRegistryKey,
                      m_pszProfileName})
    std::free(const_cast<char *>(Text));
}

// Fills in just the names that are still null, so one given to the constructor or set beforehand
// is kept.
void CWinApp::initNames() {
  const std::string Exe = exeNameOf(m_hInstance);
  if (!m_pszExeName)
    assign(m_pszExeName, Exe);
  if (!m_pszAppName) {
    const char *Title = nullptr;
    // With a buffer size of 0, LoadString stores a pointer to the resource text itself. That text
    // need not be terminated, hence the copy by length; with no title the program file's name
    // serves.
    const int Length = LoadString(m_hInstance, AFX_IDS_APP_TITLE, reinterpret_cast<LPSTR>(&Title), 0);
    assign(m_pszAppName, Length > 0 ? std::string(Title, static_cast<size_t>(Length)) : Exe);
  }
  if (!m_pszHelpFilePath) {
    char Path[MAX_PATH] = {};
    GetModuleFileName(m_hInstance, Path, sizeof(Path));
    std::string Help = Path;
    const size_t Dot = Help.rfind('.');
    const size_t Slash = Help.find_last_of("\\/");
    // A dot counts only after the last slash: C:\v1.2\play becomes C:\v1.2\play.HLP, while
    // C:\games\play.exe becomes C:\games\play.HLP.
    if (Dot != std::string::npos && (Slash == std::string::npos || Dot > Slash))
      Help.erase(Dot);
    assign(m_pszHelpFilePath, Help + ".HLP");
  }
  if (!m_pszProfileName)
    assign(m_pszProfileName, Exe + ".INI");
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
  // Nothing to show and nothing to wait for: the program is done.
  if (!m_pMainWnd)
    PostQuitMessage(0);
  // Without a main window the loop still runs, takes the posted WM_QUIT and ends through
  // ExitInstance with code 0.
  return CWinThread::Run();
}

BOOL CWinApp::OnIdle(LONG lCount) { return CWinThread::OnIdle(lCount); }

int CWinApp::ExitInstance() { return m_nExitCode; }

void CWinApp::ParseCommandLine(CCommandLineInfo &rCmdInfo) {
  // Starts at 1 to skip the program's name. An argument -full arrives as "full" with the flag set;
  // a lone "-" arrives as an empty flag.
  for (int I = 1; I < __argc; ++I) {
    const char *Param = __argv[I];
    const BOOL Flag = Param[0] == '-' || Param[0] == '/';
    rCmdInfo.ParseParam(Flag ? Param + 1 : Param, Flag, I == __argc - 1);
  }
}

// ---- Wait cursor --------------------------------------------------------------------------

void CWinApp::DoWaitCursor(int nCode) {
  HCURSOR Wait = LoadCursor(nullptr, IDC_WAIT);
  if (nCode > 0) {
    HCURSOR Before = SetCursor(Wait);
    // Only the outermost call saves the cursor. With two nested calls the count goes 0, 1, 2; the
    // inner call's Before is already the wait cursor and must not replace the saved one.
    if (m_nWaitCursorCount++ == 0)
      m_hcurWaitCursorRestore = Before;
    return;
  }
  if (nCode < 0) {
    // The saved cursor returns when the count drops from 1 to 0; a -1 without a matching 1 is
    // ignored.
    if (m_nWaitCursorCount > 0 && --m_nWaitCursorCount == 0)
      SetCursor(m_hcurWaitCursorRestore);
    return;
  }
  if (m_nWaitCursorCount > 0)
    SetCursor(Wait);
}

CWaitCursor::CWaitCursor() {
  if (CWinApp *App = AfxGetApp())
    App->DoWaitCursor(1);
}

CWaitCursor::~CWaitCursor() {
  if (CWinApp *App = AfxGetApp())
    App->DoWaitCursor(-1);
}

void CWaitCursor::Restore() {
  if (CWinApp *App = AfxGetApp())
    App->DoWaitCursor(0);
}

// ---- Help and the standard commands ----------------------------------------------------------

void CWinApp::WinHelp(DWORD_PTR dwData, UINT nCmd) {
  tavisk::mfc::showWinHelp(mainWindowHandle(), m_pszHelpFilePath, nCmd, dwData);
}

void CWinApp::HtmlHelp(DWORD_PTR dwData, UINT nCmd) {
  tavisk::mfc::showHtmlHelp(mainWindowHandle(), m_pszHelpFilePath, nCmd, dwData);
}

void CWinApp::OnAppExit() {
  // Sent rather than posted, so the window has handled the close request, and may have turned it
  // down, before this returns.
  if (CWnd *Main = AfxGetMainWnd())
    Main->SendMessage(WM_CLOSE);
}

void CWinApp::OnHelp() {
  // The main frame's own help context, else the help file's contents.
  auto *Frame = dynamic_cast<CFrameWnd *>(AfxGetMainWnd());
  // A frame with help id 128 asks for context 0x20080, HID_BASE_RESOURCE + 128.
  if (Frame && Frame->m_nIDHelp)
    WinHelp(HID_BASE_RESOURCE + Frame->m_nIDHelp, HELP_CONTEXT);
  else
    OnHelpIndex();
}

void CWinApp::OnHelpIndex() { WinHelp(0, HELP_INDEX); }

void CWinApp::OnHelpFinder() { WinHelp(0, HELP_FINDER); }

void CWinApp::OnHelpUsing() { WinHelp(0, HELP_HELPONHELP); }

// ---- Message boxes ----------------------------------------------------------------------------

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT nIDHelp) {
  // Owned by what the user sees last of the main window: a modal dialog
  // over it, or the window itself.
  HWND Owner = mainWindowHandle();
  if (Owner)
    Owner = GetLastActivePopup(Owner);
  // F1 in the box reaches its owner as WM_HELP, which asks for this
  // context while the box is up.
  CWinApp *App = AfxGetApp();
  // Saved and put back afterwards, because a box opened while another is up must not wipe out the
  // first one's context.
  const DWORD Outer = App ? App->m_dwPromptContext : 0;
  if (App && nIDHelp)
    App->m_dwPromptContext = HID_BASE_PROMPT + nIDHelp;
  const int Answer = MessageBox(Owner, lpszText ? lpszText : "", AfxGetAppName(), nType);
  if (App)
    App->m_dwPromptContext = Outer;
  return Answer;
}

namespace tavisk::mfc {

bool showPromptHelp() {
  CWinApp *App = AfxGetApp();
  // False means that no box with a help context is up and nothing was shown.
  if (!App || !App->m_dwPromptContext)
    return false;
  App->WinHelp(App->m_dwPromptContext, HELP_CONTEXT);
  return true;
}

} // namespace tavisk::mfc

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  CString Text;
  Text.LoadString(nIDPrompt);
  // The default -1 makes the string's id the help id too: prompt 200 gives context 0x300C8. An
  // explicit 0 sets no context.
  return AfxMessageBox(Text, nType, nIDHelp == static_cast<UINT>(-1) ? nIDPrompt : nIDHelp);
}
