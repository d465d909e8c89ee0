// Window classes, creating and destroying windows, window procedures and
// per-window data.
#include "platform/user/user.h"

#include "platform/gdi/gdi.h"

#include "platform/user/internal/caption.h"
#include "platform/user/internal/directory.h"
#include "platform/user/internal/display_notify.h"
#include "platform/user/internal/geometry.h"
#include "platform/user/internal/icon.h"
#include "platform/user/internal/menu.h"
#include "platform/user/internal/metrics.h"
#include "platform/user/internal/paint.h"
#include "platform/user/internal/scroll.h"
#include "platform/user/internal/own_window.h"
#include "platform/user/internal/system_classes.h"
#include "platform/user/internal/queue.h"
#include "platform/user/internal/state.h"
#include "platform/user/internal/text.h"
#include "platform/user/internal/transport.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace tavisk::user {

// The name of a class given as a string or as an atom (MAKEINTATOM).
static std::optional<std::string> classNameOf(LPCSTR Name) {
  if (!Name)
    return std::nullopt;
  // An atom travels as a small integer in the pointer's place, so this test has to come before the
  // pointer is read as a string.
  if (IS_INTRESOURCE(Name)) {
    UINT Atom = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(Name));
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    // The map is keyed by name, so an atom is found by walking the classes. The name is returned
    // as a copy, which stays valid once the lock is released.
    for (auto &[Key, C] : P.Classes)
      if (C->Atom == Atom)
        return C->Name;
    return std::nullopt;
  }
  return std::string(Name);
}

// Common end of RegisterClass and RegisterClassEx. Source is only a template: the stored copy gets
// its own atom and a window count of 0. The result is the atom, or 0 on failure.
static ATOM registerClass(const WindowClass &Source) {
  // WndExtra must not be negative because CreateWindowEx casts it to size_t to size the window's
  // extra bytes, and -1 would become a huge length.
  if (Source.Name.empty() || !Source.Proc || Source.ClsExtra < 0 || Source.WndExtra < 0 ||
      Source.WndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Class atoms come from the root's atom table, like registered messages.
  UINT Atom = directory::atomFor(Source.Name);
  if (!Atom)
    return 0;
  ProcessState &P = processState();
  // Taken only after the atom has been fetched, so the process lock is not held across the
  // directory call.
  std::lock_guard<std::mutex> Guard(P.Lock);
  if (P.Classes.count(Source.Name)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // The class is shared: findClass hands out the pointer and windows keep it, so the object can
  // outlive its entry in the map.
  auto C = std::make_shared<WindowClass>(Source);
  C->Atom = static_cast<ATOM>(Atom);
  C->Windows = 0;
  P.Classes[C->Name] = C;
  return C->Atom;
}

static std::shared_ptr<WindowClass> findClass(LPCSTR Name) {
  std::optional<std::string> Key = classNameOf(Name);
  if (!Key)
    return nullptr;
  ProcessState &P = processState();
  // The first pass looks the name up. On a miss the inner scope has already released the lock,
  // which leaves registerSystemClass free to take it, and the second pass finds what was
  // registered. A name it does not accept ends the loop at once.
  for (int Attempt = 0; Attempt < 2; ++Attempt) {
    {
      std::lock_guard<std::mutex> Guard(P.Lock);
      if (auto It = P.Classes.find(*Key); It != P.Classes.end())
        return It->second;
    }
    // The dialog class and the standard controls exist in every process.
    if (Attempt == 0 && !registerSystemClass(*Key))
      break;
  }
  return nullptr;
}

// Sends WM_DESTROY, destroys the children, sends WM_NCDESTROY and forgets
// the window: the order the platform's programs rely on (a parent still
// exists while its children see WM_DESTROY).
void destroyTree(const std::shared_ptr<Window> &W) {
  {
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    // Testing and setting the flag under one lock makes destruction happen once: a window
    // procedure that calls DestroyWindow again from its WM_DESTROY handler returns here.
    if (W->Destroying)
      return;
    W->Destroying = true;
  }
  // Messages are sent with the lock released, because a window procedure may call functions such
  // as GetWindowLongPtr that take the same non-recursive mutex.
  callWindow(W, WM_DESTROY, 0, 0);
  // Collected after WM_DESTROY, so children that the handler itself created or destroyed are
  // accounted for. The list is a copy because the recursion below needs the lock free and removes
  // windows as it goes.
  std::vector<std::shared_ptr<Window>> Children;
  {
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    // Parent also holds the owner of a top-level window, so owned pop-ups are picked up here along
    // with real children.
    for (auto &[Handle, Other] : P.Windows)
      if (Other->Parent == W->Handle && Other.get() != W.get())
        Children.push_back(Other);
  }
  // Handle order makes the order of destruction independent of the order in which the map is
  // walked.
  std::sort(Children.begin(), Children.end(), [](const auto &A, const auto &B) {
    return handleValue(A->Handle) < handleValue(B->Handle);
  });
  for (const auto &Child : Children) {
    // Owned top-level windows of other threads stay; children go with us.
    if (Child->Tid == W->Tid)
      destroyTree(Child);
  }
  callWindow(W, WM_NCDESTROY, 0, 0);
  // A window's menu bar and system menu go with it.
  menus::windowDestroyed(W->Handle, W->Child ? nullptr : W->Menu);
  scroll::windowDestroyed(W->Handle);
  // Comes last so that the window can still be looked up by its handle while WM_NCDESTROY and the
  // menu and scroll clean-up run.
  forgetWindow(W);
}

// Where a new window goes. CW_USEDEFAULT gives an overlapped window a
// cascaded place and three quarters of the work area; anything else that
// uses it starts at 0 with no size.
static RECT creationRect(bool Overlapped, int64_t Seq, int X, int Y, int Width, int Height) {
  RECT Work = workArea();
  // X alone decides: when it is CW_USEDEFAULT, the Y passed in is ignored.
  if (X == CW_USEDEFAULT) {
    // The cascade has eight places, 26 pixels apart. With a work area of 1920 by 1040 at the
    // origin and Seq 10, the step is 2 * 26 = 52 and the default size 1440 by 780, which gives the
    // rectangle (52, 52, 1492, 832). Seq 16 is back at the corner.
    int Step = Overlapped ? static_cast<int>(Seq % 8) * 26 : 0;
    X = Work.left + Step;
    Y = Work.top + Step;
  }
  // Width decides for both dimensions in the same way, and Height is then ignored.
  if (Width == CW_USEDEFAULT) {
    Width = Overlapped ? (Work.right - Work.left) * 3 / 4 : 0;
    Height = Overlapped ? (Work.bottom - Work.top) * 3 / 4 : 0;
  }
  // Negative sizes become 0, so right is never left of left and bottom never above top.
  Width = std::max(Width, 0);
  Height = std::max(Height, 0);
  return RECT{X, Y, X + Width, Y + Height};
}

// On a thick frame of Border pixels, which edge or corner a point (relative to
// the window's top-left corner) would drag, or HTNOWHERE inside the frame. A
// corner reaches along both edges as far as a caption button is wide, so a
// corner is easy to grab although the border itself is thin.
static LRESULT sizingCode(LONG X, LONG Y, LONG Width, LONG Height, LONG Border) {
  // With a border of 4 and a button 18 wide, a corner reaches 22 pixels. On a window 200 by 100,
  // the point (10, 2) is then HTTOPLEFT, (50, 2) is HTTOP and (1, 50) is HTLEFT.
  const LONG Corner = Border + GetSystemMetrics(SM_CXSIZE);
  const bool Left = X < Border, Right = X >= Width - Border;
  const bool Top = Y < Border, Bottom = Y >= Height - Border;
  if (!Left && !Right && !Top && !Bottom)
    return HTNOWHERE;
  // On a window so small that the corner zones overlap, the order of the tests below decides, and
  // the top-left corner wins.
  const bool NearLeft = X < Corner, NearRight = X >= Width - Corner;
  const bool NearTop = Y < Corner, NearBottom = Y >= Height - Corner;
  if ((Top && NearLeft) || (Left && NearTop))
    return HTTOPLEFT;
  if ((Top && NearRight) || (Right && NearTop))
    return HTTOPRIGHT;
  if ((Bottom && NearLeft) || (Left && NearBottom))
    return HTBOTTOMLEFT;
  if ((Bottom && NearRight) || (Right && NearBottom))
    return HTBOTTOMRIGHT;
  return Left ? HTLEFT : Right ? HTRIGHT : Top ? HTTOP : HTBOTTOM;
}

// Where a screen point falls on a window: its client area, caption, frame.
static LRESULT hitTestFrame(HWND Handle, POINT P) {
  std::optional<WindowRecord> R = windowRecord(Handle);
  RECT Rect;
  if (!R || !GetWindowRect(Handle, &Rect))
    return HTNOWHERE;
  if (P.x < Rect.left || P.x >= Rect.right || P.y < Rect.top || P.y >= Rect.bottom)
    return HTNOWHERE;
  // From here on the point is relative to the window's top-left corner, the same origin that the
  // record's client rectangle uses.
  const LONG X = P.x - Rect.left, Y = P.y - Rect.top;
  const RECT &C = R->Client;
  if (X >= C.left && X < C.right && Y >= C.top && Y < C.bottom)
    return HTCLIENT;
  const RECT Frame = frameInsets(R->Style, R->ExStyle, false);
  const LONG Width = Rect.right - Rect.left, Height = Rect.bottom - Rect.top;
  const POINT At{X, Y};
  // Worked out before the branches because two of them need it: a minimised window returns it
  // directly, while a normal one consults it only within the caption strip.
  const LRESULT OnCaption = caption::hitTest(R->Style, R->ExStyle, caption::showsOwnIcon(Handle, R->Style), Width,
                                             Height, At);
  // A minimised window is its caption bar: no sizing, menu or scroll bars.
  if (R->Style & WS_MINIMIZE)
    return OnCaption != HTNOWHERE ? OnCaption : HTBORDER;
  // Tested before the menu, scroll bars and caption, so the sizing edge wins wherever it overlaps
  // them. The left inset serves as the thickness of all four edges.
  if (R->Style & WS_THICKFRAME) {
    if (LRESULT Sizing = sizingCode(X, Y, Width, Height, Frame.left); Sizing != HTNOWHERE)
      return Sizing;
  }
  const LONG Caption = (R->ExStyle & WS_EX_TOOLWINDOW) ? 15 : 19;
  const RECT Bar = menus::barRect(Handle);
  // PtInRect finds no point in an empty rectangle, so an empty bar simply falls through to the
  // next test.
  if (PtInRect(&Bar, At))
    return HTMENU;
  const RECT Vertical = scroll::windowBarRect(Handle, SB_VERT);
  if (PtInRect(&Vertical, At))
    return HTVSCROLL;
  const RECT Horizontal = scroll::windowBarRect(Handle, SB_HORZ);
  if (PtInRect(&Horizontal, At))
    return HTHSCROLL;
  // The strip starts one border thickness below the top edge. With a left inset of 4, rows 4 to 22
  // are caption on a normal window and rows 4 to 18 on a tool window. WS_CAPTION is made of
  // several bits, hence the comparison with the whole mask.
  if ((R->Style & WS_CAPTION) == WS_CAPTION && X >= Frame.left &&
      X < Width - Frame.right && Y >= Frame.left && Y < Frame.left + Caption)
    return OnCaption != HTNOWHERE ? OnCaption : HTCAPTION;
  return HTBORDER;
}

// WM_PRINT: the window as it would paint, into a DC of the caller's whose
// origin is the window's top-left corner.
static void printWindow(HWND Handle, HDC Dc, DWORD Flags) {
  std::optional<WindowRecord> R = windowRecord(Handle);
  if (!R || ((Flags & PRF_CHECKVISIBLE) && !IsWindowVisible(Handle)))
    return;
  if (Flags & PRF_NONCLIENT)
    drawClassicFrame(Handle, Dc);
  POINT Old;
  // With the frame included, client drawing moves in by the client offset. Without it, the client
  // area itself starts at the caller's origin.
  const LONG Dx = (Flags & PRF_NONCLIENT) ? R->Client.left : 0;
  const LONG Dy = (Flags & PRF_NONCLIENT) ? R->Client.top : 0;
  OffsetViewportOrgEx(Dc, Dx, Dy, &Old);
  if (Flags & PRF_ERASEBKGND)
    SendMessage(Handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(Dc), 0);
  if (Flags & PRF_CLIENT)
    SendMessage(Handle, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(Dc), static_cast<LPARAM>(Flags));
  if (Flags & PRF_CHILDREN) {
    std::vector<uint32_t> Children = childrenOf(R->Handle);
    // Bottom of the stacking order first, so upper children cover lower.
    for (auto It = Children.rbegin(); It != Children.rend(); ++It) {
      std::optional<WindowRecord> C = windowRecord(handleOf(*It));
      if (!C || !(C->Style & WS_VISIBLE))
        continue;
      POINT Inner;
      // A child's rectangle is relative to its parent's client area, where the origin now stands.
      // With a client offset of 4 and a child at 10, the child is drawn at 14 with the parent's
      // frame and at 10 without it.
      OffsetViewportOrgEx(Dc, C->Rect.left, C->Rect.top, &Inner);
      // A child's frame is part of its parent's client picture, so PRF_NONCLIENT is added even
      // when the caller left it out. PRF_CHILDREN stays in the flags, so grandchildren follow
      // through the child's own WM_PRINT.
      SendMessage(handleOf(*It), WM_PRINT, reinterpret_cast<WPARAM>(Dc),
                  static_cast<LPARAM>(Flags | PRF_NONCLIENT));
      // Setting the saved origin, rather than subtracting the offset, also undoes any shift the
      // child's procedure left on the DC.
      SetViewportOrgEx(Dc, Inner.x, Inner.y, nullptr);
    }
  }
  SetViewportOrgEx(Dc, Old.x, Old.y, nullptr);
}

// A window may be destroyed only by the thread that created it. The last error is set here, so a
// caller just returns its failure value.
static bool ownedByCaller(const std::shared_ptr<Window> &W) {
  if (W->Tid == currentTid())
    return true;
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

} // namespace tavisk::user

using namespace tavisk::user;

extern "C" {

ATOM RegisterClass(const WNDCLASS *Class) {
  if (!Class || !Class->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A class can be looked up by atom but not registered under one, since the atom is itself
  // derived from the name.
  std::optional<std::string> Name = IS_INTRESOURCE(Class->lpszClassName)
                                        ? std::nullopt
                                        : std::optional<std::string>(Class->lpszClassName);
  if (!Name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowClass C;
  C.Name = *Name;
  C.Style = Class->style;
  C.Proc = Class->lpfnWndProc;
  C.ClsExtra = Class->cbClsExtra;
  C.WndExtra = Class->cbWndExtra;
  C.Instance = Class->hInstance;
  C.Icon = Class->hIcon;
  C.Cursor = Class->hCursor;
  C.Background = Class->hbrBackground;
  // The pointer itself is kept, so the menu name must stay valid for as long as the class is in
  // use.
  C.MenuName = Class->lpszMenuName;
  return registerClass(C);
}

ATOM RegisterClassEx(const WNDCLASSEX *Class) {
  // The size must match exactly. It is how a caller shows that it filled in this structure and not
  // one of another layout.
  if (!Class || Class->cbSize != sizeof(WNDCLASSEX) || !Class->lpszClassName ||
      IS_INTRESOURCE(Class->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowClass C;
  C.Name = Class->lpszClassName;
  C.Style = Class->style;
  C.Proc = Class->lpfnWndProc;
  C.ClsExtra = Class->cbClsExtra;
  C.WndExtra = Class->cbWndExtra;
  C.Instance = Class->hInstance;
  C.Icon = Class->hIcon;
  C.IconSmall = Class->hIconSm;
  C.Cursor = Class->hCursor;
  C.Background = Class->hbrBackground;
  C.MenuName = Class->lpszMenuName;
  return registerClass(C);
}

BOOL UnregisterClass(LPCSTR ClassName, HINSTANCE) {
  // Must finish before the guard below is taken: for an atom, classNameOf locks the same mutex,
  // which is not recursive.
  std::optional<std::string> Name = classNameOf(ClassName);
  ProcessState &P = processState();
  std::lock_guard<std::mutex> Guard(P.Lock);
  auto It = Name ? P.Classes.find(*Name) : P.Classes.end();
  if (It == P.Classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // CreateWindowEx raises this count for each window it enters, so a class cannot be withdrawn
  // under its windows.
  if (It->second->Windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  P.Classes.erase(It);
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR ClassName, LPWNDCLASS Out) {
  // Asking about a system class has a side effect: findClass registers it in this process if it is
  // not there yet.
  std::shared_ptr<WindowClass> C = findClass(ClassName);
  if (!C || !Out) {
    SetLastError(C ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  Out->style = C->Style;
  Out->lpfnWndProc = C->Proc;
  Out->cbClsExtra = C->ClsExtra;
  Out->cbWndExtra = C->WndExtra;
  Out->hInstance = C->Instance;
  Out->hIcon = C->Icon;
  Out->hCursor = C->Cursor;
  Out->hbrBackground = C->Background;
  Out->lpszMenuName = C->MenuName;
  // The caller gets back its own pointer, whether string or atom, so it lives as long as what was
  // passed in.
  Out->lpszClassName = ClassName;
  return TRUE;
}

HWND CreateWindowEx(DWORD ExStyle, LPCSTR ClassName, LPCSTR WindowName, DWORD Style, int X,
                    int Y, int Width, int Height, HWND Parent, HMENU Menu, HINSTANCE Instance,
                    LPVOID Param) {
  std::shared_ptr<WindowClass> Class = findClass(ClassName);
  if (!Class) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  const bool MessageOnly = Parent == HWND_MESSAGE;
  // A pop-up style wins over the child style: WS_POPUP | WS_CHILD without a
  // parent is a top-level pop-up, as programs written for the platform expect.
  const bool Child = !MessageOnly && (Style & (WS_CHILD | WS_POPUP)) == WS_CHILD;
  if (MessageOnly)
    Parent = nullptr;
  if (Child && !Parent) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  // The parent may belong to another process, since IsWindow also accepts handles that only the
  // directory knows.
  if (Parent && !IsWindow(Parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // The first top-level window brings the display, whose screen places it.
  if (!Child && !MessageOnly)
    loadDisplayOnce();
  std::shared_ptr<ThreadQueue> Queue = currentQueueShared();

  // The record is the directory's description of the window. The local Window built below takes
  // its title, styles, id and rectangle from it, so both start out equal.
  WindowRecord Record;
  Record.Owner = selfOwner();
  Record.Tid = currentTid();
  Record.Class = Class->Name;
  Record.Title = WindowName && !IS_INTRESOURCE(WindowName) ? WindowName : "";
  Record.Parent = handleValue(Parent);
  Record.Kind = MessageOnly ? WindowKind::MessageOnly : Child ? WindowKind::Child : WindowKind::TopLevel;
  Record.Style = static_cast<uint32_t>(Style);
  Record.ExStyle = ExStyle;
  // A child's menu argument is its id.
  Record.Id = Child ? static_cast<int32_t>(reinterpret_cast<intptr_t>(Menu)) : 0;
  const bool Overlapped = !Child && !MessageOnly && !(Style & WS_POPUP);
  {
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    Record.Rect = creationRect(Overlapped, static_cast<int64_t>(P.NextSeq), X, Y, Width, Height);
  }
  int64_t Seq = 0;
  // The directory issues the handle, so it comes before any local state. If it refuses, there is
  // nothing local to undo.
  uint32_t Handle = directory::addWindow(Record, &Seq);
  if (!Handle)
    return nullptr;

  auto W = std::make_shared<Window>();
  W->Handle = handleOf(Handle);
  W->Tid = Record.Tid;
  W->Class = Class;
  W->Proc = Class->Proc;
  W->Queue = Queue;
  W->Parent = Parent;
  W->Child = Child;
  W->MessageOnly = MessageOnly;
  W->Instance = Instance;
  // These zeroed bytes are what the non-negative indexes of GetWindowLong and SetWindowLong
  // address.
  W->Extra.assign(static_cast<size_t>(Class->WndExtra), 0);
  W->Title = Record.Title;
  W->Style = Record.Style;
  W->ExStyle = Record.ExStyle;
  W->Id = Record.Id;
  W->Rect = Record.Rect;
  W->Normal = Record.Rect;
  // A top-level window without a menu of its own gets its class's.
  if (!Child && !MessageOnly && !Menu && Class->MenuName)
    Menu = LoadMenu(Class->Instance, Class->MenuName);
  W->Menu = Child ? nullptr : Menu;
  if (W->Menu)
    menus::setWindowOf(W->Menu, W->Handle);
  {
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    // Advanced only once the directory has accepted the window, so a refused creation does not use
    // up a cascade place.
    ++P.NextSeq;
    W->Seq = Seq;
    P.Windows[Handle] = W;
    ++Class->Windows;
  }

  // Carries the caller's arguments as given, so x or cx can still be CW_USEDEFAULT, but hMenu may
  // already be the class's menu. It lives on this stack frame, so a window procedure must not keep
  // the pointer after the creation messages.
  CREATESTRUCT Create{};
  Create.lpCreateParams = Param;
  Create.hInstance = Instance;
  Create.hMenu = Menu;
  Create.hwndParent = Parent;
  Create.cx = Width;
  Create.cy = Height;
  Create.x = X;
  Create.y = Y;
  Create.style = static_cast<LONG>(Style);
  Create.lpszName = WindowName;
  Create.lpszClass = ClassName;
  Create.dwExStyle = ExStyle;
  auto CreateParam = reinterpret_cast<LPARAM>(&Create);
  auto clientKnown = [&W, &Record] {
    // The client area, as the window's own WM_NCCALCSIZE answers.
    const RECT &Rect = Record.Rect;
    // The answer comes back in the coordinates of Rect and is made relative to the window. For
    // Rect (100, 100, 500, 400) and an answer of (104, 123, 496, 396), Client becomes (4, 23, 396,
    // 296).
    RECT Calc = Rect;
    callWindow(W, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&Calc));
    RECT Client{Calc.left - Rect.left, Calc.top - Rect.top, Calc.right - Rect.left,
                Calc.bottom - Rect.top};
    // A window smaller than its frame could give a negative client size, so it is raised to an
    // empty one.
    Client.right = std::max(Client.right, Client.left);
    Client.bottom = std::max(Client.bottom, Client.top);
    storeGeometry(*W, Rect, Client);
    return true;
  };
  // The order matters: WM_NCCREATE must answer non-zero, the window must have survived it, and the
  // client area must be stored before WM_CREATE, whose handler may ask for it. Only -1 from
  // WM_CREATE refuses. The lambda returns true just to fit into this chain.
  if (!callWindow(W, WM_NCCREATE, 0, CreateParam) || !localWindow(W->Handle) || !clientKnown() ||
      callWindow(W, WM_CREATE, 0, CreateParam) == -1) {
    // A refused creation still ends with WM_DESTROY and WM_NCDESTROY.
    if (localWindow(W->Handle))
      destroyTree(W);
    // Set after destroyTree, because the destruction messages can change the last error.
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  if (!localWindow(W->Handle)) {
    SetLastError(ERROR_CANCELLED);
    return nullptr; // destroyed by its own creation messages
  }
  // Read again under the lock, since a WM_CREATE handler may have moved or resized the window.
  RECT Rect, Client;
  {
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    Rect = W->Rect;
    Client = W->Client;
  }
  // These two are sent directly, not by way of WM_WINDOWPOSCHANGED. A client area of (4, 23, 396,
  // 296) in a window at (100, 100) gives a size of 392 by 273 and a position of (104, 123).
  callWindow(W, WM_SIZE, SIZE_RESTORED,
             MAKELPARAM(Client.right - Client.left, Client.bottom - Client.top));
  callWindow(W, WM_MOVE, 0, MAKELPARAM(Rect.left + Client.left, Rect.top + Client.top));
  if (Style & WS_VISIBLE)
    invalidateOwn(W, nullptr, nullptr, true, true, true);
  // The size and move handlers can destroy the window too, so the check is repeated before the
  // handle is given out.
  if (!localWindow(W->Handle)) {
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  return W->Handle;
}

BOOL DestroyWindow(HWND Handle) {
  std::shared_ptr<Window> W = localWindow(Handle);
  if (!W) {
    // A handle the directory knows but this process does not hold belongs elsewhere and is refused
    // with access denied. An unknown one is invalid.
    SetLastError(directory::lookup(handleValue(Handle)) ? ERROR_ACCESS_DENIED
                                                        : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!ownedByCaller(W))
    return FALSE;
  destroyTree(W);
  return TRUE;
}

BOOL IsWindow(HWND Handle) {
  if (!Handle)
    return FALSE;
  if (handleValue(Handle) == DesktopHandle)
    return TRUE;
  // The local table is asked first, which spares a directory lookup for the process's own windows.
  if (std::shared_ptr<Window> W = localWindow(Handle))
    return TRUE;
  return directory::lookup(handleValue(Handle)) ? TRUE : FALSE;
}

LRESULT CallWindowProc(WNDPROC Proc, HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (!Proc)
    return 0;
  return Proc(Window, Message, W, L);
}

LRESULT DefWindowProc(HWND Handle, UINT Message, WPARAM W, LPARAM L) {
  // The menu, scroll bar and caption code see each message first, in this order. The first to
  // return true supplies the result, and the switch below is then skipped.
  if (LRESULT Result; menus::defaultMessage(Handle, Message, W, L, Result) ||
                      scroll::defaultMessage(Handle, Message, W, L, Result) ||
                      caption::defaultMessage(Handle, Message, W, L, Result))
    return Result;
  switch (Message) {
  case WM_NCCREATE:
    // CreateWindowEx cancels the creation on a zero answer, so the default has to be TRUE.
    return TRUE;
  case WM_CLOSE:
    DestroyWindow(Handle);
    return 0;
  case WM_SETTEXT: {
    const char *Text = reinterpret_cast<const char *>(L);
    if (std::shared_ptr<Window> Own = localWindow(Handle))
      return setOwnTitle(*Own, Text ? Text : "") ? TRUE : FALSE;
    return directory::setTitle(handleValue(Handle), Text ? Text : "") ? TRUE : FALSE;
  }
  case WM_GETTEXT: {
    char *Buffer = reinterpret_cast<char *>(L);
    if (!Buffer || W == 0)
      return 0;
    // An own window's title straight from its record: asked in loops.
    if (std::shared_ptr<Window> Own = localWindow(Handle)) {
      // The lock is held during the copy because another thread may be changing the title.
      std::lock_guard<std::mutex> Guard(processState().Lock);
      return static_cast<LRESULT>(copyTextOut(Own->Title, Buffer, W));
    }
    std::optional<WindowRecord> R = directory::lookup(handleValue(Handle));
    if (!R) {
      // Leaves the caller with a valid empty string even when the window is unknown.
      Buffer[0] = 0;
      return 0;
    }
    return static_cast<LRESULT>(copyTextOut(R->Title, Buffer, W));
  }
  case WM_GETTEXTLENGTH: {
    if (std::shared_ptr<Window> Own = localWindow(Handle)) {
      std::lock_guard<std::mutex> Guard(processState().Lock);
      return static_cast<LRESULT>(Own->Title.size());
    }
    std::optional<WindowRecord> R = directory::lookup(handleValue(Handle));
    return R ? static_cast<LRESULT>(R->Title.size()) : 0;
  }
  case WM_QUERYENDSESSION:
    return TRUE;
  case WM_NCCALCSIZE: {
    std::optional<WindowRecord> R = windowRecord(Handle);
    if (!R || !L)
      return 0;
    std::shared_ptr<Window> Own = localWindow(Handle);
    const bool HasMenu = Own && Own->Menu;
    // TRUE: the first of three rectangles; FALSE: the one rectangle.
    RECT &Rect = W ? reinterpret_cast<NCCALCSIZE_PARAMS *>(L)->rgrc[0] : *reinterpret_cast<RECT *>(L);
    RECT Client = defaultClientOf(R->Style, R->ExStyle, HasMenu, Rect);
    // Turns the window-relative client rectangle back into the coordinates the message came in,
    // the reverse of the step CreateWindowEx takes on the answer.
    Rect = RECT{Rect.left + Client.left, Rect.top + Client.top, Rect.left + Client.right,
                Rect.top + Client.bottom};
    return 0;
  }
  case WM_SETCURSOR:
    return defaultSetCursor(Handle, W, L);
  case WM_NCHITTEST:
    return hitTestFrame(Handle, POINT{GET_X_LPARAM(L), GET_Y_LPARAM(L)});
  case WM_HELP: {
    // Unhandled, help goes up: a child's to its parent, a top-level
    // window's to its owner, within this process (HELPINFO is a pointer).
    const bool Child = GetWindowLong(Handle, GWL_STYLE) & WS_CHILD;
    HWND Up = Child ? GetParent(Handle) : GetWindow(Handle, GW_OWNER);
    return Up && localWindow(Up) ? SendMessage(Up, WM_HELP, W, L) : 0;
  }
  case WM_MOUSEWHEEL:
    // Unhandled, the wheel goes up to the parent.
    if (HWND Parent = GetParent(Handle); Parent && (GetWindowLong(Handle, GWL_STYLE) & WS_CHILD))
      return SendMessage(Parent, WM_MOUSEWHEEL, W, L);
    return 0;
  case WM_PAINT: {
    PAINTSTRUCT Paint;
    // The pair draws nothing but validates the update region. Without it WM_PAINT would keep
    // coming for a window that does not handle it.
    if (BeginPaint(Handle, &Paint))
      EndPaint(Handle, &Paint);
    return 0;
  }
  case WM_ERASEBKGND: {
    std::shared_ptr<Window> Own = localWindow(Handle);
    HBRUSH Brush = Own && Own->Class ? Own->Class->Background : nullptr;
    if (!Brush || !W)
      return 0;
    // A class brush of COLOR_x + 1 names a system colour.
    auto Value = reinterpret_cast<uintptr_t>(Brush);
    // COLOR_WINDOW is 5, so a class brush of COLOR_WINDOW + 1 arrives as 6 and selects system
    // colour 5. The offset of one keeps colour 0 distinct from a null brush, which was turned away
    // above.
    if (Value <= COLOR_MENUBAR + 1)
      Brush = GetSysColorBrush(static_cast<int>(Value) - 1);
    RECT Client;
    GetClientRect(Handle, &Client);
    FillRect(reinterpret_cast<HDC>(W), &Client, Brush);
    return 1;
  }
  case WM_NCPAINT: {
    if (HDC Dc = GetWindowDC(Handle)) {
      drawClassicFrame(Handle, Dc);
      ReleaseDC(Handle, Dc);
    }
    return 0;
  }
  case WM_SETREDRAW:
    if (std::shared_ptr<Window> Own = localWindow(Handle)) {
      std::lock_guard<std::mutex> Guard(processState().Lock);
      Own->Redraw = W != 0;
    }
    return 0;
  case WM_PRINT:
    printWindow(Handle, reinterpret_cast<HDC>(W), static_cast<DWORD>(L));
    return 0;
  // This is where WM_MOVE and WM_SIZE are derived from a position change, so a window procedure
  // that keeps this message to itself does not get them from here.
  case WM_WINDOWPOSCHANGED: {
    const auto *Pos = reinterpret_cast<const WINDOWPOS *>(L);
    std::optional<WindowRecord> R = windowRecord(Handle);
    if (!Pos || !R)
      return 0;
    const RECT &C = R->Client;
    if (!(Pos->flags & SWP_NOCLIENTMOVE))
      SendMessage(Handle, WM_MOVE, 0, MAKELPARAM(R->Rect.left + C.left, R->Rect.top + C.top));
    if (!(Pos->flags & SWP_NOCLIENTSIZE)) {
      // Minimised is tested first, so a window carrying both style bits reports SIZE_MINIMIZED.
      WPARAM Kind = (R->Style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                    : (R->Style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                               : SIZE_RESTORED;
      SendMessage(Handle, WM_SIZE, Kind, MAKELPARAM(C.right - C.left, C.bottom - C.top));
    }
    return 0;
  }
  default:
    return 0;
  }
}

LONG_PTR GetWindowLongPtr(HWND Handle, int Index) {
  std::shared_ptr<Window> W = localWindow(Handle);
  if (W && (Index == GWL_STYLE || Index == GWL_EXSTYLE || Index == GWLP_ID)) {
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    // The cast to LONG makes the value sign-extend: a style of 0x80000000 comes back as a negative
    // LONG_PTR, so callers should compare its low 32 bits.
    if (Index == GWL_STYLE)
      return static_cast<LONG>(W->Style);
    if (Index == GWL_EXSTYLE)
      return static_cast<LONG>(W->ExStyle);
    return W->Id;
  }
  if (Index == GWL_STYLE || Index == GWL_EXSTYLE || Index == GWLP_ID) {
    // Another process's window: its directory copy.
    std::optional<WindowRecord> R = directory::lookup(handleValue(Handle));
    if (!R)
      return 0;
    if (Index == GWL_STYLE)
      return static_cast<LONG>(R->Style);
    if (Index == GWL_EXSTYLE)
      return static_cast<LONG>(R->ExStyle);
    return R->Id;
  }
  // The remaining indexes have no copy in the directory, so they can be read only in the process
  // that holds the window.
  if (!W) {
    SetLastError(IsWindow(Handle) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  ProcessState &P = processState();
  std::lock_guard<std::mutex> Guard(P.Lock);
  switch (Index) {
  case GWLP_WNDPROC:
    return reinterpret_cast<LONG_PTR>(W->Proc.load());
  case GWLP_USERDATA:
    return W->UserData;
  case GWLP_HINSTANCE:
    return reinterpret_cast<LONG_PTR>(W->Instance);
  case GWLP_HWNDPARENT:
    return reinterpret_cast<LONG_PTR>(W->Parent);
  default:
    break;
  }
  // The whole value must fit. With 16 extra bytes and 8-byte pointers, indexes 0 to 8 pass and 9
  // fails. Any index within the range is allowed, aligned or not, hence the memcpy.
  if (Index >= 0 && static_cast<size_t>(Index) + sizeof(LONG_PTR) <= W->Extra.size()) {
    LONG_PTR Value;
    std::memcpy(&Value, W->Extra.data() + Index, sizeof(Value));
    return Value;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG_PTR SetWindowLongPtr(HWND Handle, int Index, LONG_PTR Value) {
  std::shared_ptr<Window> W = localWindow(Handle);
  if (!W) {
    SetLastError(IsWindow(Handle) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The previous value is returned; 0 with the last error cleared tells a
  // previous 0 from a failure.
  SetLastError(0);
  if (Index == GWL_STYLE || Index == GWL_EXSTYLE) {
    uint32_t New = static_cast<uint32_t>(Value);
    // The callback ignores the old style, so the value replaces all bits. A caller that wants to
    // change one bit must read the style first.
    return static_cast<LONG>(updateOwnStyle(*W, Index == GWL_EXSTYLE, [New](uint32_t) { return New; }));
  }
  if (Index == GWLP_ID)
    return exchangeOwnId(*W, static_cast<int32_t>(Value));
  ProcessState &P = processState();
  std::lock_guard<std::mutex> Guard(P.Lock);
  switch (Index) {
  case GWLP_WNDPROC: {
    // A null procedure is refused because the window's next message would be sent through it.
    if (!Value) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // The exchange is atomic and returns the previous procedure, which a subclassing caller needs
    // for CallWindowProc.
    return reinterpret_cast<LONG_PTR>(W->Proc.exchange(reinterpret_cast<WNDPROC>(Value)));
  }
  case GWLP_USERDATA:
    return std::exchange(W->UserData, Value);
  case GWLP_HINSTANCE:
    return reinterpret_cast<LONG_PTR>(std::exchange(W->Instance, reinterpret_cast<HINSTANCE>(Value)));
  default:
    break;
  }
  if (Index >= 0 && static_cast<size_t>(Index) + sizeof(LONG_PTR) <= W->Extra.size()) {
    LONG_PTR Old;
    std::memcpy(&Old, W->Extra.data() + Index, sizeof(Old));
    std::memcpy(W->Extra.data() + Index, &Value, sizeof(Value));
    return Old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG GetWindowLong(HWND Handle, int Index) {
  if (Index >= 0) {
    // Extra bytes: a LONG, not a pointer-sized value.
    std::shared_ptr<Window> W = localWindow(Handle);
    if (!W) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    // The bound is that of a LONG: with 8 extra bytes and a 4-byte LONG, indexes 0 to 4 pass,
    // whereas the pointer-sized call accepts only 0.
    if (static_cast<size_t>(Index) + sizeof(LONG) > W->Extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG Value;
    std::memcpy(&Value, W->Extra.data() + Index, sizeof(Value));
    return Value;
  }
  return static_cast<LONG>(GetWindowLongPtr(Handle, Index));
}

LONG SetWindowLong(HWND Handle, int Index, LONG Value) {
  if (Index >= 0) {
    std::shared_ptr<Window> W = localWindow(Handle);
    if (!W) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    ProcessState &P = processState();
    std::lock_guard<std::mutex> Guard(P.Lock);
    if (static_cast<size_t>(Index) + sizeof(LONG) > W->Extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG Old;
    std::memcpy(&Old, W->Extra.data() + Index, sizeof(Old));
    std::memcpy(W->Extra.data() + Index, &Value, sizeof(Value));
    return Old;
  }
  // GWL_WNDPROC and GWL_USERDATA hold pointers here; they go through the
  // pointer-sized calls whole, and a LONG caller gets the low half.
  return static_cast<LONG>(SetWindowLongPtr(Handle, Index, Value));
}

BOOL ShowWindow(HWND Handle, int Command) {
  if (std::shared_ptr<Window> W = localWindow(Handle))
    return showOwnWindow(W, Command) ? TRUE : FALSE;
  std::optional<WindowRecord> R = directory::lookup(handleValue(Handle));
  if (!R)
    return FALSE;
  // Another process's window: its owner makes the change in its records.
  RemoteOutcome Out = remoteField(R->Owner, R->Handle, wire::FieldOp::Show, Command);
  if (Out.Error) {
    // An owner that does not answer in time is reported as an invalid window handle. Other errors
    // pass through unchanged.
    SetLastError(Out.Error == ERROR_TIMEOUT ? ERROR_INVALID_WINDOW_HANDLE : Out.Error);
    return FALSE;
  }
  return Out.Value ? TRUE : FALSE;
}

BOOL CloseWindow(HWND Handle) {
  if (!IsWindow(Handle)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The result is ignored because FALSE from ShowWindow does not by itself mean failure. Despite
  // the name, the window is minimised and not destroyed.
  ShowWindow(Handle, SW_MINIMIZE);
  return TRUE;
}

} // extern "C"
