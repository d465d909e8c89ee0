#include "platform/shell/dragdrop.h"

#include "platform/shell/internal/data_object.h"
#include "platform/shell/internal/drop_targets.h"

#include <cstring>
#include <optional>
#include <unistd.h>

namespace tavisk::shell {

namespace {

// How long a target in another process may take to answer one step of a
// drag before it counts as gone; a drop may take as long as the target
// needs while it keeps serving messages.
constexpr UINT StepTimeoutMs = 5000;

// The target under the cursor: a window of this process (called directly)
// or of another one (reached through its drop host).
struct Target {
  HWND Window = nullptr;
  IDropTarget *Local = nullptr; // one reference, when local
  HWND Host = nullptr;          // when remote
  bool Dead = false;            // a remote target that stopped answering

  bool operator==(const Target &O) const { return Window == O.Window; }
};

void release(Target &T) {
  if (T.Local)
    T.Local->Release();
  T = Target{};
}

// The registered window at Screen, or its nearest registered ancestor.
Target targetAt(POINT Screen) {
  Target T;
  for (HWND W = WindowFromPoint(Screen); W; W = GetParent(W)) {
    HANDLE Host = GetProp(W, DropHostProperty);
    if (!Host) {
      if (!(GetWindowLong(W, GWL_STYLE) & WS_CHILD))
        break; // an owner is not a container
      continue;
    }
    DWORD Pid = 0;
    GetWindowThreadProcessId(W, &Pid);
    T.Window = W;
    if (Pid == static_cast<DWORD>(::getpid())) {
      T.Local = localDropTarget(W);
      if (!T.Local)
        T.Window = nullptr; // revoked meanwhile
    } else {
      T.Host = reinterpret_cast<HWND>(Host);
    }
    break;
  }
  return T;
}

class DragSession {
public:
  DragSession(IDataObject *Data, DWORD Allowed) : Data(Data), Allowed(Allowed) {}
  ~DragSession() { release(Current); }

  // The cursor is at Screen with these keys: the target under it hears of
  // it (enter, over, or leave of the last one). Returns the effect.
  DWORD move(POINT Screen, DWORD Keys) {
    Target Now = targetAt(Screen);
    const POINTL P{Screen.x, Screen.y};
    if (Now == Current) {
      release(Now);
      Effect = over(Keys, P);
      return Effect;
    }
    leave();
    Current = Now;
    Effect = enter(Keys, P);
    return Effect;
  }

  DWORD drop(DWORD Keys, POINT Screen) {
    if (!Current.Window || Current.Dead || Effect == DROPEFFECT_NONE) {
      leave();
      return DROPEFFECT_NONE;
    }
    const POINTL P{Screen.x, Screen.y};
    DWORD Result = Allowed;
    if (Current.Local) {
      if (FAILED(Current.Local->Drop(Data, Keys, P, &Result)))
        Result = DROPEFFECT_NONE;
    } else {
      Result = remote(dropMessage(), packKeys(Keys), packPoint(P), INFINITE).value_or(0);
    }
    release(Current);
    return Result & Allowed;
  }

  void leave() {
    if (Current.Window && !Current.Dead) {
      if (Current.Local)
        Current.Local->DragLeave();
      else
        remote(dragLeaveMessage(), packKeys(0), 0, StepTimeoutMs);
    }
    release(Current);
    Effect = DROPEFFECT_NONE;
  }

  DWORD effect() const { return Effect; }

private:
  WPARAM packKeys(DWORD Keys) const {
    return static_cast<WPARAM>(reinterpret_cast<uintptr_t>(Current.Window) & 0xFFFFFFFFu) |
           (static_cast<WPARAM>(Keys) << 32);
  }

  DWORD enter(DWORD Keys, POINTL P) {
    if (!Current.Window)
      return DROPEFFECT_NONE;
    if (Current.Local) {
      DWORD E = Allowed;
      return SUCCEEDED(Current.Local->DragEnter(Data, Keys, P, &E)) ? E & Allowed
                                                                    : DROPEFFECT_NONE;
    }
    // The formats travel once per target entered: another process cannot
    // call back into this data object.
    if (!Packed)
      Packed = packFormats(readFormats(Data));
    EnterHeader H{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Current.Window)), Keys, P.x,
                  P.y, Allowed};
    std::vector<uint8_t> Payload(sizeof H + Packed->size());
    std::memcpy(Payload.data(), &H, sizeof H);
    std::memcpy(Payload.data() + sizeof H, Packed->data(), Packed->size());
    COPYDATASTRUCT Copy{DragEnterTag, static_cast<DWORD>(Payload.size()), Payload.data()};
    return remote(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&Copy), StepTimeoutMs).value_or(0) &
           Allowed;
  }

  DWORD over(DWORD Keys, POINTL P) {
    if (!Current.Window || Current.Dead)
      return DROPEFFECT_NONE;
    if (Current.Local) {
      DWORD E = Allowed;
      return SUCCEEDED(Current.Local->DragOver(Keys, P, &E)) ? E & Allowed : DROPEFFECT_NONE;
    }
    return remote(dragOverMessage(), packKeys(Keys), packPoint(P), StepTimeoutMs).value_or(0) &
           Allowed;
  }

  // One step sent to a remote target's drop host; nothing when the target
  // did not answer, which ends its part in this drag.
  std::optional<DWORD> remote(UINT Message, WPARAM W, LPARAM L, UINT TimeoutMs) {
    DWORD_PTR Answer = 0;
    if (!SendMessageTimeout(Current.Host, Message, W, L, SMTO_ABORTIFHUNG, TimeoutMs, &Answer)) {
      Current.Dead = true;
      return std::nullopt;
    }
    return static_cast<DWORD>(Answer);
  }

  IDataObject *Data;
  DWORD Allowed;
  Target Current;
  DWORD Effect = DROPEFFECT_NONE;
  std::optional<std::vector<uint8_t>> Packed;
};

// The window that holds the mouse for the drag: a hidden window of the
// dragging thread, so every mouse message of the drag comes to this loop.
HWND makeCaptureWindow() {
  static const bool Registered = [] {
    WNDCLASS C{};
    C.lpfnWndProc = DefWindowProc;
    C.lpszClassName = "TaviskDragCapture";
    return RegisterClass(&C) != 0;
  }();
  (void)Registered;
  return CreateWindowEx(0, "TaviskDragCapture", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                        nullptr, nullptr);
}

bool isMouseMessage(UINT M) { return M >= WM_MOUSEFIRST && M <= WM_MOUSELAST; }
bool isKeyMessage(UINT M) { return M >= WM_KEYFIRST && M <= WM_KEYLAST; }

DWORD modifierBit(WPARAM Key) {
  if (Key == VK_SHIFT)
    return MK_SHIFT;
  if (Key == VK_CONTROL)
    return MK_CONTROL;
  return 0;
}

} // namespace

} // namespace tavisk::shell

using namespace tavisk::shell;

extern "C" HRESULT DoDragDrop(LPDATAOBJECT Data, LPDROPSOURCE Source, DWORD OkEffects,
                              LPDWORD Effect) {
  if (!Data || !Source || !Effect)
    return E_INVALIDARG;
  *Effect = DROPEFFECT_NONE;
  HWND Capture = makeCaptureWindow();
  if (!Capture)
    return E_OUTOFMEMORY;
  SetCapture(Capture);

  DragSession Session(Data, OkEffects);
  // The drag starts where the cursor is, with the left button down.
  POINT Cursor{};
  GetCursorPos(&Cursor);
  DWORD Keys = MK_LBUTTON | (GetKeyState(VK_SHIFT) < 0 ? MK_SHIFT : 0) |
               (GetKeyState(VK_CONTROL) < 0 ? MK_CONTROL : 0);
  Source->GiveFeedback(Session.move(Cursor, Keys));

  HRESULT Result = DRAGDROP_S_CANCEL;
  for (;;) {
    MSG M;
    const BOOL Got = GetMessage(&M, nullptr, 0, 0);
    if (Got <= 0) {
      if (Got == 0)
        PostQuitMessage(static_cast<int>(M.wParam)); // the caller's loop ends too
      Session.leave();
      break;
    }
    bool Escape = false;
    if (isMouseMessage(M.message)) {
      // Mouse messages carry the buttons and modifiers; their point is in
      // the capture window's client coordinates.
      Keys = static_cast<DWORD>(M.wParam) & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL);
      Cursor = POINT{static_cast<SHORT>(LOWORD(M.lParam)), static_cast<SHORT>(HIWORD(M.lParam))};
      ClientToScreen(Capture, &Cursor);
    } else if (isKeyMessage(M.message)) {
      const bool Down = M.message == WM_KEYDOWN || M.message == WM_SYSKEYDOWN;
      const bool Up = M.message == WM_KEYUP || M.message == WM_SYSKEYUP;
      Escape = Down && M.wParam == VK_ESCAPE;
      if (Down)
        Keys |= modifierBit(M.wParam);
      if (Up)
        Keys &= ~modifierBit(M.wParam);
    } else {
      TranslateMessage(&M);
      DispatchMessage(&M);
      continue;
    }
    const HRESULT Go = Source->QueryContinueDrag(Escape, Keys);
    if (Go == DRAGDROP_S_DROP) {
      *Effect = Session.drop(Keys, Cursor);
      Result = DRAGDROP_S_DROP;
      break;
    }
    if (Go != S_OK) {
      Session.leave();
      Result = Go == DRAGDROP_S_CANCEL ? DRAGDROP_S_CANCEL : Go;
      break;
    }
    Source->GiveFeedback(Session.move(Cursor, Keys));
  }
  if (GetCapture() == Capture)
    ReleaseCapture();
  DestroyWindow(Capture);
  return Result;
}
