// The viewer's start-up and shutdown: InitInstance's steps in their order,
// ExitInstance and the help calls.
#include "tvdeck/app/rerar_app.h"

#include "tvdeck/app/help_topic.h"
#include "tvdeck/app/main_frame.h"

#include "lookup/qualtab/qualtab.h"
#include "platform/com/com.h"
#include "platform/shell/help.h"

#include <cstdlib>
#include <cstring>

namespace tvdeck {

namespace {

constexpr const char *SuiteKey = "Software\\Corvane Corporation\\Tavisk";
constexpr const char *AreaSetupKey = "Software\\Corvane Corporation\\Tavisk\\AreaSetup";
constexpr UINT IdsAppTitle = 57344;
constexpr UINT IdrMainFrame = 128;
constexpr DWORD HelpPathBytes = 260;

std::string machineString(const char *SubKey, const char *Name, DWORD Max) {
  HKEY Key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, SubKey, 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return {};
  std::string Text(Max + 1, '\0');
  DWORD Type = 0, Size = Max;
  const LONG Read = RegQueryValueEx(Key, Name, nullptr, &Type, reinterpret_cast<BYTE *>(Text.data()), &Size);
  RegCloseKey(Key);
  if (Read != ERROR_SUCCESS || (Type != REG_SZ && Type != REG_EXPAND_SZ))
    return {};
  Text.resize(std::strlen(Text.c_str()));
  return Text;
}

bool fileExists(const std::string &Path) {
  const DWORD Attributes = GetFileAttributes(Path.c_str());
  return !Path.empty() && Attributes != INVALID_FILE_ATTRIBUTES && !(Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Runs the area set-up program and waits for it, however long the user
// takes. Nothing is said when it cannot be started.
void runAreaSetup() {
  const std::string Program = machineString(AreaSetupKey, "ApplicationName", MAX_PATH);
  if (Program.empty())
    return;
  std::string Line = "\"" + Program + "\"";
  while (!Line.empty() && Line.back() == ' ')
    Line.pop_back();
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Started{};
  if (!CreateProcess(Program.c_str(), Line.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr,
                     nullptr, &Startup, &Started))
    return;
  CloseHandle(Started.hThread);
  WaitForSingleObject(Started.hProcess, INFINITE);
  CloseHandle(Started.hProcess);
}

bool mutexExists(const char *Name, DWORD Access) {
  HANDLE Mutex = OpenMutex(Access, FALSE, Name);
  if (!Mutex)
    return false;
  CloseHandle(Mutex);
  return true;
}

void replaceText(LPCSTR &Member, const char *Text) {
  std::free(const_cast<char *>(Member));
  Member = strdup(Text);
}

} // namespace

BOOL CRerarApp::InitInstance() {
  apLoadResourceLibrary();
  ensureChannelTable();
  if (!Ticket.Granted()) {
    apMessageBox(63510, 0);
    return FALSE;
  }
  bool AlreadyRunning = false;
  takeInstanceMutexes(AlreadyRunning);
  if (AlreadyRunning) {
    forwardToRunningViewer();
    return FALSE;
  }
  if (refusedByOtherPrograms() || !componentReady())
    return FALSE;

  // The manager's status the older component's check noted just now stays.
  m_bRecRequested = false;
  m_bRepeat = false;
  m_strDefaultTapeTitle = "新規テープ";
  apReadHelpPath();
  if (FAILED(OleInitialize(nullptr)))
    apMessageBox(666, 0);
  else
    OleStarted = true;
  if (!apCreateMainFrame())
    return FALSE;
  apCreateTraceViewer();
  return TRUE;
}

// The resource library lies beside the program; without it the program's
// own resources serve.
void CRerarApp::apLoadResourceLibrary() {
  char Program[MAX_PATH] = "";
  GetModuleFileName(nullptr, Program, sizeof Program);
  std::string Folder = Program;
  const size_t Slash = Folder.find_last_of("\\/");
  Folder = Slash == std::string::npos ? std::string() : Folder.substr(0, Slash + 1);
  m_hResourceLib = LoadLibrary((Folder + "tvdeckres.dll").c_str());
  if (m_hResourceLib)
    AfxSetResourceHandle(m_hResourceLib);
  char Title[256] = "";
  if (LoadString(AfxGetResourceHandle(), IdsAppTitle, Title, sizeof Title) > 0)
    replaceText(m_pszAppName, Title);
}

// Without a channel table there is nothing to watch: the area set-up makes
// one, and the lookup tables are built again for the region it chose.
void CRerarApp::ensureChannelTable() {
  if (fileExists(machineString(SuiteKey, "ChannelDB", MAX_PATH)))
    return;
  runAreaSetup();
  QualtabReload();
  Region = QualtabGetCountryCode();
}

bool CRerarApp::takeInstanceMutexes(bool &AlreadyRunning) {
  // Every user may open this one; no program of the suite does.
  SECURITY_DESCRIPTOR Descriptor{};
  InitializeSecurityDescriptor(&Descriptor, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&Descriptor, TRUE, nullptr, FALSE);
  SECURITY_ATTRIBUTES Everyone{sizeof Everyone, &Descriptor, FALSE};
  EveryoneMutex = CreateMutex(&Everyone, TRUE, "Global\\RidaZozuDudirur");
  ViewerMutex = CreateMutex(nullptr, TRUE, "tvdeck");
  AlreadyRunning = GetLastError() == ERROR_ALREADY_EXISTS;
  return ViewerMutex != nullptr;
}

// Another viewer runs: its frame carries the property "tvdeck". Bring it
// forward and hand it this start's command. The walk goes through the
// desktop's children, the top-level windows from the top of the z-order.
void CRerarApp::forwardToRunningViewer() {
  HWND Running = nullptr;
  for (HWND W = GetWindow(GetDesktopWindow(), GW_CHILD); W; W = GetWindow(W, GW_HWNDNEXT)) {
    apTrace("多重起動の禁止\n");
    if (GetProp(W, "tvdeck")) {
      Running = W;
      break;
    }
  }
  if (!Running)
    return;
  if (IsIconic(Running))
    ShowWindow(Running, SW_RESTORE);
  SetForegroundWindow(Running);
  SetForegroundWindow(GetLastActivePopup(Running));
  apForwardCommandLine(Running);
}

bool CRerarApp::refusedByOtherPrograms() {
  if (mutexExists("Global\\GlobalBLDVDMutex", MUTEX_ALL_ACCESS)) {
    apMessageBox(63511, 0);
    return true;
  }
  if (!apIsJapan() && mutexExists("AREASETUP", MUTEX_ALL_ACCESS)) {
    apMessageBox(63535, 0);
    return true;
  }
  return false;
}

// The older component needs the timer recording manager running from the
// start and a status check; the current one only the overlay.
bool CRerarApp::componentReady() {
  if (!m_bCurrentComponent)
    return apStartSchedmgr() && apCheckOlderStatus();
  if (FAILED(apCheckOverlay())) {
    apMessageBox(62030, MB_ICONSTOP);
    return false;
  }
  return true;
}

void CRerarApp::apReadHelpPath() {
  replaceText(m_pszHelpFilePath, machineString(SuiteKey, "HelpPath", HelpPathBytes).c_str());
}

bool CRerarApp::apCreateMainFrame() {
  Frame = std::make_unique<CMainFrame>();
  if (!Frame->LoadFrame(IdrMainFrame, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
    Frame.reset();
    return false;
  }
  m_pMainWnd = Frame.get();
  Frame->ShowWindow(SW_SHOW);
  Frame->UpdateWindow();
  apForwardCommandLine(Frame->GetSafeHwnd());
  SetProp(Frame->GetSafeHwnd(), "tvdeck", reinterpret_cast<HANDLE>(1));
  return true;
}

int CRerarApp::ExitInstance() {
  // The film roll's loader thread ends before the database and the
  // resources it reads go.
  Filmroll.reset();
  HWND Help = ::HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
  for (int Tries = 0; Tries < 100 && Help && IsWindow(Help); ++Tries)
    Sleep(100);
  if (m_hResourceLib) {
    AfxSetResourceHandle(m_hInstance);
    FreeLibrary(m_hResourceLib);
    m_hResourceLib = nullptr;
  }
  m_pMainWnd = nullptr;
  Frame.reset();
  if (OleStarted)
    OleUninitialize();
  OleStarted = false;
  return CWinApp::ExitInstance();
}

void CRerarApp::WinHelp(DWORD_PTR dwData, UINT nCmd) { showHelp(m_pszHelpFilePath, dwData, nCmd); }

} // namespace tvdeck
