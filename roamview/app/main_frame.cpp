/*
 * Runs the player's main window: it makes the view, restores and saves the placement, and answers
 * system events or hands them to the view. The constructor finds out whether the outside
 * components exist; OnCreate then registers the player's messages, loads the stored state and
 * creates the view, in that order. Commands and wheel steps go to the view first, while refusals
 * of suspend and session end are posted back to the frame, which shows the notice. Size mode, film
 * roll and audio mix live in the player's State, where SizeFrame and OnClose read them.
 */
#include "roamview/app/main_frame.h"

#include "roamview/app/player_app.h"
#include "roamview/app/player_messages.h"
#include "roamview/res/resource_ids.h"

#include "platform/com/com.h"
#include "platform/shell/system_events.h"

#include <cstdio>
#include <string>

namespace roamview {
namespace {

// The outside system-event hook and the older object that stands in for it.
constexpr CLSID HookClass = {0x14A55B35, 0x246A, 0x11D3, {0xB1, 0xD5, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84}};
constexpr CLSID FallbackHookClass = {0xFB99C639, 0xB3F9, 0x11D2, {0xB1, 0x4D, 0x00, 0x10, 0x5A, 0x1F, 0x41, 0x84}};
constexpr DISPID HookStart = 1;
constexpr UINT IconId = 128;
constexpr DWORD FrameStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | FWS_ADDTOTITLE;

// The numbers the platform gave the names, known once the frame is made.
UINT CapsuleDroppedMessage = 0, QueryConnectedServerMessage = 0;
// ON_REGISTERED_MESSAGE keeps the addresses of these variables, not their values, so the static
// message map works with numbers that OnCreate fills in later.
UINT SuspendDeniedMessage = 0, EndSessionDeniedMessage = 0;

IDispatch *createDispatch(const CLSID &Class) {
  void *Object = nullptr;
  // On success the caller owns the reference; the frame's destructor releases it.
  if (FAILED(CoCreateInstance(Class, nullptr, CLSCTX_ALL, IID_IDispatch, &Object)))
    return nullptr;
  return static_cast<IDispatch *>(Object);
}

// Method 1 of a hook object with the instance, the thread and, for the
// newer hook, the product's name; what it answers is not needed.
void startHook(IDispatch *Hook, bool WithProduct) {
  VARIANTARG Args[3];
  for (VARIANTARG &A : Args)
    VariantInit(&A);
  // Arguments go in reverse order.
  int Count = 0;
  BSTR Product = nullptr;
  // With the product Args holds name, thread and instance, which the method sees as instance,
  // thread and name. Without it the other two move up, so Count must follow what was filled in.
  if (WithProduct) {
    Product = SysAllocString("Vidmora");
    Args[Count].vt = VT_BSTR;
    Args[Count++].bstrVal = Product;
  }
  Args[Count].vt = VT_I4;
  Args[Count++].lVal = LONG(GetCurrentThreadId());
  Args[Count].vt = VT_I4;
  Args[Count++].lVal = LONG(reinterpret_cast<intptr_t>(AfxGetInstanceHandle()));
  DISPPARAMS Params{Args, nullptr, UINT(Count), 0};
  VARIANT Result;
  VariantInit(&Result);
  Hook->Invoke(HookStart, IID_NULL, 0, DISPATCH_METHOD, &Params, &Result, nullptr, nullptr);
  VariantClear(&Result);
  // Invoke leaves its arguments to the caller, so the string is freed here. Without a product it
  // is null, which SysFreeString accepts.
  SysFreeString(Product);
}

std::string loadText(UINT Id) {
  char Text[1024] = "";
  // An id without a string leaves the text empty.
  LoadString(AfxGetResourceHandle(), Id, Text, sizeof Text);
  return Text;
}

} // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_SETCURSOR()
ON_WM_MOUSEWHEEL()
ON_WM_QUERYENDSESSION()
ON_MESSAGE(WM_POWERBROADCAST, &CMainFrame::OnPowerBroadcast)
ON_MESSAGE(WM_WTSSESSION_CHANGE, &CMainFrame::OnSessionChange)
ON_REGISTERED_MESSAGE(CapsuleDroppedMessage, &CMainFrame::OnCapsuleDropped)
ON_REGISTERED_MESSAGE(QueryConnectedServerMessage, &CMainFrame::OnQueryConnectedServer)
ON_REGISTERED_MESSAGE(SuspendDeniedMessage, &CMainFrame::OnSuspendDenied)
ON_REGISTERED_MESSAGE(EndSessionDeniedMessage, &CMainFrame::OnEndSessionDenied)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() {
  // Taken as present at first; createHookObjects withdraws this when neither object can be made.
  View.SetComponentsAvailable(1);
  createHookObjects();
}

CMainFrame::~CMainFrame() {
  // The window has to go while this object is still whole: OnDestroy uses View, and by the time
  // the base destructor runs the members are gone.
  if (GetSafeHwnd())
    DestroyWindow();
  if (Hook)
    Hook->Release();
  if (FallbackHook)
    FallbackHook->Release();
}

// Without either hook object the outside user-interface components are
// taken to be missing too: the view then paints its plain background.
void CMainFrame::createHookObjects() {
  // The fallback is tried when this object cannot be made, so one call creates at most one of the
  // two.
  if ((Hook = createDispatch(HookClass))) {
    startHook(Hook, true);
    return;
  }
  if ((FallbackHook = createDispatch(FallbackHookClass))) {
    startHook(FallbackHook, false);
    return;
  }
  View.SetComponentsAvailable(0);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT &cs) {
  if (!CFrameWnd::PreCreateWindow(cs))
    return FALSE;
  WNDCLASS Class{};
  // A class registered by an earlier frame is used again, since registering the same name twice
  // fails.
  if (!GetClassInfo(AfxGetInstanceHandle(), FrameClassName, &Class)) {
    Class.lpfnWndProc = AfxWndProc;
    Class.hInstance = AfxGetInstanceHandle();
    Class.hIcon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IconId));
    Class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    Class.lpszClassName = FrameClassName;
    if (!RegisterClass(&Class))
      return FALSE;
  }
  cs.lpszClass = FrameClassName;
  // The style has neither a sizing border nor a maximise box, so the user cannot drag the frame to
  // a size other than that of its mode. FWS_ADDTOTITLE is masked out, so MFC does not add a
  // document name to the title.
  cs.style = FrameStyle & ~static_cast<LONG>(FWS_ADDTOTITLE);
  cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
  return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CFrameWnd::OnCreate(lpCreateStruct) == -1)
    return -1;
  // The messages are registered before their numbers are read; from the assignments on, the
  // message map can match them.
  RegisterPlayerMessages();
  CapsuleDroppedMessage = PlayerMessageId(MsgCapsuleDropped);
  QueryConnectedServerMessage = PlayerMessageId(MsgQueryConnectedServer);
  SuspendDeniedMessage = PlayerMessageId(MsgDenySuspend);
  EndSessionDeniedMessage = PlayerMessageId(MsgDenyEndSession);

  CPlayerApp &App = thePlayer();
  const std::optional<WINDOWPLACEMENT> Placement =
      ParseWindowPos(std::string(App.GetProfileString(SettingsSection, "WindowPos", "")));
  const SizeChoice Size = SizeChoiceFor(Placement, App.State.filmRollShown);
  // State is filled in before CreateView, so the view finds the size mode, film roll and audio mix
  // in place.
  App.State.sizeMode = Size.sizeMode;
  App.State.filmRollShown = Size.filmRollShown;
  App.State.audioMix = int(App.GetProfileInt(SettingsSection, "LastAudioMix", 1));
  if (!View.CreateView(this))
    return -1;
  SetActiveView(&View);
  if (Placement) {
    WINDOWPLACEMENT Applied = *Placement;
    // The stored show command gives way to the one the program was started with, so a player
    // closed while minimised does not come back that way.
    Applied.showCmd = App.m_nCmdShow;
    SetWindowPlacement(&Applied);
  }
  // Runs after the placement is applied: that gives the position, while the exact size follows
  // from the size mode.
  SizeFrame();
  registerForSessionChanges();
  return 0;
}

void CMainFrame::SizeFrame() {
  const PlayerState &S = thePlayer().State;
  const SIZE Wanted = FrameSizeFor(S.sizeMode, S.filmRollShown);
  // The first call sets the nominal size so that the real borders can be measured, the second adds
  // the difference. With 656 wide and a client width of 648, Grow is 2, and a window of 658 has
  // the intended client width of 650.
  SetWindowPos(nullptr, 0, 0, Wanted.cx, Wanted.cy, SWP_NOMOVE | SWP_NOZORDER);
  CRect Window, Client;
  GetWindowRect(&Window);
  GetClientRect(&Client);
  const SIZE Grow = BorderCorrection(SIZE{Window.Width(), Window.Height()}, SIZE{Client.Width(), Client.Height()});
  if (Grow.cx != 0 || Grow.cy != 0)
    SetWindowPos(nullptr, 0, 0, Window.Width() + Grow.cx, Window.Height() + Grow.cy, SWP_NOMOVE | SWP_NOZORDER);
}

// The session library may be missing: the player then runs without the notices.
void CMainFrame::registerForSessionChanges() {
  HMODULE Module = LoadLibraryExA("wtsapi32.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!Module)
    return;
  auto Register = reinterpret_cast<PWTSREGISTERSESSIONNOTIFICATION>(
      reinterpret_cast<void *>(GetProcAddress(Module, "WTSRegisterSessionNotification")));
  if (Register)
    Register(GetSafeHwnd(), NOTIFY_FOR_THIS_SESSION);
  FreeLibrary(Module);
}

// The view goes first; the hook objects are released with the object.
void CMainFrame::OnDestroy() {
  if (View.GetSafeHwnd())
    View.DestroyWindow();
  CFrameWnd::OnDestroy();
}

void CMainFrame::OnClose() {
  CPlayerApp &App = thePlayer();
  WINDOWPLACEMENT Placement{};
  // GetWindowPlacement fails unless the length is set.
  Placement.length = sizeof Placement;
  // Saved before the base class closes the window. If the placement cannot be read, the stored one
  // stays.
  if (GetWindowPlacement(&Placement))
    App.WriteProfileString(SettingsSection, "WindowPos", FormatWindowPos(Placement).c_str());
  App.WriteProfileInt(SettingsSection, "LastAudioMix", App.State.audioMix);
  CFrameWnd::OnClose();
}

void CMainFrame::OnSize(UINT nType, int cx, int cy) {
  CFrameWnd::OnSize(nType, cx, cy);
  if (HMENU System = ::GetSystemMenu(GetSafeHwnd(), FALSE))
    ::EnableMenuItem(System, SC_MINIMIZE, MF_BYCOMMAND | MF_ENABLED);
  // RDW_FRAME has the caption and borders painted again along with the client area.
  RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

BOOL CMainFrame::OnSetCursor(CWnd *, UINT, UINT) {
  // The default handling in a child window asks its parent first, so returning TRUE also gives
  // this cursor to children that leave the message to it.
  SetCursor(LoadCursor(nullptr, BusyFlag ? IDC_WAIT : IDC_ARROW));
  return TRUE;
}

BOOL CMainFrame::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  View.Wheel(nFlags, zDelta, pt);
  return CFrameWnd::OnMouseWheel(nFlags, zDelta, pt);
}

void CMainFrame::SetBusy(int Busy) {
  BusyFlag = Busy;
  // Busy at 1 disables the frame in every case. Any other value enables it, unless the capsule
  // sheet is open: then its state is left alone.
  if (Busy == 1 || !View.CapsuleSheetOpen())
    EnableWindow(Busy == 1 ? FALSE : TRUE);
  // A step of the mouse makes the cursor's shape follow at once.
  POINT At{};
  // One pixel right at the start and one left at the end, so the pair leaves the pointer where it
  // was.
  if (GetCursorPos(&At))
    SetCursorPos(At.x + (Busy ? 1 : -1), At.y);
}

// The view takes every command first.
BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
  // The handle test leaves out a view that is not yet made or already destroyed. MFC sends its
  // queries for the state of menu items this way too, so the view also answers those first.
  if (View.GetSafeHwnd() && View.OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
    return TRUE;
  return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// The refusal's notice is posted, so the system gets its answer at once.
LRESULT CMainFrame::OnPowerBroadcast(WPARAM wParam, LPARAM) {
  CPlayerApp &App = thePlayer();
  switch (SuspendAnswerFor(App.ServerConnected(), !App.State.sourceName.empty(), UINT(wParam))) {
  case SuspendAnswer::DenyAndTell:
    PostMessage(SuspendDeniedMessage, 0, 0);
    return LRESULT(BROADCAST_QUERY_DENY);
  case SuspendAnswer::AskTheView:
    return LRESULT(View.SuspendOrResume(UINT(wParam)));
  case SuspendAnswer::Allow:
    break;
  }
  // TRUE grants a query and is also the plain answer to events that ask nothing.
  return TRUE;
}

BOOL CMainFrame::OnQueryEndSession() {
  // A refusal by the base class is passed on without a notice; the notice belongs to mayEndSession
  // being 0.
  if (!CFrameWnd::OnQueryEndSession())
    return FALSE;
  const int May = thePlayer().State.mayEndSession;
  if (May == 0)
    PostMessage(EndSessionDeniedMessage, 0, 0);
  return May;
}

LRESULT CMainFrame::OnSessionChange(WPARAM wParam, LPARAM) {
  // Session hears of the event before the view is tested, so its lock and console flags stay right
  // even while there is no view.
  if (const std::optional<WPARAM> Post = Session.onChange(UINT(wParam)); Post && View.GetSafeHwnd())
    View.PostMessage(PlayerMessageId(MsgSessionConnectionChanged), *Post, 0);
  return Default();
}

LRESULT CMainFrame::OnCapsuleDropped(WPARAM wParam, LPARAM lParam) {
  // Sent, not posted, so the view has finished with the parameters before the sender gets its
  // answer.
  View.SendMessage(CapsuleDroppedMessage, wParam, lParam);
  return 1;
}

LRESULT CMainFrame::OnQueryConnectedServer(WPARAM, LPARAM) {
  CPlayerApp &App = thePlayer();
  if (!App.ServerConnected())
    return 0;
  // The answer itself is just yes or no; the host name travels in this profile value, which is
  // written before the 1 is returned.
  App.WriteProfileString(SettingsSection, "ServerName", App.Server().GetHost().c_str());
  return 1;
}

// A second refusal while the first notice is still open shows nothing.
LRESULT CMainFrame::OnSuspendDenied(WPARAM, LPARAM) {
  if (SuspendBoxOpen)
    return 1;
  // AfxMessageBox runs its own message loop, so this handler can be entered again before it
  // returns; the flag catches that.
  SuspendBoxOpen = true;
  CPlayerApp &App = thePlayer();
  // The connection may have ended since the notice was posted; the host is then empty.
  const std::string Host = App.ServerConnected() ? App.Server().GetHost() : std::string();
  char Text[1024] = "";
  // The resource text serves as the format, so it may ask for one string and nothing else. Longer
  // results are cut to fit Text.
  std::snprintf(Text, sizeof Text, loadText(res::SuspendRefused).c_str(), Host.c_str());
  AfxMessageBox(Text, MB_OK);
  SuspendBoxOpen = false;
  return 1;
}

LRESULT CMainFrame::OnEndSessionDenied(WPARAM, LPARAM) {
  if (EndSessionBoxOpen)
    return 1;
  // A flag of its own, so an open suspend notice does not keep this one from showing.
  EndSessionBoxOpen = true;
  AfxMessageBox(loadText(res::EndSessionRefused).c_str(), MB_OK);
  EndSessionBoxOpen = false;
  return 1;
}

} // namespace roamview
