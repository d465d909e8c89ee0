#include "tvserver/app/main_window.h"

#include "tvserver/app/about_box.h"
#include "tvserver/app/app_state.h"
#include "tvserver/app/help_file.h"
#include "tvserver/app/password_dialog.h"
#include "tvserver/protocol/server_connections.h"
#include "tvserver/res/resource_ids.h"

#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstdio>

// Power broadcast: the suspend query and the answer that refuses it.
#ifndef PBT_APMQUERYSUSPEND
#define PBT_APMQUERYSUSPEND 0x0000
#endif
#ifndef BROADCAST_QUERY_DENY
#define BROADCAST_QUERY_DENY 0x424D5144
#endif
#ifndef WM_SETICON
#define WM_SETICON 0x0080
#define ICON_SMALL 0
#define ICON_BIG 1
#endif
#ifndef WM_QUERYDRAGICON
#define WM_QUERYDRAGICON 0x0037
#endif

namespace tvserver {

namespace {

constexpr const char *WindowClass = "TvserverMainWindow";
constexpr const char *UserIconClass = "TvserverUserIcon";
// The double click on a notification-area icon that another component owns.
constexpr LPARAM LeftButtonDoubleClick = 515;
constexpr UINT WindowIconId = 128;
constexpr UINT MarkRunning = WM_APP + 1;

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
  if (m_hIcon)
    DestroyIcon(m_hIcon);
}

bool CSrvDlg::createPlainWindow() {
  HINSTANCE Instance = GetModuleHandle(nullptr);
  if (!registerClasses(Instance, windowProc))
    return false;
  DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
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
  m_Hook.connect(m_hWnd);
  m_hIcon = LoadIcon(GetModuleHandle(nullptr), MAKEINTRESOURCE(WindowIconId));
  if (m_hIcon) {
    SendMessage(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
  }
  if (HMENU System = GetSystemMenu(m_hWnd, FALSE)) {
    AppendMenu(System, MF_SEPARATOR, 0, nullptr);
    AppendMenu(System, MF_STRING, CommandAbout, "&About...");
  }

  const int LineLimit = profileSetting("MaxLogCount", 1000);
  m_Log = LogList(LineLimit);
  // The list keeps at most its limit and one more line; so does the queue.
  setLogQueueLimit(size_t(std::max(LineLimit, 0)) + 1);
  setMainWindow(m_hWnd);

  std::string Error;
  const bool Listening = startCommandListener(&Error);
  if (!Listening)
    MessageBox(m_hWnd, Error.c_str(), applicationName().c_str(), MB_OK | MB_ICONWARNING);

  if (readServerKey().empty()) {
    // The notice waits for a user: the server already serves meanwhile, so
    // it is marked first, where a second start ("-exit" included) finds it.
    SetProp(m_hWnd, InstanceKey, reinterpret_cast<HANDLE>(LONG_PTR(-1)));
    if (CSrvPasswordNoticeDlg::DoModal(m_hWnd, &m_hOpenDialog) == IDOK)
      setPassword();
  }

  if (m_bHide) {
    ShowWindow(m_hWnd, SW_MINIMIZE);
    PostMessage(m_hWnd, WM_COMMAND, IDOK, 0);
  }

  SetWindowContextHelpId(m_hWnd, HelpContext);

  // The title the template gives (the program's name without one) followed
  // by the computer's name.
  char Title[256] = "";
  if (!m_bDialog || GetWindowText(m_hWnd, Title, sizeof Title) <= 0)
    snprintf(Title, sizeof Title, "%s", applicationName().c_str());
  char Name[MAX_COMPUTERNAME_LENGTH + 1] = "";
  DWORD Size = sizeof Name;
  if (GetComputerName(Name, &Size))
    SetWindowText(m_hWnd, (std::string(Title) + " (" + std::string(Name, Size) + ")").c_str());

  m_Responder.start(m_hWnd);
  showUserIcons();

  // Otherwise marked once it serves and a hidden start has hidden it (the
  // posted OK comes first): whoever finds the mark (a second start, the
  // restart that waits for the new instance) finds a server that serves, as
  // it will stay.
  PostMessage(m_hWnd, MarkRunning, 0, 0);
}

bool CSrvDlg::runModal() {
  HMODULE Library = resourceLibrary();
  if (Library && DialogBoxParam(Library, MAKEINTRESOURCE(ids::MainDialog), nullptr, dialogProc,
                                reinterpret_cast<LPARAM>(this)) != -1)
    return true;

  // The server runs on without its window's template: the plain window
  // does the same work, unseen.
  fputs("tvserver: the main window's template (102) cannot be made; running with a plain "
        "window\n",
        stderr);
  if (!createPlainWindow())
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

INT_PTR CALLBACK CSrvDlg::dialogProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_INITDIALOG) {
    auto *Self = reinterpret_cast<CSrvDlg *>(L);
    Self->m_hWnd = Window;
    Self->m_bDialog = true;
    SetWindowLongPtr(Window, GWLP_USERDATA, L);
    Self->m_hLogList = GetDlgItem(Window, int(LogListId));
    for (int I = 0; I < UserIconCount; ++I)
      Self->m_UserIcons[I] = GetDlgItem(Window, int(FirstUserIconId) + I);
    Self->initialise();
    return TRUE;
  }
  auto *Self = reinterpret_cast<CSrvDlg *>(GetWindowLongPtr(Window, GWLP_USERDATA));
  LRESULT Result = 0;
  if (!Self || !Self->handle(Message, W, L, &Result))
    return FALSE;
  // The drag-icon query answers through the return value itself; the
  // other answers go through the dialog's result slot.
  if (Message == WM_QUERYDRAGICON)
    return INT_PTR(Result);
  if (Message != WM_DESTROY)
    SetWindowLongPtr(Window, DWLP_MSGRESULT, Result);
  return TRUE;
}

LRESULT CALLBACK CSrvDlg::windowProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_NCCREATE) {
    auto *Create = reinterpret_cast<CREATESTRUCT *>(L);
    auto *Self = static_cast<CSrvDlg *>(Create->lpCreateParams);
    Self->m_hWnd = Window;
    SetWindowLongPtr(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Self));
  }
  auto *Self = reinterpret_cast<CSrvDlg *>(GetWindowLongPtr(Window, GWLP_USERDATA));
  LRESULT Result = 0;
  if (Self && Self->handle(Message, W, L, &Result))
    return Result;
  return DefWindowProc(Window, Message, W, L);
}

bool CSrvDlg::handle(UINT Message, WPARAM W, LPARAM L, LRESULT *Result) {
  *Result = 0;
  if (Message == m_UpdateMessages) {
    onLogNotice();
    return true;
  }
  if (Message == m_ModifyConnectingUser) {
    showUserIcons();
    return true;
  }
  if (Message == m_TrayIconNotify) {
    if (L == LeftButtonDoubleClick)
      restoreFromTray();
    return true;
  }
  if (Message == m_DenySuspend) {
    // One notice at a time: a second suspend query while it is open adds none.
    if (!m_bSuspendNoticeShown) {
      m_bSuspendNoticeShown = true;
      showNotice(ids::SuspendRefused);
      m_bSuspendNoticeShown = false;
    }
    return true;
  }
  if (Message == m_DenyQueryEndSession) {
    showNotice(ids::LogOffRefused);
    return true;
  }

  switch (Message) {
  case MarkRunning:
    SetProp(m_hWnd, InstanceKey, reinterpret_cast<HANDLE>(LONG_PTR(-1)));
    return true;
  case WM_COMMAND:
    onCommand(LOWORD(W));
    return true;
  case WM_HELP:
    showHelp(m_hWnd, HelpContext);
    *Result = TRUE;
    return true;
  case WM_SYSCOMMAND:
    if ((W & 0xFFF0) != CommandAbout)
      return false;
    showAbout();
    return true;
  case WM_CLOSE:
    quit();
    return true;
  case WM_TIMER:
    if (W == LogTimer) {
      KillTimer(m_hWnd, LogTimer);
      m_bLogTimer = false;
      moveLogLines();
      return true;
    }
    if (W == QuitTimer) {
      KillTimer(m_hWnd, QuitTimer);
      if (m_bDialog)
        EndDialog(m_hWnd, IDCANCEL);
      else
        DestroyWindow(m_hWnd);
    }
    return true;
  case WM_PAINT:
    if (!IsIconic(m_hWnd))
      return false;
    paintMinimised();
    return true;
  case WM_QUERYDRAGICON:
    *Result = reinterpret_cast<LRESULT>(m_hIcon);
    return true;
  case BrowseSocketMessage:
    m_Responder.onDatagram();
    return true;
  case WM_POWERBROADCAST:
    if (openConnectionCount() == 0) {
      *Result = TRUE;
      return true;
    }
    // Posted, so that the answer goes back at once.
    if (W == PBT_APMQUERYSUSPEND)
      PostMessage(m_hWnd, m_DenySuspend, 0, 0);
    *Result = BROADCAST_QUERY_DENY;
    return true;
  case WM_QUERYENDSESSION:
    if (!DefWindowProc(m_hWnd, Message, W, L))
      return true;
    if (openConnectionCount() == 0) {
      *Result = TRUE;
      return true;
    }
    PostMessage(m_hWnd, m_DenyQueryEndSession, 0, 0);
    return true;
  case WM_ENDSESSION:
    if (W)
      writeLogFile();
    return true;
  case WM_DESTROY:
    m_Hook.release();
    m_Responder.stop();
    stopCommandListener();
    RemoveProp(m_hWnd, InstanceKey);
    setMainWindow(nullptr);
    SetWindowLongPtr(m_hWnd, GWLP_USERDATA, 0);
    m_hWnd = nullptr;
    m_hLogList = nullptr;
    std::fill(std::begin(m_UserIcons), std::end(m_UserIcons), nullptr);
    // The plain window's own loop ends with it; a dialog's ends by itself.
    if (!m_bDialog)
      PostQuitMessage(0);
    return true;
  default:
    return false;
  }
}

void CSrvDlg::onCommand(UINT Id) {
  switch (Id) {
  case IDOK:
    ShowWindow(m_hWnd, SW_HIDE);
    closeHelp();
    break;
  case IDCANCEL:
    quit();
    break;
  case CommandClearLog:
    clearLog();
    break;
  case CommandAbout:
    showAbout();
    break;
  case CommandSetPassword:
    setPassword();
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

void CSrvDlg::onLogNotice() {
  const ULONGLONG Now = GetTickCount64();
  const ULONGLONG Since = Now - m_LastLogMove;
  if (m_LastLogMove == 0 || Since >= LogIntervalMs) {
    moveLogLines();
    return;
  }
  // The queue posts no further notice until the lines are taken.
  if (!m_bLogTimer)
    m_bLogTimer = SetTimer(m_hWnd, LogTimer, UINT(LogIntervalMs - Since), nullptr) != 0;
  if (!m_bLogTimer)
    moveLogLines();
}

void CSrvDlg::moveLogLines() {
  m_LastLogMove = std::max<ULONGLONG>(GetTickCount64(), 1);
  // One run drains the queue for every notice already waiting.
  MSG Pending;
  while (PeekMessage(&Pending, m_hWnd, m_UpdateMessages, m_UpdateMessages, PM_REMOVE)) {
  }
  std::deque<std::string> Lines = takeLogLines();
  if (Lines.empty())
    return;
  // Lines the list would drop again at once are not added at all.
  const size_t Keep = m_Log.limit() + 1;
  if (Lines.size() >= Keep) {
    Lines.erase(Lines.begin(), Lines.end() - std::ptrdiff_t(Keep));
    clearLog();
  }
  // One drawing context and one repaint for the whole batch.
  HDC Dc = nullptr;
  HGDIOBJ OldFont = nullptr;
  if (m_hLogList) {
    SendMessage(m_hLogList, WM_SETREDRAW, FALSE, 0);
    Dc = GetDC(m_hLogList);
    auto Font = reinterpret_cast<HGDIOBJ>(SendMessage(m_hLogList, WM_GETFONT, 0, 0));
    if (Dc && Font)
      OldFont = SelectObject(Dc, Font);
  }
  for (const std::string &Line : Lines)
    addLogLine(Line, Dc);
  if (!m_hLogList)
    return;
  if (Dc) {
    if (OldFont)
      SelectObject(Dc, OldFont);
    ReleaseDC(m_hLogList, Dc);
  }
  SendMessage(m_hLogList, WM_SETREDRAW, TRUE, 0);
  // The newest line is the top visible one.
  LRESULT Count = SendMessage(m_hLogList, LB_GETCOUNT, 0, 0);
  if (Count > 0)
    SendMessage(m_hLogList, LB_SETTOPINDEX, WPARAM(Count - 1), 0);
  InvalidateRect(m_hLogList, nullptr, TRUE);
}

void CSrvDlg::addLogLine(const std::string &Text, HDC Dc) {
  const size_t Before = m_Log.lines().size();
  m_Log.add(Text);
  if (!m_hLogList)
    return;
  if (m_Log.lines().size() <= Before)
    SendMessage(m_hLogList, LB_DELETESTRING, 0, 0);
  const std::string &Shown = m_Log.lines().back();
  SendMessage(m_hLogList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Shown.c_str()));
  SIZE Size{};
  if (!Dc || !GetTextExtentPoint32(Dc, Shown.c_str(), int(Shown.size()), &Size))
    return;
  if (Size.cx > m_nWidestLine) {
    m_nWidestLine = Size.cx;
    SendMessage(m_hLogList, LB_SETHORIZONTALEXTENT, WPARAM(Size.cx), 0);
  }
}

// The widest line stays: the scroll extent is kept for lines to come.
void CSrvDlg::clearLog() {
  m_Log.clear();
  if (m_hLogList)
    SendMessage(m_hLogList, LB_RESETCONTENT, 0, 0);
}

void CSrvDlg::showUserIcons() {
  m_nShownIcons = std::clamp(loggedInUserCount(), 0, UserIconCount);
  for (int I = 0; I < UserIconCount; ++I)
    if (m_UserIcons[I])
      ShowWindow(m_UserIcons[I], I < m_nShownIcons ? SW_SHOW : SW_HIDE);
}

void CSrvDlg::paintMinimised() {
  PAINTSTRUCT Paint;
  HDC Dc = BeginPaint(m_hWnd, &Paint);
  if (Dc && m_hIcon) {
    RECT Client{};
    GetClientRect(m_hWnd, &Client);
    int X = (Client.right - Client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    int Y = (Client.bottom - Client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(Dc, X, Y, m_hIcon);
  }
  EndPaint(m_hWnd, &Paint);
}

// Restores and centres a minimised window, shows it, brings it forward and
// then asks for a password.
void CSrvDlg::restoreFromTray() {
  if (IsIconic(m_hWnd)) {
    ShowWindow(m_hWnd, SW_RESTORE);
    centreInWorkArea(m_hWnd);
  }
  ShowWindow(m_hWnd, SW_SHOW);
  SetForegroundWindow(m_hWnd);
  PostMessage(m_hWnd, WM_COMMAND, CommandSetPassword, 0);
}

void CSrvDlg::showAbout() {
  if (m_hOpenDialog) {
    SetForegroundWindow(m_hOpenDialog);
    return;
  }
  runAboutBox(m_hWnd, &m_hOpenDialog);
}

// The password dialog, then the listener and responder by the new password.
// A changed password restarts the whole program instead.
void CSrvDlg::setPassword() {
  if (m_hOpenDialog) {
    SetForegroundWindow(m_hOpenDialog);
    return;
  }
  const bool ResponderRan = m_Responder.running();
  if (CSrvPasswordDlg::DoModal(m_hWnd, &m_hOpenDialog) != IDOK || restartFlag() || !m_hWnd)
    return;
  std::string Error;
  if (!startCommandListener(&Error))
    MessageBox(m_hWnd, Error.c_str(), applicationName().c_str(), MB_OK | MB_ICONWARNING);
  if (ResponderRan) {
    m_Responder.stop();
    m_Responder.start(m_hWnd);
  }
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
  // Written beside and moved over the old log, so a kill while writing
  // leaves the previous log whole rather than a cut one.
  const std::string Temporary = Path + ".new";
  HANDLE File = CreateFile(Temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return;
  std::string Text = m_Log.fileText();
  DWORD Written = 0;
  const bool Whole = WriteFile(File, Text.data(), DWORD(Text.size()), &Written, nullptr) &&
                     Written == Text.size();
  CloseHandle(File);
  if (!Whole || !MoveFileEx(Temporary.c_str(), Path.c_str(), MOVEFILE_REPLACE_EXISTING))
    DeleteFile(Temporary.c_str());
}

void CSrvDlg::showNotice(UINT TextId) {
  MessageBox(m_hWnd, resourceText(TextId).c_str(), applicationName().c_str(), MB_OK);
}

} // namespace tvserver
