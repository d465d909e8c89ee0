#include "tvserver/app/main_window.h"

#include "tvserver/app/app_state.h"
#include "tvserver/protocol/server_connections.h"
#include "tvserver/res/resource_ids.h"

#include <algorithm>

// Power broadcast: the suspend query and the answer that refuses it.
#ifndef PBT_APMQUERYSUSPEND
#define PBT_APMQUERYSUSPEND 0x0000
#endif
#ifndef BROADCAST_QUERY_DENY
#define BROADCAST_QUERY_DENY 0x424D5144
#endif

namespace tvserver {

namespace {

constexpr const char *WindowClass = "TvserverMainWindow";
constexpr const char *UserIconClass = "TvserverUserIcon";
// The double click on a notification-area icon that another component owns.
constexpr LPARAM LeftButtonDoubleClick = 515;

bool registerClasses(HINSTANCE Instance, WNDPROC Proc) {
  WNDCLASS Class{};
  if (!GetClassInfo(Instance, WindowClass, &Class)) {
    Class = WNDCLASS{};
    Class.lpfnWndProc = Proc;
    Class.hInstance = Instance;
    Class.lpszClassName = WindowClass;
    if (!RegisterClass(&Class))
      return false;
  }
  if (!GetClassInfo(Instance, UserIconClass, &Class)) {
    Class = WNDCLASS{};
    Class.lpfnWndProc = DefWindowProc;
    Class.hInstance = Instance;
    Class.lpszClassName = UserIconClass;
    if (!RegisterClass(&Class))
      return false;
  }
  return true;
}

} // namespace

CSrvDlg::CSrvDlg(bool Hide)
    : m_bHide(Hide), m_Log(1000), m_UpdateMessages(RegisterWindowMessage(UpdateMessagesRequest)),
      m_ModifyConnectingUser(RegisterWindowMessage(ModifyConnectingUser)),
      m_TrayIconNotify(RegisterWindowMessage(TrayIconNotify)),
      m_DenySuspend(RegisterWindowMessage(DenySuspendRequest)),
      m_DenyQueryEndSession(RegisterWindowMessage(DenyQueryEndSessionRequest)) {}

CSrvDlg::~CSrvDlg() {
  if (m_hWnd)
    DestroyWindow(m_hWnd);
}

bool CSrvDlg::create() {
  HINSTANCE Instance = GetModuleHandle(nullptr);
  if (!registerClasses(Instance, windowProc))
    return false;
  // Shown as the dialog would be, unless started hidden; without a display
  // "shown" is only the window's state, which a second start changes.
  DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  if (!m_bHide)
    Style |= WS_VISIBLE;
  m_hWnd = CreateWindowEx(0, WindowClass, applicationName().c_str(), Style, CW_USEDEFAULT,
                          CW_USEDEFAULT, 480, 320, nullptr, nullptr, Instance, this);
  if (!m_hWnd)
    return false;
  // The user icons start hidden: nobody is logged in yet.
  for (int I = 0; I < UserIconCount; ++I)
    m_UserIcons[I] = CreateWindowEx(0, UserIconClass, "", WS_CHILD, 8 + 34 * I, 8, 32, 32, m_hWnd,
                                    reinterpret_cast<HMENU>(UINT_PTR(FirstUserIconId + I)),
                                    Instance, nullptr);
  return true;
}

// What the dialog does when it starts.
void CSrvDlg::initialise() {
  SetProp(m_hWnd, InstanceKey, reinterpret_cast<HANDLE>(LONG_PTR(-1)));
  m_Log = LogList(profileSetting("MaxLogCount", 1000));
  setMainWindow(m_hWnd);

  std::string Error;
  if (!startCommandListener(&Error))
    MessageBox(m_hWnd, Error.c_str(), applicationName().c_str(), MB_OK | MB_ICONWARNING);

  if (m_bHide) {
    ShowWindow(m_hWnd, SW_MINIMIZE);
    PostMessage(m_hWnd, WM_COMMAND, IDOK, 0);
  }

  char Name[MAX_COMPUTERNAME_LENGTH + 1] = "";
  DWORD Size = sizeof Name;
  if (GetComputerName(Name, &Size))
    SetWindowText(m_hWnd, (applicationName() + " (" + std::string(Name, Size) + ")").c_str());

  m_Responder.start(m_hWnd);
  showUserIcons();
}

bool CSrvDlg::runModal() {
  if (!create())
    return false;
  initialise();
  MSG Msg;
  while (GetMessage(&Msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&Msg);
    DispatchMessage(&Msg);
  }
  // A quit from a "-exit" start ends the loop at once: no question, no log
  // file, no close to the clients. The listener closes with the window.
  if (m_hWnd)
    DestroyWindow(m_hWnd);
  return true;
}

LRESULT CALLBACK CSrvDlg::windowProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_NCCREATE) {
    auto *Create = reinterpret_cast<CREATESTRUCT *>(L);
    auto *Self = static_cast<CSrvDlg *>(Create->lpCreateParams);
    Self->m_hWnd = Window;
    SetWindowLongPtr(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Self));
  }
  auto *Self = reinterpret_cast<CSrvDlg *>(GetWindowLongPtr(Window, GWLP_USERDATA));
  if (!Self)
    return DefWindowProc(Window, Message, W, L);
  return Self->handle(Message, W, L);
}

LRESULT CSrvDlg::handle(UINT Message, WPARAM W, LPARAM L) {
  if (Message == m_UpdateMessages) {
    moveLogLines();
    return 0;
  }
  if (Message == m_ModifyConnectingUser) {
    showUserIcons();
    return 0;
  }
  if (Message == m_TrayIconNotify) {
    if (L == LeftButtonDoubleClick) {
      ShowWindow(m_hWnd, SW_RESTORE);
      ShowWindow(m_hWnd, SW_SHOW);
    }
    return 0;
  }
  if (Message == m_DenySuspend) {
    // One notice at a time: a second suspend query while it is open adds none.
    if (!m_bSuspendNoticeShown) {
      m_bSuspendNoticeShown = true;
      showNotice(ids::SuspendRefused);
      m_bSuspendNoticeShown = false;
    }
    return 0;
  }
  if (Message == m_DenyQueryEndSession) {
    showNotice(ids::LogOffRefused);
    return 0;
  }

  switch (Message) {
  case WM_COMMAND:
    onCommand(LOWORD(W));
    return 0;
  case WM_CLOSE:
    quit();
    return 0;
  case WM_TIMER:
    if (W == QuitTimer) {
      KillTimer(m_hWnd, QuitTimer);
      DestroyWindow(m_hWnd);
    }
    return 0;
  case BrowseSocketMessage:
    m_Responder.onDatagram();
    return 0;
  case WM_POWERBROADCAST:
    if (openConnectionCount() == 0)
      return TRUE;
    // Posted, so that the answer goes back at once.
    if (W == PBT_APMQUERYSUSPEND)
      PostMessage(m_hWnd, m_DenySuspend, 0, 0);
    return BROADCAST_QUERY_DENY;
  case WM_QUERYENDSESSION:
    if (!DefWindowProc(m_hWnd, Message, W, L))
      return FALSE;
    if (openConnectionCount() == 0)
      return TRUE;
    PostMessage(m_hWnd, m_DenyQueryEndSession, 0, 0);
    return FALSE;
  case WM_ENDSESSION:
    if (W)
      writeLogFile();
    return 0;
  case WM_DESTROY:
    m_Responder.stop();
    stopCommandListener();
    RemoveProp(m_hWnd, InstanceKey);
    setMainWindow(nullptr);
    SetWindowLongPtr(m_hWnd, GWLP_USERDATA, 0);
    m_hWnd = nullptr;
    PostQuitMessage(0);
    return 0;
  default:
    return DefWindowProc(m_hWnd, Message, W, L);
  }
}

void CSrvDlg::onCommand(UINT Id) {
  switch (Id) {
  case IDOK:
    ShowWindow(m_hWnd, SW_HIDE);
    break;
  case IDCANCEL:
    quit();
    break;
  case CommandClearLog:
    m_Log.clear();
    break;
  default:
    break;
  }
}

// Asks (unless a password change restarts the program), tells every client
// window to close, stops the responder, keeps the log and gives the
// connection threads one second before the window ends.
void CSrvDlg::quit() {
  if (!restartFlag() &&
      MessageBox(m_hWnd, resourceText(ids::AskQuit).c_str(), applicationName().c_str(),
                 MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  postToAllClientWindows(WM_CLOSE, 0, 0);
  m_Responder.stop();
  // Lines logged just before the quit whose notice is still queued belong
  // in the file too.
  moveLogLines();
  writeLogFile();
  setClosingFlag();
  SetTimer(m_hWnd, QuitTimer, 1000, nullptr);
}

void CSrvDlg::moveLogLines() {
  // One run drains the queue for every notice already waiting.
  MSG Pending;
  while (PeekMessage(&Pending, m_hWnd, m_UpdateMessages, m_UpdateMessages, PM_REMOVE)) {
  }
  std::string Line;
  while (takeLogLine(&Line))
    m_Log.add(Line);
}

void CSrvDlg::showUserIcons() {
  m_nShownIcons = std::clamp(loggedInUserCount(), 0, UserIconCount);
  for (int I = 0; I < UserIconCount; ++I)
    if (m_UserIcons[I])
      ShowWindow(m_UserIcons[I], I < m_nShownIcons ? SW_SHOW : SW_HIDE);
}

std::string CSrvDlg::logFilePath() {
  char Path[MAX_PATH] = "";
  DWORD Length = GetModuleFileName(nullptr, Path, sizeof Path);
  if (Length == 0 || Length >= sizeof Path)
    return {};
  std::string File(Path, Length);
  size_t Folder = File.find_last_of("\\/");
  size_t Dot = File.rfind('.');
  if (Dot != std::string::npos && (Folder == std::string::npos || Dot > Folder))
    File.resize(Dot);
  return File + ".log";
}

void CSrvDlg::writeLogFile() const {
  std::string Path = logFilePath();
  if (Path.empty())
    return;
  HANDLE File = CreateFile(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return;
  std::string Text = m_Log.fileText();
  DWORD Written = 0;
  WriteFile(File, Text.data(), DWORD(Text.size()), &Written, nullptr);
  CloseHandle(File);
}

void CSrvDlg::showNotice(UINT TextId) {
  MessageBox(m_hWnd, resourceText(TextId).c_str(), applicationName().c_str(), MB_OK);
}

} // namespace tvserver
