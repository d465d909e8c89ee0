// Menus shown in real popup windows, chosen with the mouse and the keys:
// arrows move the selection (Left and Right along the bar and in and out of
// submenus), Enter or a mnemonic chooses, Esc closes a level, a click
// outside closes them all. The popup windows never take the focus: the
// thread's key messages are the menu's while it shows, whoever dispatches
// them.
#include "platform/user/internal/menu_session.h"

#include "platform/gdi/gdi.h"
#include "platform/user/internal/state.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace tavisk::user::menus {

namespace {

constexpr const char *MenuClassName = "#32768";

class Tracker;
// The innermost menu on this thread. The window procedure and menuTakesMessage reach the tracker
// through it; it is null when no menu shows in windows.
thread_local Tracker *Current = nullptr;

LRESULT CALLBACK menuWindowProc(HWND Window, UINT Message, WPARAM W, LPARAM L);

void registerMenuClass() {
  static std::once_flag Once;
  // Done at the first popup of the process, on whichever thread shows it.
  std::call_once(Once, [] {
    WNDCLASS Class{};
    Class.style = CS_SAVEBITS;
    Class.lpfnWndProc = menuWindowProc;
    Class.lpszClassName = MenuClassName;
    RegisterClass(&Class);
  });
}

// One menu shown in windows. Levels is the stack of open popups; key, mouse and clickOutside
// change it and the selection, and tell the owner through the Session. A choice or dismissal just
// sets Done and Result through finish, which trackInWindows sees on its next round.
class Tracker {
public:
  Tracker(Session &S, HMENU Start, bool BarMode, UINT Flags)
      : S(S), Start(Start), BarMode(BarMode), Flags(Flags) {}
  ~Tracker() { closeFrom(0); }
  Tracker(const Tracker &) = delete;
  Tracker &operator=(const Tracker &) = delete;

  bool Done = false;
  UINT Result = 0;

  // The bar item's popup, shown below it (already opened by the session).
  void showBarPopup(int Index) {
    BarIndex = Index;
    std::optional<Item> It = itemAt(Start, Index);
    if (!It || !It->Sub)
      return;
    RECT Window, Bar = barRect(S.owner());
    GetWindowRect(S.owner(), &Window);
    std::vector<RECT> Layout = barLayout(Start, Bar.right - Bar.left);
    const RECT &R = Layout[static_cast<size_t>(Index)];
    // From bar coordinates to the screen: the window's corner, plus the bar's place in the window,
    // plus the item's place in the bar.
    show(It->Sub, POINT{Window.left + Bar.left + R.left, Window.top + Bar.top + R.bottom + 1},
         TPM_LEFTALIGN | TPM_TOPALIGN);
  }

  // A popup of TrackPopupMenu (already opened by the session) at At.
  void showPopup(POINT At) { show(Start, At, Flags); }

  HWND topWindow() const { return Levels.empty() ? nullptr : Levels.back().Window; }

  // Returns true for a message the menu keeps. Keys with no meaning here are kept as well, so they
  // don't reach the focus window behind the menu.
  bool key(const MSG &M) {
    const bool Down = M.message == WM_KEYDOWN || M.message == WM_SYSKEYDOWN;
    const bool Char = M.message == WM_CHAR || M.message == WM_SYSCHAR;
    if (!Down && !Char)
      return M.message == WM_KEYUP || M.message == WM_SYSKEYUP;
    if (Char)
      return mnemonic(static_cast<char>(std::tolower(static_cast<int>(M.wParam & 0xFF))));
    switch (M.wParam) {
    case VK_ESCAPE:
      // In a bar, closing the last popup leaves its title selected, and a second Esc ends the
      // menu. A popup menu ends when its first level would close.
      if (Levels.size() > 1 || (BarMode && Levels.size() == 1))
        closeFrom(Levels.size() - 1);
      else
        finish(0);
      return true;
    case VK_MENU:
    case VK_F10:
      finish(0);
      return true;
    case VK_UP:
    case VK_DOWN:
      // No open level means a bar with just a title selected, since a popup menu keeps its first
      // level until it ends.
      if (Levels.empty()) {
        openFromBar(BarIndex);
        return true;
      }
      move(M.wParam == VK_DOWN ? 1 : -1);
      return true;
    case VK_RIGHT: {
      // An enabled submenu under the selection opens first; otherwise Right goes on to the next
      // title. Outside a bar, moveAlongBar does nothing.
      if (!Levels.empty()) {
        const Level &L = Levels.back();
        std::optional<Item> It = itemAt(L.Menu, L.Selected);
        if (It && It->Sub && enabled(*It)) {
          openSub(Levels.size() - 1, L.Selected);
          return true;
        }
      }
      moveAlongBar(1);
      return true;
    }
    case VK_LEFT:
      if (Levels.size() > 1)
        closeFrom(Levels.size() - 1);
      else
        moveAlongBar(-1);
      return true;
    case VK_RETURN:
      if (Levels.empty())
        openFromBar(BarIndex);
      else
        activate(Levels.size() - 1, Levels.back().Selected);
      return true;
    default:
      return true;
    }
  }

  // Moving or pressing just selects, and releasing the button chooses. Submenus therefore open on
  // release, not while hovering.
  void mouse(HWND Window, UINT Message, POINT Client) {
    size_t L = 0;
    while (L < Levels.size() && Levels[L].Window != Window)
      ++L;
    if (L == Levels.size())
      return;
    const int Index = popupItemAt(Levels[L].Menu, Client);
    if (Message == WM_MOUSEMOVE || Message == WM_LBUTTONDOWN || Message == WM_RBUTTONDOWN) {
      // Staying on the same item changes nothing, which keeps its submenu open. A new item closes
      // the deeper levels first.
      if (Index >= 0 && Index != Levels[L].Selected) {
        closeFrom(L + 1);
        select(L, Index, true);
      }
      return;
    }
    const bool Chooses = Message == WM_LBUTTONUP || (Message == WM_RBUTTONUP && (Flags & TPM_RIGHTBUTTON));
    if (Chooses && Index >= 0)
      activate(L, Index);
  }

  // A click outside every popup: on another bar item it opens that one's
  // popup, anywhere else it closes the menu.
  void clickOutside(const MSG &M) {
    if (BarMode && M.hwnd == S.owner() && M.message == WM_NCLBUTTONDOWN && M.wParam == HTMENU) {
      RECT Window;
      GetWindowRect(S.owner(), &Window);
      // Nonclient messages carry screen coordinates, hence the subtraction. A click on the title
      // that is already open isn't taken here and closes the menu.
      const int Index = barItemAt(S.owner(), POINT{GET_X_LPARAM(M.lParam) - Window.left,
                                                   GET_Y_LPARAM(M.lParam) - Window.top});
      if (Index >= 0 && Index != BarIndex) {
        openFromBar(Index);
        return;
      }
    }
    finish(0);
  }

  void paint(HWND Window, HDC Dc) {
    for (const Level &L : Levels)
      if (L.Window == Window)
        paintPopup(L.Menu, Dc);
  }

private:
  struct Level {
    HMENU Menu;
    HWND Window;
    int Selected = -1;
  };

  static bool enabled(const Item &It) {
    return !(It.State & (MF_GRAYED | MF_DISABLED)) && !It.separator();
  }

  void finish(UINT Id) {
    Result = Id;
    Done = true;
  }

  void show(HMENU Menu, POINT At, UINT Align) {
    registerMenuClass();
    const SIZE Size = popupSize(Menu);
    // TPM_LEFTALIGN and TPM_TOPALIGN are zero bits, so they need no branch. With a width of 200,
    // right alignment at x 500 puts the left edge at 300.
    if (Align & TPM_RIGHTALIGN)
      At.x -= Size.cx;
    else if (Align & TPM_CENTERALIGN)
      At.x -= Size.cx / 2;
    if (Align & TPM_BOTTOMALIGN)
      At.y -= Size.cy;
    else if (Align & TPM_VCENTERALIGN)
      At.y -= Size.cy / 2;
    // Kept on the screen.
    At.x = std::max<LONG>(0, std::min<LONG>(At.x, GetSystemMetrics(SM_CXSCREEN) - Size.cx));
    // On a screen 768 high, a popup of 200 asked for at 700 moves up to 568. The outer max comes
    // last, so a popup taller than the screen keeps its top visible.
    At.y = std::max<LONG>(0, std::min<LONG>(At.y, GetSystemMetrics(SM_CYSCREEN) - Size.cy));
    HWND Window = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, MenuClassName,
                                 "", WS_POPUP, At.x, At.y, Size.cx, Size.cy, S.owner(), nullptr,
                                 nullptr, nullptr);
    // The level is added even if the window could not be created, so the uses of Window below
    // check for null.
    Levels.push_back(Level{Menu, Window});
    if (Window)
      ShowWindow(Window, SW_SHOWNOACTIVATE);
  }

  // Closes levels from the deepest up until L are left, so closeFrom(0) closes all. The new top is
  // repainted without erasing.
  void closeFrom(size_t L) {
    while (Levels.size() > L) {
      if (Levels.back().Window)
        DestroyWindow(Levels.back().Window);
      setHighlight(Levels.back().Menu, -1);
      Levels.pop_back();
    }
    if (!Levels.empty() && Levels.back().Window)
      InvalidateRect(Levels.back().Window, nullptr, FALSE);
  }

  void select(size_t L, int Index, bool Mouse) {
    Levels[L].Selected = Index;
    S.select(Levels[L].Menu, Index, Mouse);
    InvalidateRect(Levels[L].Window, nullptr, FALSE);
  }

  void openSub(size_t L, int Index) {
    // A submenu already open beside this one goes first, so that the new level lands right after
    // its parent.
    closeFrom(L + 1);
    // This reference ends with show below: adding a level may move the vector's contents.
    Level &Parent = Levels[L];
    std::optional<Item> It = itemAt(Parent.Menu, Index);
    if (!It || !It->Sub)
      return;
    S.open(It->Sub, Index);
    RECT Window;
    GetWindowRect(Parent.Window, &Window);
    std::vector<RECT> Layout = popupLayout(Parent.Menu);
    const RECT &R = Layout[static_cast<size_t>(Index)];
    // The popup's first row starts PopupFrame below its top, so taking that off puts it level with
    // the parent's row. The 3 pixels make the two boxes overlap.
    show(It->Sub, POINT{Window.left + R.right - 3, Window.top + R.top - PopupFrame},
         TPM_LEFTALIGN | TPM_TOPALIGN);
    selectFirst(Levels.size() - 1);
  }

  void openFromBar(int Index) {
    closeFrom(0);
    // step tells the owner and opens the submenu in the session. The item is then read again,
    // since those handlers may have changed it.
    if (S.step(Start, Index, false) == 0 && itemAt(Start, Index) && itemAt(Start, Index)->Sub) {
      showBarPopup(Index);
      if (!Levels.empty())
        selectFirst(0);
    }
    // Set even when no popup came up, so that Left and Right go on from this title.
    BarIndex = Index;
  }

  void selectFirst(size_t L) {
    std::optional<std::vector<Item>> Items = itemsOf(Levels[L].Menu);
    // Stops at the first item that isn't a separator, gray or not.
    for (size_t I = 0; Items && I < Items->size(); ++I)
      if (!(*Items)[I].separator()) {
        select(L, static_cast<int>(I), false);
        return;
      }
  }

  void move(int Step) {
    Level &L = Levels.back();
    std::optional<std::vector<Item>> Items = itemsOf(L.Menu);
    if (!Items || Items->empty())
      return;
    const int Count = static_cast<int>(Items->size());
    int At = L.Selected;
    // One try for each item at most, so a menu of nothing but separators ends the loop with the
    // selection unchanged.
    for (int Tries = 0; Tries < Count; ++Tries) {
      // Adding Count keeps the remainder from going negative: up from item 0 of 5 is (0 - 1 + 5) %
      // 5 = 4. With nothing selected, Down starts at the first item and Up at the last.
      At = At < 0 ? (Step > 0 ? 0 : Count - 1) : (At + Step + Count) % Count;
      if (!(*Items)[static_cast<size_t>(At)].separator()) {
        select(Levels.size() - 1, At, false);
        return;
      }
    }
  }

  void moveAlongBar(int Step) {
    if (!BarMode)
      return;
    const int Count = GetMenuItemCount(Start);
    if (Count <= 0)
      return;
    const int Next = (BarIndex + Step + Count) % Count;
    // With no popup open just the title moves; with one open, the next title's popup replaces it.
    if (Levels.empty()) {
      BarIndex = Next;
      S.select(Start, Next, false);
      return;
    }
    openFromBar(Next);
  }

  // Shared by Enter, a mnemonic and the mouse button's release.
  void activate(size_t L, int Index) {
    std::optional<Item> It = itemAt(Levels[L].Menu, Index);
    if (!It || !enabled(*It))
      return; // a disabled item is refused
    if (It->Sub) {
      openSub(L, Index);
      return;
    }
    finish(It->Id);
  }

  bool mnemonic(char Key) {
    if (!Key)
      return true;
    HMENU Menu = Levels.empty() ? Start : Levels.back().Menu;
    std::optional<std::vector<Item>> Items = itemsOf(Menu);
    for (size_t I = 0; Items && I < Items->size(); ++I) {
      if (mnemonicOf((*Items)[I].Text) != Key)
        continue;
      if (Levels.empty())
        openFromBar(static_cast<int>(I));
      else {
        // Selected first so that the owner hears WM_MENUSELECT even if activate then refuses the
        // item.
        select(Levels.size() - 1, static_cast<int>(I), false);
        activate(Levels.size() - 1, static_cast<int>(I));
      }
      return true;
    }
    // A character that matches nothing is still kept from the focus window.
    return true;
  }

  Session &S;
  HMENU Start;
  bool BarMode;
  UINT Flags;
  // The current title. It outlives the popup, so Down after Esc opens the same one again.
  int BarIndex = 0;
  // Outermost first; the keys act on the last one.
  std::vector<Level> Levels;
};

LRESULT CALLBACK menuWindowProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case WM_PAINT: {
    // BeginPaint and EndPaint run even without a tracker; otherwise the area stays invalid and
    // WM_PAINT keeps coming.
    PAINTSTRUCT Paint;
    HDC Dc = BeginPaint(Window, &Paint);
    if (Dc && Current)
      Current->paint(Window, Dc);
    EndPaint(Window, &Paint);
    return 0;
  }
  case WM_ERASEBKGND:
    // Claims the background is erased, which avoids flicker, as paintPopup fills the whole box.
    return 1;
  case WM_MOUSEMOVE:
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
    if (Current)
      Current->mouse(Window, Message, POINT{GET_X_LPARAM(L), GET_Y_LPARAM(L)});
    return 0;
  default:
    return DefWindowProc(Window, Message, W, L);
  }
}

bool isMenuWindow(HWND Window) {
  char Name[16] = {};
  // Compared by class, so the popups of an outer menu count as menu windows too. A longer name cut
  // to 15 characters can't equal this short one.
  return Window && GetClassName(Window, Name, sizeof Name) && std::strcmp(Name, MenuClassName) == 0;
}

thread_local bool EndRequested = false;

} // namespace

// Message loops ask this before dispatching; true means the menu has used the message and it must
// go no further.
bool menuTakesMessage(const MSG &M) {
  if (!Current)
    return false;
  if ((M.message >= WM_KEYFIRST && M.message <= WM_KEYLAST))
    return Current->key(M);
  const bool Press = M.message == WM_LBUTTONDOWN || M.message == WM_RBUTTONDOWN ||
                     M.message == WM_NCLBUTTONDOWN || M.message == WM_NCRBUTTONDOWN;
  if (Press && !isMenuWindow(M.hwnd)) {
    Current->clickOutside(M);
    return true;
  }
  return false;
}

UINT trackInWindows(Session &S, HMENU Start, bool StartIsBar, int OpenIndex, POINT At, UINT Flags,
                    MenuDriver Driver) {
  Tracker T(S, Start, StartIsBar, Flags);
  // The outer tracker is kept and put back at the end, which lets a handler run a menu inside this
  // one.
  Tracker *Outer = std::exchange(Current, &T);
  // Cleared at the start, so an EndMenu call made while no menu was showing doesn't close this
  // one.
  EndRequested = false;
  if (!StartIsBar)
    T.showPopup(At);
  else if (OpenIndex >= 0)
    T.showBarPopup(OpenIndex);
  bool DriverRan = false;
  MSG M;
  // The owner is tested each round because a dispatched message may destroy it.
  while (!T.Done && !EndRequested && IsWindow(S.owner())) {
    // Looks without removing. An empty queue is the sign that the popup is up and painted and that
    // the driver can run; what it posts is then handled by the following rounds.
    if (!PeekMessage(&M, nullptr, 0, 0, PM_NOREMOVE)) {
      if (Driver && !DriverRan) {
        DriverRan = true;
        Driver(T.topWindow());
        continue;
      }
      if (DriverRan)
        break; // its driver left the menu open
    }
    if (!GetMessage(&M, nullptr, 0, 0)) {
      // WM_QUIT was taken from the queue here, so it is posted again for the program's own loop.
      PostQuitMessage(static_cast<int>(M.wParam));
      break;
    }
    // Has to come before menuTakesMessage, which keeps the key message that the character is made
    // from.
    TranslateMessage(&M); // a key's character is a mnemonic
    if (menuTakesMessage(M))
      continue;
    DispatchMessage(&M);
  }
  // Put back before T's destructor destroys the popup windows, so their last messages no longer
  // reach this tracker.
  Current = Outer;
  return T.Done ? T.Result : 0;
}

// Thread-local, so it ends the menu of the calling thread. Leaving a loop does not clear it, so
// the menus around a nested one end as well.
void endMenuInWindows() { EndRequested = true; }

} // namespace tavisk::user::menus
