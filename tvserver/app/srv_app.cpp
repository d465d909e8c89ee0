#include "tvserver/app/srv_app.h"

#include "tvserver/app/about_box.h"
#include "tvserver/app/app_state.h"
#include "tvserver/app/command_line.h"
#include "tvserver/app/main_window.h"
#include "tvserver/app/recording_qualities.h"
#include "tvserver/app/registry_value.h"
#include "tvserver/protocol/server_connections.h"
#include "tvserver/res/resource_ids.h"

#include "platform/com/com.h"
#include "platform/net/net.h"

#include <vector>

namespace tvserver {

namespace {

constexpr DWORD RestartWaitMs = 30000;
// A connection inside a long request gets this long to finish it.
constexpr DWORD ConnectionsEndWaitMs = 5000;

void showMessage(UINT TextId) {
  MessageBox(nullptr, resourceText(TextId).c_str(), applicationName().c_str(), MB_OK);
}

// The top-level windows that carry the mark of a running server, in the
// order the window list gives them.
std::vector<HWND> markedWindows() {
  std::vector<HWND> Found;
  EnumWindows(
      [](HWND Window, LPARAM Param) -> BOOL {
        if (GetProp(Window, InstanceKey))
          reinterpret_cast<std::vector<HWND> *>(Param)->push_back(Window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Found));
  return Found;
}

// A second start: with "-exit" the first running server is told to quit;
// without options every running server's window is brought forward.
void wakeRunningServer(bool Exit) {
  std::vector<HWND> Servers = markedWindows();
  if (Exit) {
    if (!Servers.empty())
      PostMessage(Servers.front(), WM_QUIT, 0, 0);
    return;
  }
  for (HWND Window : Servers) {
    if (GetWindowLong(Window, GWL_STYLE) & WS_MINIMIZE)
      ShowWindow(Window, SW_RESTORE);
    centreInWorkArea(Window);
    ShowWindow(Window, SW_SHOW);
    SetForegroundWindow(Window);
    // An open password dialog or about box comes forward over it.
    if (HWND Popup = GetLastActivePopup(Window); Popup && Popup != Window)
      SetForegroundWindow(Popup);
  }
}

std::string ownPath() {
  char Path[MAX_PATH] = "";
  DWORD Length = GetModuleFileName(nullptr, Path, sizeof Path);
  return Length > 0 && Length < sizeof Path ? std::string(Path, Length) : std::string();
}

} // namespace

void CSrvApp::InitInstance(std::string_view CommandLine, bool SecondInstance) {
  resourceLibrary();
  if (!m_Ticket.Granted()) {
    showMessage(ids::TicketRefused);
    return;
  }

  const StartOptions Options = parseStartOptions(CommandLine);
  if (SecondInstance) {
    // A start by the timer recording manager finds its server running.
    if (Options.Hide && !Options.Exit)
      return;
    wakeRunningServer(Options.Exit);
    return;
  }
  if (Options.Exit)
    return;

  // Without a channel table there is nothing to serve.
  auto ChannelTable = readRegText(HKEY_LOCAL_MACHINE, SuiteKey, "ChannelDB", 279);
  if (!ChannelTable || ChannelTable->empty())
    return;

  if (!AfxSocketInit()) {
    showMessage(ids::SocketsCannotStart);
    return;
  }

  if (FAILED(CoInitialize(nullptr))) {
    showMessage(ids::ComCannotStart);
    return;
  }

  setRecordingQualities(readRecordingQualities());
  setPlayerVersionText(readPlayerVersion());

  {
    CSrvDlg Dialog(Options.Hide);
    Dialog.runModal();
  }
  // The window has closed the listener; a connection accepted before that
  // may still be starting or serving, and it uses what the program frees
  // from here on.
  // A connection thread that outlives the wait still logs and reads its
  // texts from the resource library: the library then stays loaded until
  // the process ends.
  m_bConnectionsEnded = endConnectionThreads(ConnectionsEndWaitMs);
  CoUninitialize();

  if (restartFlag()) {
    m_bRestartAtExit = true;
    m_RestartPath = ownPath();
  }
}

void CSrvApp::ExitInstance() {
  if (m_bConnectionsEnded)
    freeResourceLibrary();
}

bool restartProgram(const std::string &Path) {
  if (Path.empty())
    return false;
  std::string CommandLine = "\"" + Path + "\"";
  STARTUPINFO Startup{};
  Startup.cb = sizeof Startup;
  PROCESS_INFORMATION Started{};
  if (!CreateProcess(Path.c_str(), CommandLine.data(), nullptr, nullptr, FALSE,
                     CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &Startup, &Started))
    return false;
  // This process holds the session ticket until the new instance has taken
  // its own; were it to let go halfway through, the new instance would find
  // one half of the ticket and refuse to run. Being idle for input does not
  // say it serves yet, so wait for its marked main window as well.
  WaitForInputIdle(Started.hProcess, RestartWaitMs);
  bool Serving = false;
  for (DWORD Waited = 0; Waited < RestartWaitMs && !Serving; Waited += 50) {
    if (WaitForSingleObject(Started.hProcess, 50) == WAIT_OBJECT_0)
      break;
    for (HWND Window : markedWindows()) {
      DWORD Owner = 0;
      GetWindowThreadProcessId(Window, &Owner);
      Serving = Serving || Owner == Started.dwProcessId;
    }
  }
  CloseHandle(Started.hThread);
  CloseHandle(Started.hProcess);
  return Serving;
}

} // namespace tvserver
