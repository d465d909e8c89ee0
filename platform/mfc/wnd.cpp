#include "platform/mfc/wnd.h"

#include "platform/mfc/win_thread.h"

#include <mutex>
#include <unordered_map>

namespace {

const char LibraryClass[] = "TaviskWnd";

// Windows of every thread of the process, by handle. Only the owning thread
// binds, unbinds and dispatches; the lock is for lookups from elsewhere.
struct HandleMap {
  std::mutex Lock;
  std::unordered_map<HWND, CWnd *> Objects;
};

HandleMap &handleMap() {
  static HandleMap *Map = new HandleMap; // outlives every static destructor
  return *Map;
}

// The object whose CreateEx is running on this thread: bound to the handle
// by the first message the new window gets.
thread_local CWnd *Creating = nullptr;

bool registerLibraryClass() {
  static const bool Registered = [] {
    WNDCLASS Class{};
    Class.lpfnWndProc = AfxWndProc;
    Class.lpszClassName = LibraryClass;
    return RegisterClass(&Class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return Registered;
}

} // namespace

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd *Object = CWnd::FromHandlePermanent(hWnd);
  if (!Object && Creating) {
    Object = Creating;
    Creating = nullptr;
    Object->m_hWnd = hWnd;
    HandleMap &Map = handleMap();
    std::lock_guard<std::mutex> Guard(Map.Lock);
    Map.Objects[hWnd] = Object;
  }
  if (!Object)
    return DefWindowProc(hWnd, message, wParam, lParam);
  return Object->WindowProc(message, wParam, lParam);
}

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // The window must not outlive its object; destroying it here runs this
  // class's handlers only, as the derived part is already gone.
  if (m_hWnd && IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  detach();
}

CWnd *CWnd::FromHandlePermanent(HWND hWnd) {
  if (!hWnd)
    return nullptr;
  HandleMap &Map = handleMap();
  std::lock_guard<std::mutex> Guard(Map.Lock);
  auto It = Map.Objects.find(hWnd);
  return It == Map.Objects.end() ? nullptr : It->second;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName,
                    DWORD dwStyle, int x, int y, int nWidth, int nHeight, HWND hWndParent,
                    HMENU nIDorHMenu, LPVOID lpParam) {
  if (m_hWnd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!lpszClassName) {
    if (!registerLibraryClass())
      return FALSE;
    lpszClassName = LibraryClass;
  }
  CWnd *Outer = Creating; // a window made from another one's creation handler
  Creating = this;
  HWND Made = CreateWindowEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, nWidth,
                             nHeight, hWndParent, nIDorHMenu, nullptr, lpParam);
  if (Creating == this)
    Creating = Outer; // the class's procedure never bound us
  return Made != nullptr;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd)
    return FALSE;
  return ::DestroyWindow(m_hWnd);
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
  return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }

BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }

void CWnd::SetWindowText(LPCSTR lpszString) { ::SetWindowText(m_hWnd, lpszString); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CREATE:
    return OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
  case WM_TIMER:
    OnTimer(static_cast<UINT_PTR>(wParam));
    return 0;
  case WM_CLOSE:
    OnClose();
    return 0;
  case WM_DESTROY:
    OnDestroy();
    return 0;
  case WM_NCDESTROY:
    OnNcDestroy();
    return 0;
  default:
    return Default(message, wParam, lParam);
  }
}

LRESULT CWnd::Default(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(m_hWnd, message, wParam, lParam);
}

int CWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  return static_cast<int>(Default(WM_CREATE, 0, reinterpret_cast<LPARAM>(lpCreateStruct)));
}

void CWnd::OnTimer(UINT_PTR nIDEvent) { Default(WM_TIMER, nIDEvent, 0); }

void CWnd::OnClose() { Default(WM_CLOSE, 0, 0); }

void CWnd::OnDestroy() { Default(WM_DESTROY, 0, 0); }

void CWnd::OnNcDestroy() {
  Default(WM_NCDESTROY, 0, 0);
  detach();
  CWinThread *Thread = AfxGetThread();
  if (Thread && Thread->m_pMainWnd == this) {
    Thread->m_pMainWnd = nullptr;
    PostQuitMessage(0);
  }
  PostNcDestroy();
}

void CWnd::PostNcDestroy() {}

void CWnd::detach() {
  if (!m_hWnd)
    return;
  HandleMap &Map = handleMap();
  std::lock_guard<std::mutex> Guard(Map.Lock);
  auto It = Map.Objects.find(m_hWnd);
  if (It != Map.Objects.end() && It->second == this)
    Map.Objects.erase(It);
  m_hWnd = nullptr;
}
