// Window rectangles, point mapping, stacking, placement, enabling and
// finding windows by position.
#include "platform/user/user.h"

#include "platform/user/internal/directory.h"
#include "platform/user/internal/geometry.h"
#include "platform/user/internal/metrics.h"
#include "platform/user/internal/own_tree.h"
#include "platform/user/internal/own_window.h"
#include "platform/user/internal/state.h"
#include "platform/user/internal/transport.h"

#include <optional>

namespace tavisk::user {

// How long a change of another thread's window may wait for that thread.
static constexpr UINT RequestTimeoutMs = 30000;

// Sets the last error itself, so a caller only has to return its own failure value. The plain
// yes-or-no questions below call windowFacts directly instead and leave the error alone.
static std::optional<WindowRecord> recordOrFail(HWND Handle) {
  std::optional<WindowRecord> R = windowRecord(Handle);
  if (!R)
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return R;
}

// The same without the window's strings, for the questions asked in loops.
static std::optional<WindowFacts> factsOrFail(HWND Handle) {
  std::optional<WindowFacts> R = windowFacts(Handle);
  if (!R)
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return R;
}

// Sends a request to the thread that owns a window; its answer, or nullopt
// with the last error set when it could not be asked.
static std::optional<LRESULT> askOwner(HWND Handle, UINT Message, WPARAM W, LPARAM L) {
  // The optional keeps two outcomes apart: nullopt means the message got no answer, while a value
  // is whatever the owner replied, which may itself be an error code.
  DWORD_PTR Result = 0;
  if (!SendMessageTimeout(Handle, Message, W, L, SMTO_NORMAL, RequestTimeoutMs, &Result)) {
    // Read before IsWindow runs, since that call could replace the last error.
    DWORD Error = GetLastError();
    // A window whose process went away mid-call is no longer a window.
    SetLastError(Error == 0 || !IsWindow(Handle) ? ERROR_INVALID_WINDOW_HANDLE : Error);
    return std::nullopt;
  }
  return static_cast<LRESULT>(Result);
}

static bool isDesktop(HWND Handle) { return handleValue(Handle) == DesktopHandle; }

static RECT screenRect() {
  const ScreenSize S = screenSize();
  return RECT{0, 0, S.Width, S.Height};
}

// The right and bottom edges lie outside, so two windows side by side never both claim a pixel:
// with left 0 and right 100, x = 99 is in and x = 100 is not.
static bool contains(const RECT &R, POINT P) {
  return P.x >= R.left && P.x < R.right && P.y >= R.top && P.y < R.bottom;
}

// The child of Parent at Point (in Parent's client coordinates) that
// Skip does not exclude, top of the stacking order first; 0 for none.
static uint32_t childAt(uint32_t Parent, POINT Point, UINT Skip) {
  // The order of childrenOf decides the answer, because the first child that passes every test
  // wins.
  for (uint32_t Handle : childrenOf(Parent)) {
    // A child can be destroyed between the listing and this lookup; it is then passed over like
    // one that misses the point.
    std::optional<WindowRecord> R = windowRecord(handleOf(Handle));
    if (!R || !contains(R->Rect, Point))
      continue;
    if ((Skip & CWP_SKIPINVISIBLE) && !(R->Style & WS_VISIBLE))
      continue;
    if ((Skip & CWP_SKIPDISABLED) && (R->Style & WS_DISABLED))
      continue;
    if ((Skip & CWP_SKIPTRANSPARENT) && (R->ExStyle & WS_EX_TRANSPARENT))
      continue;
    // A child excluded by Skip does not hide what lies beneath it: the loop has gone on to the
    // next sibling by then.
    return Handle;
  }
  return 0;
}

// The list includes the window itself, which GetWindow relies on to find its place. For anything
// but a child, it is every window of the same kind in the directory.
static std::vector<uint32_t> siblingsOf(const WindowFacts &R) {
  if (R.Kind == WindowKind::Child)
    return childrenOf(R.Parent);
  std::vector<uint32_t> Out;
  WindowFilter Filter;
  Filter.Kind = R.Kind;
  for (const WindowRecord &Other : directory::list(Filter))
    Out.push_back(Other.Handle);
  return Out;
}

} // namespace tavisk::user

using namespace tavisk::user;

extern "C" {

BOOL GetWindowRect(HWND Handle, LPRECT Rect) {
  if (isDesktop(Handle) && Rect) {
    *Rect = screenRect();
    return TRUE;
  }
  // A child's stored rectangle is relative to its parent's client area, so only the size comes
  // from it and the position from windowOrigin. A stored {10, 20, 110, 70} with its origin at
  // (310, 220) gives {310, 220, 410, 270}.
  std::optional<WindowFacts> R = factsOrFail(Handle);
  POINT Origin;
  if (!R || !windowOrigin(Handle, Origin))
    return FALSE;
  if (!Rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *Rect = RECT{Origin.x, Origin.y, Origin.x + R->Rect.right - R->Rect.left,
               Origin.y + R->Rect.bottom - R->Rect.top};
  return TRUE;
}

BOOL GetClientRect(HWND Handle, LPRECT Rect) {
  if (isDesktop(Handle) && Rect) {
    *Rect = screenRect();
    return TRUE;
  }
  // The stored client rectangle is an offset inside the window; the answer is moved to start at
  // zero. A stored {4, 23, 204, 173} gives {0, 0, 200, 150}.
  std::optional<WindowFacts> R = factsOrFail(Handle);
  if (!R)
    return FALSE;
  if (!Rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *Rect = RECT{0, 0, R->Client.right - R->Client.left, R->Client.bottom - R->Client.top};
  return TRUE;
}

BOOL SetWindowPos(HWND Handle, HWND InsertAfter, int X, int Y, int Width, int Height,
                  UINT Flags) {
  // Only the owning thread changes a window. A call on that thread does the work directly; a call
  // from another thread or process sends the request to the owner and waits for the answer.
  std::shared_ptr<Window> W = localWindow(Handle);
  if (W && W->Tid == currentTid()) {
    DWORD Error = setOwnWindowPos(W, InsertAfter, X, Y, Width, Height, Flags);
    if (Error)
      SetLastError(Error);
    return Error ? FALSE : TRUE;
  }
  // A window of this process is already known to exist, so only a foreign handle is looked up
  // before the request is sent.
  if (!W && !recordOrFail(Handle))
    return FALSE;
  PositionRequest Request{handleValue(InsertAfter), X, Y, Width, Height, Flags};
  COPYDATASTRUCT Copy{0, sizeof(Request), &Request};
  std::optional<LRESULT> Error =
      askOwner(Handle, WM_TAVISK_SETWINDOWPOS, 0, reinterpret_cast<LPARAM>(&Copy));
  if (!Error)
    return FALSE;
  // The owner answers with an error code, zero for success. It is set again here because the last
  // error belongs to each thread.
  if (*Error) {
    SetLastError(static_cast<DWORD>(*Error));
    return FALSE;
  }
  return TRUE;
}

BOOL MoveWindow(HWND Handle, int X, int Y, int Width, int Height, BOOL Repaint) {
  // SWP_NOZORDER makes the null InsertAfter meaningless, so the window keeps its place in the
  // stacking order.
  return SetWindowPos(Handle, nullptr, X, Y, Width, Height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (Repaint ? 0 : SWP_NOREDRAW));
}

BOOL ClientToScreen(HWND Handle, LPPOINT Point) {
  // Client receives the screen position of the client area's top left corner. Origin is the
  // window's own corner, which the call also returns but which is not needed here.
  POINT Origin, Client;
  if (!windowOrigin(Handle, Origin, &Client))
    return FALSE;
  if (!Point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Point->x += Client.x;
  Point->y += Client.y;
  return TRUE;
}

BOOL ScreenToClient(HWND Handle, LPPOINT Point) {
  POINT Origin, Client;
  if (!windowOrigin(Handle, Origin, &Client))
    return FALSE;
  if (!Point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // With the client area at (104, 223) on the screen, the screen point (110, 230) becomes (6, 7).
  Point->x -= Client.x;
  Point->y -= Client.y;
  return TRUE;
}

int MapWindowPoints(HWND From, HWND To, LPPOINT Points, UINT Count) {
  POINT Origin, FromClient{0, 0}, ToClient{0, 0};
  // A null window is the desktop, whose client area is the screen.
  if ((From && !windowOrigin(From, Origin, &FromClient)) ||
      (To && !windowOrigin(To, Origin, &ToClient)))
    return 0;
  // Both client origins are in screen coordinates, so one shift serves all points. From at (100,
  // 50) and To at (30, 20) give (70, 30), and the point (5, 5) becomes (75, 35).
  const LONG Dx = FromClient.x - ToClient.x;
  const LONG Dy = FromClient.y - ToClient.y;
  for (UINT I = 0; Points && I < Count; ++I) {
    Points[I].x += Dx;
    Points[I].y += Dy;
  }
  // Two client areas at the same place give a shift of zero, which is also the failure value.
  // Clearing the error keeps an old one from making that success look like a failure.
  SetLastError(0);
  // Each half keeps 16 bits, so a shift of -5 comes back as 0xFFFB and must be read as a signed
  // short.
  return MAKELONG(static_cast<WORD>(Dx), static_cast<WORD>(Dy));
}

BOOL IsIconic(HWND Handle) {
  std::optional<WindowFacts> R = windowFacts(Handle);
  return R && (R->Style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND Handle) {
  std::optional<WindowFacts> R = windowFacts(Handle);
  return R && (R->Style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL GetWindowPlacement(HWND Handle, WINDOWPLACEMENT *Out) {
  std::optional<WindowRecord> R = recordOrFail(Handle);
  if (!R)
    return FALSE;
  if (!Out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Out->length = sizeof(WINDOWPLACEMENT);
  Out->flags = 0;
  // Minimised is tested first, so a window with both style bits set reports as minimised.
  Out->showCmd = (R->Style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                 : (R->Style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                            : SW_SHOWNORMAL;
  // These values stand for a window of another process, whose saved positions are not held here. A
  // local window replaces them below.
  Out->ptMinPosition = {-1, -1};
  Out->ptMaxPosition = {-1, -1};
  Out->rcNormalPosition = R->Rect;
  if (std::shared_ptr<Window> W = localWindow(Handle)) {
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    Out->ptMinPosition = W->MinPosition;
    Out->ptMaxPosition = W->MaxPosition;
    // The saved rectangle counts only while the window is minimised or maximised; otherwise its
    // current rectangle is the normal one.
    if (W->Style & (WS_MINIMIZE | WS_MAXIMIZE))
      Out->rcNormalPosition = W->Normal;
    if ((W->Style & WS_MINIMIZE) && W->RestoreMaximized)
      Out->flags |= WPF_RESTORETOMAXIMIZED;
  }
  return TRUE;
}

BOOL SetWindowPlacement(HWND Handle, const WINDOWPLACEMENT *In) {
  std::shared_ptr<Window> W = localWindow(Handle);
  if (!W) {
    SetLastError(IsWindow(Handle) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!In || In->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Carries the state out of the locked block. The lock is released before SetWindowPos and
  // ShowWindow, because a std::mutex must not be locked again by the thread that holds it.
  bool Normal;
  {
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    W->Normal = In->rcNormalPosition;
    if (In->flags & WPF_SETMINPOSITION)
      W->MinPosition = In->ptMinPosition;
    W->MaxPosition = In->ptMaxPosition;
    W->RestoreMaximized = In->flags & WPF_RESTORETOMAXIMIZED;
    Normal = !(W->Style & (WS_MINIMIZE | WS_MAXIMIZE));
  }
  const RECT &R = In->rcNormalPosition;
  // A window shown normally goes to its new restored place at once; a
  // minimised or maximised one keeps it for its restore.
  if (Normal && !SetWindowPos(Handle, nullptr, R.left, R.top, R.right - R.left,
                              R.bottom - R.top, SWP_NOZORDER | SWP_NOACTIVATE))
    return FALSE;
  // Comes last, so a restore asked for by showCmd finds the new rectangle already stored.
  ShowWindow(Handle, static_cast<int>(In->showCmd));
  return TRUE;
}

BOOL EnableWindow(HWND Handle, BOOL Enable) {
  std::shared_ptr<Window> W = localWindow(Handle);
  if (W && W->Tid == currentTid())
    return enableOwnWindow(W, Enable != FALSE) ? TRUE : FALSE;
  if (!W && !recordOrFail(Handle))
    return FALSE;
  std::optional<LRESULT> WasDisabled = askOwner(Handle, WM_TAVISK_ENABLE, Enable ? 1 : 0, 0);
  // The result tells whether the window was disabled before, not whether the call worked. FALSE
  // therefore also covers a window that was already enabled.
  return WasDisabled && *WasDisabled > 0 ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND Handle) {
  std::optional<WindowFacts> R = windowFacts(Handle);
  return R && !(R->Style & WS_DISABLED) ? TRUE : FALSE;
}

HWND ChildWindowFromPointEx(HWND Parent, POINT Point, UINT Flags) {
  std::optional<WindowRecord> R = recordOrFail(Parent);
  if (!R)
    return nullptr;
  RECT Client{0, 0, R->Client.right - R->Client.left, R->Client.bottom - R->Client.top};
  if (!contains(Client, Point))
    return nullptr;
  // Looks at direct children only. A point inside the client area but on no child yields the
  // parent itself, while one outside yields null.
  uint32_t Child = childAt(R->Handle, Point, Flags);
  return Child ? handleOf(Child) : Parent;
}

HWND ChildWindowFromPoint(HWND Parent, POINT Point) {
  return ChildWindowFromPointEx(Parent, Point, CWP_ALL);
}

HWND WindowFromPoint(POINT Point) {
  WindowFilter Filter;
  Filter.Kind = WindowKind::TopLevel;
  for (const WindowRecord &Top : directory::list(Filter)) {
    // A disabled top-level window can still be the answer; only disabled children are passed over
    // further down.
    if (!(Top.Style & WS_VISIBLE) || !contains(Top.Rect, Point))
      continue;
    // Down through the visible, enabled children under the point.
    uint32_t Found = Top.Handle;
    // Subtracting the window's corner and then its client offset gives client coordinates. Screen
    // point (150, 130) in a window at (100, 50) with its client area at (4, 23) becomes (46, 57).
    POINT Local{Point.x - Top.Rect.left - Top.Client.left, Point.y - Top.Rect.top - Top.Client.top};
    // Each round goes one level deeper and the bound guarantees an end. If the child vanishes
    // before its record is read, the search stops at its parent.
    for (int Depth = 0; Depth < 1000; ++Depth) {
      uint32_t Child = childAt(Found, Local, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
      std::optional<WindowRecord> C = Child ? windowRecord(handleOf(Child)) : std::nullopt;
      if (!C)
        break;
      Found = Child;
      Local = {Local.x - C->Rect.left - C->Client.left, Local.y - C->Rect.top - C->Client.top};
    }
    return handleOf(Found);
  }
  return nullptr;
}

HWND GetWindow(HWND Handle, UINT Command) {
  // The desktop's children are the top-level windows of every process; it
  // has no siblings and no owner.
  if (isDesktop(Handle))
    return Command == GW_CHILD ? GetTopWindow(nullptr) : nullptr;
  // An own window's children and siblings, from this process's records.
  if (Command == GW_CHILD) {
    if (std::optional<uint32_t> Child = own::firstChild(handleValue(Handle)))
      return handleOf(*Child);
  } else if (Command <= GW_HWNDPREV) {
    // The sibling commands are the values 0 to 3, up to GW_HWNDPREV. When the own records have no
    // answer, the directory lookup below decides.
    if (std::optional<uint32_t> Sibling = own::sibling(handleValue(Handle), Command))
      return handleOf(*Sibling);
  }
  std::optional<WindowFacts> R = factsOrFail(Handle);
  if (!R)
    return nullptr;
  switch (Command) {
  case GW_OWNER:
    // Parent holds the parent of a child but the owner of any other window, so the kind must be
    // checked before it is returned as an owner.
    return R->Kind == WindowKind::Child ? nullptr : handleOf(R->Parent);
  case GW_CHILD: {
    std::vector<uint32_t> Children = childrenOf(R->Handle);
    return Children.empty() ? nullptr : handleOf(Children.front());
  }
  case GW_HWNDFIRST:
  case GW_HWNDLAST:
  case GW_HWNDNEXT:
  case GW_HWNDPREV: {
    std::vector<uint32_t> Siblings = siblingsOf(*R);
    if (Siblings.empty())
      return nullptr;
    if (Command == GW_HWNDFIRST)
      return handleOf(Siblings.front());
    if (Command == GW_HWNDLAST)
      return handleOf(Siblings.back());
    for (size_t I = 0; I < Siblings.size(); ++I) {
      if (Siblings[I] != R->Handle)
        continue;
      if (Command == GW_HWNDNEXT)
        return I + 1 < Siblings.size() ? handleOf(Siblings[I + 1]) : nullptr;
      return I > 0 ? handleOf(Siblings[I - 1]) : nullptr;
    }
    // Reached when the window is no longer in the list, for instance because it was destroyed
    // after its facts were read.
    return nullptr;
  }
  case GW_ENABLEDPOPUP:
    return nullptr;
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
}

HWND GetTopWindow(HWND Handle) {
  if (!Handle) {
    WindowFilter Filter;
    Filter.Kind = WindowKind::TopLevel;
    std::vector<WindowRecord> Top = directory::list(Filter);
    return Top.empty() ? nullptr : handleOf(Top.front().Handle);
  }
  return GetWindow(Handle, GW_CHILD);
}

HWND GetAncestor(HWND Handle, UINT Flags) {
  std::optional<WindowFacts> R = factsOrFail(Handle);
  if (!R)
    return nullptr;
  if (Flags == GA_PARENT)
    return R->Kind == WindowKind::Child ? handleOf(R->Parent) : GetDesktopWindow();
  if (Flags != GA_ROOT && Flags != GA_ROOTOWNER) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  for (int Depth = 0; Depth < 1000; ++Depth) {
    // GA_ROOT climbs only from child to parent, GA_ROOTOWNER from owned window to owner as well.
    // For a button in a dialog owned by a main window, the first gives the dialog and the second
    // the main window.
    const bool Up = R->Kind == WindowKind::Child || (Flags == GA_ROOTOWNER && R->Parent);
    if (!Up)
      break;
    // If an ancestor has gone meanwhile, the last window that was found is the answer.
    std::optional<WindowFacts> Next = windowFacts(handleOf(R->Parent));
    if (!Next)
      break;
    R = Next;
  }
  return handleOf(R->Handle);
}

HWND SetParent(HWND Handle, HWND NewParent) {
  std::shared_ptr<Window> W = localWindow(Handle);
  if (!W) {
    SetLastError(IsWindow(Handle) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Children live in their parent's process, and only a child changes
  // parent here: a top-level window's owner is fixed when it is made.
  std::shared_ptr<Window> Parent = localWindow(NewParent);
  if (!W->Child || !Parent || Parent == W) {
    SetLastError(NewParent && !IsWindow(NewParent) ? ERROR_INVALID_WINDOW_HANDLE
                                                    : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // With B inside A and C inside B, moving A into C climbs C, B, A and is refused. Such a ring
  // would leave walks up the tree without an end.
  for (HWND Up = NewParent; Up; Up = GetParent(Up)) {
    if (Up == Handle) {
      SetLastError(ERROR_INVALID_PARAMETER); // it would become its own ancestor
      return nullptr;
    }
  }
  ProcessState &P = processState();
  HWND Old;
  {
    // Held across both updates so that two concurrent moves reach the local record and the
    // directory in the same order. It is taken before P.Lock, which covers only the local fields.
    std::lock_guard<std::mutex> Write(P.WriteThrough);
    {
      std::lock_guard<std::mutex> Guard(P.Lock);
      Old = W->Parent;
      W->Parent = NewParent;
    }
    directory::setParent(handleValue(Handle), handleValue(NewParent));
  }
  // A new parent puts the child on top of its new siblings.
  if (std::optional<int64_t> Seq = directory::restack(handleValue(Handle), directory::Stack::Top)) {
    // Only the local copy of the stacking position is written here. If the restack gives no value,
    // the old one stays and the change of parent still stands.
    std::lock_guard<std::mutex> Guard(P.Lock);
    W->Seq = *Seq;
  }
  return Old;
}

HWND GetDesktopWindow(void) { return handleOf(DesktopHandle); }

} // extern "C"
