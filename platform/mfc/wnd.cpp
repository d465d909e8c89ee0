/*
 * Ties CWnd objects to window handles and carries window messages to them. AfxWndProc finds the
 * object in a process-wide handle map, or adopts the one CreateEx left in the thread's Creating
 * slot, and calls WindowProc; OnWndMsg then tries commands, notifications and the message map, and
 * DefWindowProc takes what is left. Creating and Current are per thread, so a window has to be
 * created and dispatched on the same thread. The binding ends in OnNcDestroy, which runs the
 * default handling first and calls PostNcDestroy last, because the object may be deleted there.
 */
#include "platform/mfc/wnd.h"

#include "platform/mfc/help_hook.h"

#include "platform/mfc/temp_objects.h"
#include "platform/mfc/win_thread.h"

#include <mutex>
#include <unordered_map>

namespace {

const char LibraryClass[] = "TaviskWnd";

// Windows of every thread of the process, by handle. Only the owning thread
// binds, unbinds and dispatches; the lock is for lookups from elsewhere.
struct HandleMap {
  // Not recursive: bind, FromHandlePermanent and detach each take it themselves, so none of them
  // may be called with it held.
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

// The message each window procedure of this thread is handling now, for
// Default(); nested sends save and restore it.
struct CurrentMessage {
  UINT Message = 0;
  WPARAM W = 0;
  LPARAM L = 0;
};
thread_local CurrentMessage Current;

bool registerLibraryClass() {
  // The initializer runs once even when several threads arrive together, and its answer is kept,
  // so a failed registration is not tried again.
  static const bool Registered = [] {
    WNDCLASS Class{};
    Class.style = CS_DBLCLKS;
    Class.lpfnWndProc = AfxWndProc;
    Class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    Class.lpszClassName = LibraryClass;
    return RegisterClass(&Class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return Registered;
}

} // namespace

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd *Object = CWnd::FromHandlePermanent(hWnd);
  // No object yet but a CreateEx running on this thread: this is the new window's first message.
  // Creating is cleared before WindowProc runs, so windows made by its handlers are not bound to
  // the same object.
  if (!Object && Creating) {
    Object = Creating;
    Creating = nullptr;
    Object->bind(hWnd);
  }
  if (!Object)
    return DefWindowProc(hWnd, message, wParam, lParam);
  const CurrentMessage Saved = Current;
  Current = {message, wParam, lParam};
  // A handler may delete Object (through PostNcDestroy), so it is not used after this call.
  const LRESULT Result = Object->WindowProc(message, wParam, lParam);
  Current = Saved;
  return Result;
}

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // The window must not outlive its object; destroying it here runs this
  // class's handlers only, as the derived part is already gone.
  if (m_hWnd && !m_bAttachedOnly && ::IsWindow(m_hWnd))
    ::DestroyWindow(m_hWnd);
  // Does nothing when OnNcDestroy has already unbound the object; otherwise it clears the handle
  // of an attached window or of one that no longer exists.
  detach();
}

void CWnd::bind(HWND hWnd) {
  m_hWnd = hWnd;
  HandleMap &Map = handleMap();
  std::lock_guard<std::mutex> Guard(Map.Lock);
  Map.Objects[hWnd] = this;
}

CWnd *CWnd::FromHandlePermanent(HWND hWnd) {
  if (!hWnd)
    return nullptr;
  HandleMap &Map = handleMap();
  std::lock_guard<std::mutex> Guard(Map.Lock);
  auto It = Map.Objects.find(hWnd);
  return It == Map.Objects.end() ? nullptr : It->second;
}

CWnd *CWnd::FromHandle(HWND hWnd) { return tavisk::mfc::tempWindow<CWnd>(hWnd); }

BOOL CWnd::PreCreateWindow(CREATESTRUCT &) { return TRUE; }

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName,
                    DWORD dwStyle, int x, int y, int nWidth, int nHeight, HWND hWndParent,
                    HMENU nIDorHMenu, LPVOID lpParam) {
  if (m_hWnd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CREATESTRUCT Cs{};
  Cs.dwExStyle = dwExStyle;
  Cs.lpszClass = lpszClassName;
  Cs.lpszName = lpszWindowName;
  Cs.style = static_cast<LONG>(dwStyle);
  Cs.x = x, Cs.y = y, Cs.cx = nWidth, Cs.cy = nHeight;
  Cs.hwndParent = hWndParent;
  Cs.hMenu = nIDorHMenu;
  Cs.lpCreateParams = lpParam;
  if (!PreCreateWindow(Cs))
    return FALSE;
  // Tested after PreCreateWindow, so an override can still name a class when the caller passed
  // null.
  if (!Cs.lpszClass) {
    if (!registerLibraryClass())
      return FALSE;
    Cs.lpszClass = LibraryClass;
  }
  CWnd *Outer = Creating; // a window made from another one's creation handler
  Creating = this;
  HWND Made = CreateWindowEx(Cs.dwExStyle, Cs.lpszClass, Cs.lpszName, static_cast<DWORD>(Cs.style),
                             Cs.x, Cs.y, Cs.cx, Cs.cy, Cs.hwndParent, Cs.hMenu, Cs.hInstance,
                             Cs.lpCreateParams);
  // AfxWndProc clears Creating when it binds the object. If it still points here, the class has a
  // procedure of its own, or creation failed before any message came.
  const bool BoundByProcedure = Creating != this;
  // Restored on failure too, so that no later window is bound to this object.
  Creating = Outer;
  // When OnCreate refuses with -1, the window is already destroyed and PostNcDestroy has run, so
  // the object may be gone and no member is read here.
  if (!Made)
    return FALSE;
  // A window of another class (a standard control) is bound once made.
  if (!BoundByProcedure && !SubclassWindow(Made))
    return FALSE;
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    const RECT &rect, CWnd *pParentWnd, UINT nID, LPVOID lpParam) {
  // Turns edges into a size: {10, 20, 110, 70} gives place 10, 20 and size 100 by 50. A child
  // window's id travels in the menu parameter.
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                  CWnd *pParentWnd, UINT nID, CCreateContext *pContext) {
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID,
                  pContext);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd)
    return FALSE;
  // When PostNcDestroy deletes the object, it is gone once this call returns, so no member may be
  // used after it.
  return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::Attach(HWND hWndNew) {
  if (m_hWnd || !hWndNew || !::IsWindow(hWndNew))
    return FALSE;
  // No entry is made in the handle map, so FromHandlePermanent does not find an object that is
  // only attached.
  m_hWnd = hWndNew;
  m_bAttachedOnly = true;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND Old = m_hWnd;
  if (m_bAttachedOnly)
    m_hWnd = nullptr;
  else
    detach();
  m_bAttachedOnly = false;
  return Old;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  // One object per window and one window per object: a second binding would replace the first in
  // the map and leave that object without messages.
  if (m_hWnd || !hWnd || FromHandlePermanent(hWnd)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD Process = 0;
  if (GetWindowThreadProcessId(hWnd, &Process) != GetCurrentThreadId()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return FALSE;
  }
  // Bound before the procedure is replaced, so the first message to reach AfxWndProc finds the
  // object.
  bind(hWnd);
  auto Old = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  // A window that already runs AfxWndProc has no other procedure to fall back on; storing
  // AfxWndProc here would make DefWindowProc call back into itself without end.
  if (Old != &AfxWndProc)
    m_pfnSuper = Old;
  PreSubclassWindow();
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd *pParent) {
  if (!pParent)
    return FALSE;
  HWND Item = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
  return Item && SubclassWindow(Item);
}

HWND CWnd::UnsubclassWindow() {
  HWND Old = m_hWnd;
  if (!Old)
    return nullptr;
  // With no saved procedure the window keeps AfxWndProc, which gives its messages to the system
  // default once the object is unbound.
  if (m_pfnSuper)
    SetWindowLongPtr(Old, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  detach();
  return Old;
}

void CWnd::PreSubclassWindow() {}

// ---- Dispatch -----------------------------------------------------------------------

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT Result = 0;
  if (!OnWndMsg(message, wParam, lParam, &Result))
    Result = DefWindowProc(message, wParam, lParam);
  return Result;
}

// WM_COMMAND and WM_NOTIFY do not reach the plain message lookup, and prompt help gets WM_HELP
// only when the map has no entry for it. *pResult is written even on FALSE; WindowProc then
// replaces it.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  LRESULT Result = 0;
  BOOL Handled = FALSE;
  if (message == WM_COMMAND) {
    Handled = OnCommand(wParam, lParam);
    Result = 0;
  } else if (message == WM_NOTIFY) {
    Handled = OnNotify(wParam, lParam, &Result);
  } else if (const AFX_MSGMAP_ENTRY *Entry = findMessageEntry(message)) {
    tavisk::mfc::MessageCall Call{message, wParam, lParam, 0, nullptr};
    Handled = Entry->pfn(this, Call, Result) ? TRUE : FALSE;
  } else if (message == WM_HELP && tavisk::mfc::showPromptHelp()) {
    // F1 in a message box of AfxMessageBox that named its help.
    Handled = TRUE;
    Result = TRUE;
  }
  if (pResult)
    *pResult = Result;
  return Handled;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT Id = LOWORD(wParam);
  HWND Control = reinterpret_cast<HWND>(lParam);
  if (Control && Control != m_hWnd)
    if (CWnd *Child = FromHandlePermanent(Control))
      if (Child->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr))
        return TRUE;
  // A menu item (code 0) and an accelerator (code 1) are both commands.
  const UINT Code = Control ? HIWORD(wParam) : CN_COMMAND;
  if (!Control) {
    // A menu item or accelerator: its command runs only while enabled, as
    // the update handlers decide now (a key can outrun the menu's state).
    struct TestCmdUI : CCmdUI {
      BOOL Enabled = TRUE;
      void Enable(BOOL bOn) override { Enabled = bOn, m_bEnableChanged = TRUE; }
      void SetCheck(int) override {}
      void SetRadio(BOOL) override {}
      void SetText(LPCSTR) override {}
    } Test;
    Test.m_nID = Id;
    // The return value is ignored: with no update handler Enabled stays TRUE and the command runs.
    OnCmdMsg(Id, static_cast<int>(CN_UPDATE_COMMAND_UI), &Test, nullptr);
    if (!Test.Enabled)
      return TRUE; // a disabled command is swallowed
  }
  // An accelerator for id 101 arrives as wParam 0x00010065 without a control: Id is 101 and Code
  // is CN_COMMAND, just as for the menu item.
  return OnCmdMsg(Id, static_cast<int>(Code), nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  // The notification header's leading fields: sender, its id, the code.
  struct Header {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
  };
  const auto *H = reinterpret_cast<const Header *>(lParam);
  if (!H)
    return FALSE;
  if (H->hwndFrom && H->hwndFrom != m_hWnd)
    if (CWnd *Child = FromHandlePermanent(H->hwndFrom))
      if (Child->OnChildNotify(WM_NOTIFY, wParam, lParam, pResult))
        return TRUE;
  LRESULT Answer = 0;
  AFX_NOTIFY Notify{&Answer, reinterpret_cast<NMHDR *>(lParam)};
  // The flag marks the code as a WM_NOTIFY one. Only the low word is kept: NM_CLICK, which is -2,
  // becomes 0xFFFE before the flag is added.
  const UINT Code = CN_NOTIFY_FLAG | LOWORD(H->code);
  if (!OnCmdMsg(static_cast<UINT>(H->idFrom), static_cast<int>(Code), &Notify, nullptr))
    return FALSE;
  if (pResult)
    *pResult = Answer;
  return TRUE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  if (message != WM_COMMAND && message != WM_NOTIFY)
    return FALSE;
  // For WM_COMMAND lParam is the control's handle and not a header, so Header is read, and Notify
  // handed on, only for WM_NOTIFY.
  auto *Header = reinterpret_cast<NMHDR *>(lParam);
  const UINT Code = message == WM_COMMAND ? HIWORD(wParam) : Header ? Header->code : 0;
  const AFX_MSGMAP_ENTRY *Entry = findReflectedEntry(WM_REFLECT_BASE + message, Code);
  if (!Entry)
    return FALSE;
  LRESULT Answer = 0;
  AFX_NOTIFY Notify{pResult ? pResult : &Answer, Header};
  tavisk::mfc::MessageCall Call{WM_REFLECT_BASE + message, wParam, lParam, 0,
                                message == WM_NOTIFY ? &Notify : nullptr};
  // A notification's answer goes through Notify's result pointer; the handler's return value only
  // decides whether the parent still gets the message.
  LRESULT Ignored = 0;
  return Entry->pfn(this, Call, Ignored) ? TRUE : FALSE;
}

BOOL CWnd::OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
  return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper)
    return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  // The user family keeps no window icons; the library's windows keep
  // theirs as properties, which other processes can read too.
  if (message == WM_SETICON || message == WM_GETICON) {
    const char *Name = wParam == ICON_BIG ? "TaviskIconBig" : "TaviskIconSmall";
    HANDLE Old = ::GetProp(m_hWnd, Name);
    if (message == WM_SETICON)
      ::SetProp(m_hWnd, Name, reinterpret_cast<HANDLE>(lParam));
    return reinterpret_cast<LRESULT>(Old);
  }
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Repeats the message as it arrived, so changes a handler made to its arguments are not seen; the
// three-argument form passes others. Outside any message Current is all zero, which is WM_NULL.
LRESULT CWnd::Default() { return DefWindowProc(Current.Message, Current.W, Current.L); }

LRESULT CWnd::Default(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG *) { return FALSE; }

void CWnd::DoDataExchange(CDataExchange *) {}

// ---- The handlers CWnd maps itself ----------------------------------------------------

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_CREATE()
  ON_WM_TIMER()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_NCDESTROY()
END_MESSAGE_MAP()

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }

void CWnd::OnTimer(UINT_PTR) { Default(); }

void CWnd::OnClose() { Default(); }

void CWnd::OnDestroy() { Default(); }

void CWnd::OnNcDestroy() {
  // Comes first, while m_hWnd and m_pfnSuper are still set, because the default handling needs
  // them.
  Default();
  const bool WasMain = [this] {
    CWinThread *Thread = AfxGetThread();
    if (!Thread || Thread->m_pMainWnd != this)
      return false;
    Thread->m_pMainWnd = nullptr;
    return true;
  }();
  detach();
  // Cleared so that a new window given to this object does not use the old one's procedure.
  m_pfnSuper = nullptr;
  if (WasMain)
    PostQuitMessage(0);
  PostNcDestroy();
}

void CWnd::PostNcDestroy() {}

void CWnd::detach() {
  if (!m_hWnd)
    return;
  if (!m_bAttachedOnly) {
    HandleMap &Map = handleMap();
    std::lock_guard<std::mutex> Guard(Map.Lock);
    // Erased only while the entry is still this object's, as the handle may by now be bound to
    // another one.
    auto It = Map.Objects.find(m_hWnd);
    if (It != Map.Objects.end() && It->second == this)
      Map.Objects.erase(It);
  }
  m_hWnd = nullptr;
}
