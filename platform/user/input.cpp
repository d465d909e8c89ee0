// The input router of this process: SendInput, keybd_event and mouse_event
// become key and mouse messages of the windows they are for, here or, for
// another process's window, in that process.
#include "platform/user/user.h"

#include "platform/kernel/systime.h"
#include "platform/user/internal/directory.h"
#include "platform/user/internal/display_notify.h"
#include "platform/user/internal/geometry.h"
#include "platform/user/internal/metrics.h"
#include "platform/user/internal/state.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tavisk::user {

namespace {

constexpr UINT DoubleClickMs = 500;
constexpr UINT RequestTimeoutMs = 30000;

// What the router remembers between events, for the whole process.
struct MouseState {
  std::mutex Lock;
  POINT Cursor{0, 0};
  HWND Capture = nullptr;
  WPARAM Buttons = 0; // MK_ bits held
  std::array<bool, 256> KeysDown{};
  // The last button press, for double clicks.
  HWND LastWindow = nullptr;
  UINT LastButton = 0;
  DWORD LastTime = 0;
  POINT LastPoint{};
  bool LastWasDouble = false;
  // A caption drag in progress: the window and where it was grabbed.
  HWND Dragging = nullptr;
  POINT Grab{};
};

MouseState &mouse() {
  static MouseState *State = new MouseState; // never destroyed: used from any thread
  return *State;
}

bool contains(const RECT &R, POINT P) {
  return P.x >= R.left && P.x < R.right && P.y >= R.top && P.y < R.bottom;
}

bool enabledAndShown(const WindowRecord &R) {
  return (R.Style & WS_VISIBLE) && !(R.Style & WS_DISABLED);
}

// The window of a tree under screen point P, as WM_NCHITTEST answers,
// children first; disabled and hidden windows are passed over, and a
// window answering HTTRANSPARENT lets the point through to what lies below.
HWND hitIn(HWND Window, POINT P, LRESULT &Code) {
  for (uint32_t Child : childrenOf(handleValue(Window))) {
    std::optional<WindowRecord> C = windowRecord(handleOf(Child));
    RECT Rect;
    if (!C || !enabledAndShown(*C) || !GetWindowRect(handleOf(Child), &Rect) || !contains(Rect, P))
      continue;
    if (HWND Found = hitIn(handleOf(Child), P, Code))
      return Found;
  }
  Code = SendMessage(Window, WM_NCHITTEST, 0, MAKELPARAM(P.x, P.y));
  return Code == HTTRANSPARENT ? nullptr : Window;
}

// Sends an event to the process that owns Window, whose router takes it.
void forward(HWND Window, const INPUT &In) {
  INPUT Copy = In;
  COPYDATASTRUCT Data{0, sizeof(Copy), &Copy};
  DWORD_PTR Ignored;
  SendMessageTimeout(Window, WM_TAVISK_INPUT, 0, reinterpret_cast<LPARAM>(&Data), SMTO_NORMAL,
                     RequestTimeoutMs, &Ignored);
}

bool ours(HWND Window) { return localWindow(Window) != nullptr; }

// Whether a window may take input: it and every window it lies in are
// enabled. A modal dialog disables its owner, so the focus child of a
// window behind the dialog hears nothing either.
bool takesInput(HWND Window) {
  std::optional<WindowRecord> R = windowRecord(Window);
  for (int Depth = 0; R && Depth < 1000; ++Depth) {
    if (R->Style & WS_DISABLED)
      return false;
    if (R->Kind != WindowKind::Child)
      return true;
    R = windowRecord(handleOf(R->Parent));
  }
  return false;
}

// The window keys go to: the focus window of the foreground window's
// thread when it lies in the foreground window's tree, else that window.
HWND keyTarget(HWND Foreground) {
  std::shared_ptr<Window> Top = localWindow(Foreground);
  if (!Top)
    return Foreground;
  if (std::shared_ptr<ThreadQueue> Q = queueOfThread(Top->Tid)) {
    HWND Focus = Q->Focus.load();
    if (Focus && localWindow(Focus) && GetAncestor(Focus, GA_ROOT) == Foreground)
      return Focus;
  }
  return Foreground;
}

void routeKey(const INPUT &In, bool Forwarded) {
  HWND Foreground = GetForegroundWindow();
  if (!Foreground)
    return;
  if (!ours(Foreground)) {
    if (!Forwarded)
      forward(Foreground, In);
    return;
  }
  const KEYBDINPUT &K = In.ki;
  const bool Up = K.dwFlags & KEYEVENTF_KEYUP;
  const int Key = K.wVk & 0xFF;
  bool Alt, Control;
  {
    MouseState &M = mouse();
    std::lock_guard<std::mutex> Guard(M.Lock);
    M.KeysDown[static_cast<size_t>(Key)] = !Up;
    Alt = M.KeysDown[VK_MENU] || M.KeysDown[VK_LMENU] || M.KeysDown[VK_RMENU];
    Control = M.KeysDown[VK_CONTROL] || M.KeysDown[VK_LCONTROL] || M.KeysDown[VK_RCONTROL];
  }
  HWND Target = keyTarget(Foreground);
  if (!takesInput(Target))
    return; // a disabled window, or one behind a modal dialog, takes no keys
  // F10 is the menu key, a system key as Alt is.
  const bool System = (Alt && !Control) || Key == VK_MENU || Key == VK_F10;
  UINT Message = Up ? (System ? WM_SYSKEYUP : WM_KEYUP) : (System ? WM_SYSKEYDOWN : WM_KEYDOWN);
  LPARAM Flags = 1 | (static_cast<LPARAM>(K.wScan & 0xFF) << 16) |
                 ((K.dwFlags & KEYEVENTF_EXTENDEDKEY) ? (1L << 24) : 0) | (Alt ? (1L << 29) : 0) |
                 (Up ? (3L << 30) : 0);
  PostMessage(Target, Message, static_cast<WPARAM>(Key), Flags & 0xFFFFFFFF);
}

// The messages of one button: down, up and double click, in the client
// area and outside it.
struct Button {
  DWORD Down, Up;
  WPARAM Bit;
  UINT ClientDown, ClientUp, ClientDouble, NcDown, NcUp, NcDouble;
};
constexpr Button Buttons[] = {
    {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP,
     WM_LBUTTONDBLCLK, WM_NCLBUTTONDOWN, WM_NCLBUTTONUP, WM_NCLBUTTONDBLCLK},
    {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, MK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP,
     WM_RBUTTONDBLCLK, WM_NCRBUTTONDOWN, WM_NCRBUTTONUP, WM_NCRBUTTONDBLCLK},
    {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, MK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP,
     WM_MBUTTONDBLCLK, 0, 0, 0},
};

void post(HWND Target, LRESULT Code, bool Client, UINT ClientMessage, UINT NcMessage, POINT P,
          WPARAM Keys) {
  if (Client) {
    POINT C = P;
    ScreenToClient(Target, &C);
    PostMessage(Target, ClientMessage, Keys, MAKELPARAM(C.x, C.y));
  } else if (NcMessage) {
    PostMessage(Target, NcMessage, static_cast<WPARAM>(Code), MAKELPARAM(P.x, P.y));
  }
}

bool doubleClicks(HWND Handle) {
  std::shared_ptr<Window> W = localWindow(Handle);
  return W && W->Class && (W->Class->Style & CS_DBLCLKS);
}

void routeMouse(const INPUT &In, bool Forwarded) {
  const MOUSEINPUT &Mi = In.mi;
  MouseState &M = mouse();
  POINT P;
  HWND Capture, Dragging;
  POINT Grab;
  {
    std::lock_guard<std::mutex> Guard(M.Lock);
    if (Mi.dwFlags & MOUSEEVENTF_ABSOLUTE) {
      // 0 to 65535 across the screen.
      ScreenSize S = screenSize();
      M.Cursor = {static_cast<LONG>((static_cast<int64_t>(Mi.dx) * S.Width) / 65536),
                  static_cast<LONG>((static_cast<int64_t>(Mi.dy) * S.Height) / 65536)};
    } else if (Mi.dwFlags & MOUSEEVENTF_MOVE) {
      M.Cursor.x += Mi.dx;
      M.Cursor.y += Mi.dy;
    }
    P = M.Cursor;
    Capture = M.Capture;
    Dragging = M.Dragging;
    Grab = M.Grab;
  }
  if (Capture && !IsWindow(Capture))
    Capture = nullptr;

  // A caption drag moves its window until the button is let go.
  if (Dragging) {
    if (Mi.dwFlags & MOUSEEVENTF_MOVE)
      SetWindowPos(Dragging, nullptr, P.x - Grab.x, P.y - Grab.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (Mi.dwFlags & MOUSEEVENTF_LEFTUP) {
      std::lock_guard<std::mutex> Guard(M.Lock);
      M.Dragging = nullptr;
      M.Buttons &= ~static_cast<WPARAM>(MK_LBUTTON);
    }
    return;
  }

  HWND Target = Capture;
  LRESULT Code = HTCLIENT;
  HWND Top = nullptr;
  if (!Target) {
    WindowFilter Filter;
    Filter.Kind = WindowKind::TopLevel;
    for (const WindowRecord &R : directory::list(Filter)) {
      if (!(R.Style & WS_VISIBLE) || (R.Style & WS_MINIMIZE) || !contains(R.Rect, P))
        continue;
      HWND Handle = handleOf(R.Handle);
      if (!ours(Handle)) {
        if (!Forwarded)
          forward(Handle, In);
        return;
      }
      // A disabled window (one behind its modal dialog) takes nothing.
      if (R.Style & WS_DISABLED)
        return;
      Target = hitIn(Handle, P, Code);
      if (Target) {
        Top = Handle;
        break;
      }
    }
  }
  if (!Target)
    return;
  const bool Client = Capture || Code == HTCLIENT;

  WPARAM Keys;
  {
    std::lock_guard<std::mutex> Guard(M.Lock);
    for (const Button &B : Buttons) {
      if (Mi.dwFlags & B.Down)
        M.Buttons |= B.Bit;
      if (Mi.dwFlags & B.Up)
        M.Buttons &= ~B.Bit;
    }
    Keys = M.Buttons | ((M.KeysDown[VK_SHIFT] || M.KeysDown[VK_LSHIFT] || M.KeysDown[VK_RSHIFT]) ? MK_SHIFT : 0) |
           ((M.KeysDown[VK_CONTROL] || M.KeysDown[VK_LCONTROL] || M.KeysDown[VK_RCONTROL]) ? MK_CONTROL : 0);
  }
  // The window under the cursor chooses it, unless a capture holds the mouse.
  if (!Capture) {
    UINT Cause = 0;
    if (Mi.dwFlags & MOUSEEVENTF_MOVE)
      Cause = WM_MOUSEMOVE;
    for (const Button &B : Buttons)
      if (Mi.dwFlags & B.Down)
        Cause = B.ClientDown;
    if (Cause)
      SendMessage(Target, WM_SETCURSOR, reinterpret_cast<WPARAM>(Target),
                  MAKELPARAM(static_cast<WORD>(Code), Cause));
  }
  if (Mi.dwFlags & MOUSEEVENTF_MOVE)
    post(Target, Code, Client, WM_MOUSEMOVE, WM_NCMOUSEMOVE, P, Keys);
  for (const Button &B : Buttons) {
    if (Mi.dwFlags & B.Down) {
      // A click brings its top-level window to the front.
      if (Top && GetForegroundWindow() != Top)
        SetForegroundWindow(Top);
      bool Double = false;
      {
        std::lock_guard<std::mutex> Guard(M.Lock);
        const DWORD Now = GetTickCount();
        Double = !M.LastWasDouble && M.LastWindow == Target && M.LastButton == B.Down &&
                 Now - M.LastTime <= DoubleClickMs &&
                 std::abs(P.x - M.LastPoint.x) * 2 <= GetSystemMetrics(SM_CXDOUBLECLK) &&
                 std::abs(P.y - M.LastPoint.y) * 2 <= GetSystemMetrics(SM_CYDOUBLECLK) &&
                 (!Client || doubleClicks(Target));
        M.LastWindow = Target;
        M.LastButton = B.Down;
        M.LastTime = Now;
        M.LastPoint = P;
        M.LastWasDouble = Double;
        if (!Client && Code == HTCAPTION && B.Bit == MK_LBUTTON && !Double) {
          RECT R;
          GetWindowRect(Target, &R);
          M.Dragging = Target;
          M.Grab = {P.x - R.left, P.y - R.top};
        }
      }
      post(Target, Code, Client, Double ? B.ClientDouble : B.ClientDown,
           Double ? B.NcDouble : B.NcDown, P, Keys);
    }
    if (Mi.dwFlags & B.Up)
      post(Target, Code, Client, B.ClientUp, B.NcUp, P, Keys);
  }
  if (Mi.dwFlags & MOUSEEVENTF_WHEEL) {
    // The wheel turns for the focus window, whatever is under the cursor.
    HWND Foreground = GetForegroundWindow();
    HWND Wheel = Foreground && ours(Foreground) ? keyTarget(Foreground) : Target;
    PostMessage(Wheel, WM_MOUSEWHEEL,
                MAKEWPARAM(Keys, static_cast<WORD>(static_cast<SHORT>(Mi.mouseData))),
                MAKELPARAM(P.x, P.y));
  }
}

void route(const INPUT &In, bool Forwarded) {
  if (In.type == INPUT_KEYBOARD)
    routeKey(In, Forwarded);
  else if (In.type == INPUT_MOUSE)
    routeMouse(In, Forwarded);
}

} // namespace

void routeForwardedInput(const INPUT &In) { route(In, true); }

} // namespace tavisk::user

using namespace tavisk::user;

extern "C" {

UINT SendInput(UINT Count, LPINPUT Inputs, int Size) {
  if (!Inputs || Size != static_cast<int>(sizeof(INPUT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (UINT I = 0; I < Count; ++I)
    route(Inputs[I], false);
  return Count;
}

void keybd_event(BYTE Key, BYTE Scan, DWORD Flags, ULONG_PTR Extra) {
  INPUT In{};
  In.type = INPUT_KEYBOARD;
  In.ki = KEYBDINPUT{Key, Scan, Flags, 0, Extra};
  SendInput(1, &In, sizeof In);
}

void mouse_event(DWORD Flags, DWORD Dx, DWORD Dy, DWORD Data, ULONG_PTR Extra) {
  INPUT In{};
  In.type = INPUT_MOUSE;
  In.mi = MOUSEINPUT{static_cast<LONG>(Dx), static_cast<LONG>(Dy), Data, Flags, 0, Extra};
  SendInput(1, &In, sizeof In);
}

BOOL GetCursorPos(LPPOINT Point) {
  if (!Point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MouseState &M = mouse();
  std::lock_guard<std::mutex> Guard(M.Lock);
  *Point = M.Cursor;
  return TRUE;
}

BOOL SetCursorPos(int X, int Y) {
  ScreenSize S = screenSize();
  MouseState &M = mouse();
  std::lock_guard<std::mutex> Guard(M.Lock);
  M.Cursor = {std::clamp(X, 0, S.Width - 1), std::clamp(Y, 0, S.Height - 1)};
  return TRUE;
}

HWND SetCapture(HWND Handle) {
  std::shared_ptr<Window> W = localWindow(Handle);
  if (!W) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  MouseState &M = mouse();
  HWND Old;
  {
    std::lock_guard<std::mutex> Guard(M.Lock);
    Old = M.Capture;
    M.Capture = Handle;
  }
  if (Old && Old != Handle && IsWindow(Old))
    SendMessage(Old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(Handle));
  if (Old != Handle)
    displayCapture(Handle);
  return Old && IsWindow(Old) ? Old : nullptr;
}

BOOL ReleaseCapture(void) {
  MouseState &M = mouse();
  HWND Old;
  {
    std::lock_guard<std::mutex> Guard(M.Lock);
    Old = M.Capture;
    M.Capture = nullptr;
  }
  if (Old && IsWindow(Old))
    SendMessage(Old, WM_CAPTURECHANGED, 0, 0);
  if (Old)
    displayCapture(nullptr);
  return TRUE;
}

HWND GetCapture(void) {
  MouseState &M = mouse();
  std::lock_guard<std::mutex> Guard(M.Lock);
  if (M.Capture && !localWindow(M.Capture))
    M.Capture = nullptr;
  return M.Capture;
}

UINT GetDoubleClickTime(void) { return DoubleClickMs; }

BOOL SetForegroundWindow(HWND Handle) {
  HWND Top = GetAncestor(Handle, GA_ROOT);
  if (!Top) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  HWND Old = GetForegroundWindow();
  if (Old == Top)
    return TRUE;
  if (!directory::setForeground(handleValue(Top)))
    return FALSE;
  // The windows of the calling thread hear of it at once.
  auto tell = [](HWND W, WPARAM State, HWND Other) {
    std::shared_ptr<Window> Own = localWindow(W);
    if (Own && Own->Tid == currentTid())
      SendMessage(W, WM_ACTIVATE, State, reinterpret_cast<LPARAM>(Other));
  };
  if (Old)
    tell(Old, WA_INACTIVE, Top);
  tell(Top, WA_ACTIVE, Old);
  displayActivated(Top);
  return TRUE;
}

HWND GetForegroundWindow(void) { return handleOf(directory::foreground()); }

// Activation brings a window to the top, so the popup of Owner that was
// active last is the uppermost of its shown, enabled popups (owned directly
// or through another popup); the owner itself when it has none.
HWND GetLastActivePopup(HWND Owner) {
  std::optional<WindowRecord> Own = windowRecord(Owner);
  if (!Own) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  WindowFilter Filter;
  Filter.Kind = WindowKind::TopLevel;
  for (const WindowRecord &R : directory::list(Filter)) {
    if (R.Handle == Own->Handle || !enabledAndShown(R))
      continue;
    uint32_t Up = R.Parent;
    for (int Depth = 0; Up && Up != Own->Handle && Depth < 1000; ++Depth) {
      std::optional<WindowRecord> Next = windowRecord(handleOf(Up));
      Up = Next && Next->Kind == WindowKind::TopLevel ? Next->Parent : 0;
    }
    if (Up == Own->Handle)
      return handleOf(R.Handle);
  }
  return Owner;
}

// Input state is kept per process here and every thread's keys go through
// the one router, so joining two threads' input changes nothing; the call
// is accepted for the code that joins them to take the foreground.
BOOL AttachThreadInput(DWORD AttachFrom, DWORD AttachTo, BOOL Attach) {
  (void)Attach;
  if (!AttachFrom || !AttachTo || AttachFrom == AttachTo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

} // extern "C"
