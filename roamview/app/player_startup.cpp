// The player's start-up and exit: InitInstance's steps in their order.
// Every refusal shows its message and ends the start with no window left.
#include "roamview/app/player_app.h"

#include "roamview/app/main_frame.h"
#include "roamview/app/player_fonts.h"
#include "roamview/app/player_messages.h"
#include "roamview/app/start_args.h"
#include "roamview/graph/component_probe.h"
#include "roamview/res/resource_ids.h"

#include "platform/kernel/kernel.h"
#include "platform/mfc/ole.h"
#include "platform/net/net.h"
#include "platform/shell/help.h"

#include <cstdlib>
#include <cstring>

namespace roamview {
namespace {

constexpr UINT IdrMainFrame = 128;
constexpr int HelpCloseTries = 100;

void replaceText(LPCSTR &Member, const std::string &Text) {
  std::free(const_cast<char *>(Member));
  Member = strdup(Text.c_str());
}

// The first top-level window (the desktop's children, first to last) that
// carries the property Name.
HWND windowWithProperty(const char *Name) {
  for (HWND W = GetWindow(GetDesktopWindow(), GW_CHILD); W; W = GetWindow(W, GW_HWNDNEXT))
    if (GetProp(W, Name))
      return W;
  return nullptr;
}

void bringForward(HWND Window) {
  if (IsIconic(Window))
    ShowWindow(Window, SW_RESTORE);
  SetForegroundWindow(Window);
  SetForegroundWindow(GetLastActivePopup(Window));
}

} // namespace

std::vector<std::string> PlayerArguments() {
  std::vector<std::string> Args;
  for (int I = 1; I < __argc; ++I)
    Args.emplace_back(__argv[I]);
  return Args;
}

BOOL CPlayerApp::InitInstance() {
  RegisterPlayerMessages();
  if (!loadResourceLibrary())
    return FALSE;
  SetRegistryKey(PlayerRegistryKey);
  if (!AfxOleInit()) {
    ShowText(res::OleFailed, 0);
    return FALSE;
  }
  OleStarted = true;
  WSADATA Sockets{};
  if (WSAStartup(MAKEWORD(1, 1), &Sockets) != 0) {
    ShowText(res::SocketsFailed, 0);
    return FALSE;
  }
  SocketsStarted = true;
  StartServerClient();
  replaceText(m_pszHelpFilePath, ProgramFolder + "nimbel.chm");
  createFonts();

  const std::vector<std::string> Args = PlayerArguments();
  const int Kind = roamview::ParseCommandLine(Args);
  if (Kind == StartImportProgramme && importAlreadyRunning())
    return FALSE;

  PlayerMutex = CreateMutex(nullptr, FALSE, PlayerMutexName);
  const bool PlayerRuns = GetLastError() == ERROR_ALREADY_EXISTS;
  if (PlayerRuns && GetProfileInt(SettingsSection, "NimbelPlayers", 0) != 1) {
    CloseHandle(PlayerMutex);
    PlayerMutex = nullptr;
    forwardToRunningPlayer(Kind, Args);
    return FALSE;
  }
  SetThreadExecutionState(PlayerExecutionState);
  State = PlayerState{};
  if (Kind == StartImportProgramme) {
    CloseHandle(PlayerMutex);
    PlayerMutex = nullptr;
    runProgrammeImport(Args[1], 0);
    return FALSE;
  }
  if (!componentFilesPresent()) {
    ShowText(res::NotInstalled, MB_ICONERROR);
    return FALSE;
  }
  if (!ProbeComponents(ProgramFolder)) {
    ShowText(res::NoRights, MB_ICONERROR);
    return FALSE;
  }
  State.componentsReady = 1;
  State.fullQualityPlayback = playbackGraph.ProbeFullQuality();
  if (!createMainFrame())
    return FALSE;
  if (Kind == StartWithoutLive)
    State.autoConnectAtStart = 0;
  SetProp(Frame->GetSafeHwnd(), PlayerMutexName, reinterpret_cast<HANDLE>(1));
  if (Kind == StartPlayCapsule)
    Frame->PlayLocalCapsule(static_cast<uint32_t>(CapsuleIdArgument(Args[1])));
  else
    Frame->RunStartAction(GetProfileInt(SettingsSection, "Start", 1));
  return TRUE;
}

// The resource library lies in the program's folder. Without it the
// program's own copy of the one message that says so is shown.
bool CPlayerApp::loadResourceLibrary() {
  char Program[MAX_PATH] = "";
  GetModuleFileName(nullptr, Program, sizeof Program);
  ProgramFolder = Program;
  const size_t Slash = ProgramFolder.find_last_of('\\');
  ProgramFolder = Slash == std::string::npos ? std::string() : ProgramFolder.substr(0, Slash + 1);
  ResourceLib = LoadLibrary((ProgramFolder + "roamviewres.dll").c_str());
  if (!ResourceLib) {
    ShowText(res::NotInstalled, MB_ICONERROR);
    return false;
  }
  AfxSetResourceHandle(ResourceLib);
  char Title[256] = "";
  if (LoadString(ResourceLib, res::AppTitle, Title, sizeof Title) > 0) {
    replaceText(m_pszAppName, Title);
    // The profile's key is named after the title.
    replaceText(m_pszProfileName, Title);
  }
  return true;
}

void CPlayerApp::createFonts() {
  const PlayerFontSpecs Specs = PlayerFontsFor(GetSystemDefaultLangID());
  NormalFont.CreateFontIndirect(&Specs.Normal);
  BoldFont.CreateFontIndirect(&Specs.Bold);
  LargeFont.CreateFontIndirect(&Specs.Large);
}

// One programme-information import at a time: a second one raises the
// running import's sheet. The mutex stays held until the process ends.
bool CPlayerApp::importAlreadyRunning() {
  ImportMutex = CreateMutex(nullptr, FALSE, ImportMutexName);
  if (GetLastError() != ERROR_ALREADY_EXISTS)
    return false;
  ShowText(res::ImportRunning, MB_ICONINFORMATION);
  if (HWND Sheet = windowWithProperty(ImportMutexName))
    bringForward(Sheet);
  return true;
}

// A player runs already: its frame carries the property. The request of
// this start goes to it; without such a window the start ends silently.
void CPlayerApp::forwardToRunningPlayer(int Kind, const std::vector<std::string> &Args) {
  HWND Running = windowWithProperty(PlayerMutexName);
  if (!Running)
    return;
  if (Kind == StartImportProgramme) {
    const LRESULT Connected = SendMessage(Running, PlayerMessageId(MsgQueryConnectedServer), 0, 0);
    runProgrammeImport(Args[1], Connected);
    return;
  }
  if (Kind == StartPlayCapsule) {
    SendMessage(Running, PlayerMessageId(MsgCapsuleDropped), 0, static_cast<LPARAM>(CapsuleIdArgument(Args[1])));
    return;
  }
  bringForward(Running);
}

// The player's own copies of the three filter files, each with its version
// block.
bool CPlayerApp::componentFilesPresent() {
  for (const char *File : {"netsrcfilt.dll", "roamvdec.dll", "roamadec.dll"}) {
    DWORD Handle = 0;
    if (GetFileVersionInfoSize((ProgramFolder + File).c_str(), &Handle) == 0)
      return false;
  }
  return true;
}

bool CPlayerApp::createMainFrame() {
  Frame = std::make_unique<CMainFrame>();
  if (!Frame->LoadFrame(IdrMainFrame, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
    Frame.reset();
    return false;
  }
  m_pMainWnd = Frame.get();
  Frame->ShowWindow(SW_SHOW);
  Frame->UpdateWindow();
  return true;
}

// The import itself belongs to the capsule sheet, which this player does
// not have yet: the start ends here.
void CPlayerApp::runProgrammeImport(const std::string &, LRESULT) { State.componentsReady = 1; }

int CPlayerApp::ExitInstance() {
  HWND Help = ::HtmlHelp(nullptr, nullptr, HH_CLOSE_ALL, 0);
  for (int Tries = 0; Tries < HelpCloseTries && Help && IsWindow(Help); ++Tries)
    Sleep(100);
  playbackGraph.TearDown();
  liveGraph.TearDown();
  m_pMainWnd = nullptr;
  Frame.reset();
  if (ResourceLib) {
    AfxSetResourceHandle(m_hInstance);
    FreeLibrary(ResourceLib);
    ResourceLib = nullptr;
  }
  if (ServerClient)
    ServerClient->Disconnect();
  ServerClient.reset();
  if (SocketsStarted)
    WSACleanup();
  SocketsStarted = false;
  if (OleStarted)
    OleUninitialize();
  OleStarted = false;
  return CWinApp::ExitInstance();
}

} // namespace roamview
