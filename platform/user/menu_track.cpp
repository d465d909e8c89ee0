// A menu being shown: the messages its owner hears in the platform's order
// (WM_ENTERMENULOOP, WM_INITMENU, WM_MENUSELECT, WM_INITMENUPOPUP, ...,
// WM_UNINITMENUPOPUP, WM_EXITMENULOOP), the choice, and the command it
// posts. The choice comes from a test's script when one is queued; without
// one, TAVISK_UI=none chooses nothing and TAVISK_UI=driven lets the user
// choose in real popup windows (menu_window.cpp).
#include "platform/user/internal/menu.h"

#include "platform/user/internal/keyboard.h"
#include "platform/user/internal/menu_session.h"
#include "platform/user/internal/state.h"
#include "platform/user/testing.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <strings.h>
#include <variant>

namespace tavisk::user::menus {

namespace {

using Script = std::variant<UINT, std::string, MenuDriver>;

// Queued choices, taken in the order they were added. Lock guards Queued, as tests may add from
// one thread while a menu opens on another.
struct Scripts {
  std::mutex Lock;
  std::deque<Script> Queued;
};

Scripts &scripts() {
  static Scripts *S = new Scripts; // never destroyed: used from any thread
  return *S;
}

// Takes the oldest entry off the queue, so each one serves a single menu. An empty queue gives
// nullopt.
std::optional<Script> takeScript() {
  Scripts &S = scripts();
  std::lock_guard<std::mutex> Guard(S.Lock);
  if (S.Queued.empty())
    return std::nullopt;
  Script Next = std::move(S.Queued.front());
  S.Queued.pop_front();
  return Next;
}

// Read anew for each menu, so a change of the variable counts from the next one. Any value but
// exactly "driven" is the same as none.
bool drivenMode() {
  const char *Mode = std::getenv("TAVISK_UI");
  return Mode && std::strcmp(Mode, "driven") == 0;
}

// True while a Session lives on this thread. The functions that start a menu test it, so a message
// handler that runs during one can't start another by accident; TPM_RECURSE is the way round.
thread_local bool Tracking = false;

bool enabled(const Item &It) { return !(It.State & (MF_GRAYED | MF_DISABLED)) && !It.separator(); }

// A label as a path names it: without mnemonic marks, accelerator text and
// a trailing ellipsis.
std::string pathLabel(const std::string &Text) {
  std::string Label = plainLabel(Text);
  // The length is tested first because size() - 3 would wrap round on a shorter label. "Open..."
  // becomes "Open"; as both the path and the items pass through here, a path may name the item
  // either way.
  if (Label.size() >= 3 && Label.compare(Label.size() - 3, 3, "...") == 0)
    Label.resize(Label.size() - 3);
  return Label;
}

// "File>Recent>Clear" gives three steps. An empty path gives one empty step rather than none, so
// callers have at least one.
std::vector<std::string> splitPath(const std::string &Path) {
  std::vector<std::string> Out;
  size_t Start = 0;
  for (;;) {
    const size_t End = Path.find('>', Start);
    // On the last step End is npos and the count is huge; substr stops at the end of the text.
    Out.push_back(pathLabel(Path.substr(Start, End - Start)));
    if (End == std::string::npos)
      return Out;
    Start = End + 1;
  }
}

// Standard system-menu states for the window's state, set before its
// owner hears WM_INITMENUPOPUP (which may change them again).
void refreshSystemMenu(HWND Window, HMENU Menu) {
  const LONG Style = GetWindowLong(Window, GWL_STYLE);
  const bool Min = Style & WS_MINIMIZE, Max = Style & WS_MAXIMIZE;
  // Neither flag includes MF_BYPOSITION, so Id is looked up as a command. For a maximized window
  // with both boxes this leaves Restore and Minimize enabled and grays Move, Size and Maximize.
  auto set = [&](UINT Id, bool On) { EnableMenuItem(Menu, Id, On ? MF_ENABLED : MF_GRAYED); };
  set(SC_RESTORE, Min || Max);
  set(SC_MOVE, !Max);
  set(SC_SIZE, (Style & WS_THICKFRAME) && !Min && !Max);
  set(SC_MINIMIZE, (Style & WS_MINIMIZEBOX) && !Min);
  set(SC_MAXIMIZE, (Style & WS_MAXIMIZEBOX) && !Max);
}

} // namespace

// A Session's lifetime is the menu loop: the constructor tells the owner it begins, the destructor
// that it ends. Tracking is set before the first message, so a handler of that message is already
// refused a menu of its own.
Session::Session(HWND Owner, HMENU Root, bool Bar, UINT Flags)
    : Owner(Owner), Root(Root), Bar(Bar), Flags(Flags), System(isSystemMenu(Root)) {
  Tracking = true;
  notify(WM_ENTERMENULOOP, Bar ? FALSE : TRUE, 0);
  notify(WM_INITMENU, reinterpret_cast<WPARAM>(Root), 0);
}

// The order matters to the owner: highlights go first, then WM_MENUSELECT with flags 0xFFFF and no
// menu says the selection is over, then the popups are closed from the last opened back to the
// first, then the loop ends. Tracking stays set until all these handlers have returned.
Session::~Session() {
  for (HMENU M : Opened)
    setHighlight(M, -1);
  setHighlight(Root, -1);
  if (Bar)
    DrawMenuBar(Owner);
  notify(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  for (auto It = Opened.rbegin(); It != Opened.rend(); ++It)
    notify(WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(*It), MAKELPARAM(0, System ? MF_SYSMENU : 0));
  notify(WM_EXITMENULOOP, Bar ? FALSE : TRUE, 0);
  Tracking = false;
}

LRESULT Session::notify(UINT Message, WPARAM W, LPARAM L) {
  // The owner is checked at each message because any earlier handler may have destroyed it. The
  // menu code goes on with 0 as the answer.
  if ((Flags & TPM_NONOTIFY) || !IsWindow(Owner))
    return 0;
  return SendMessage(Owner, Message, W, L);
}

void Session::open(HMENU Popup, int Index) {
  // The standard states come first so that the owner's WM_INITMENUPOPUP handler has the last word
  // on them.
  if (System)
    refreshSystemMenu(Owner, Popup);
  // Recorded here so that the destructor can send the matching WM_UNINITMENUPOPUP.
  Opened.push_back(Popup);
  notify(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(Popup), MAKELPARAM(Index, System ? TRUE : FALSE));
}

// Moves the highlight and reports it. Nothing is opened or chosen here; step does that for callers
// that want it.
void Session::select(HMENU Menu, int Index, bool Mouse) {
  setHighlight(Menu, Index);
  if (Menu == Root && Bar)
    DrawMenuBar(Owner);
  std::optional<Item> It = itemAt(Menu, Index);
  if (!It)
    return;
  // Cut to 16 bits because the flags travel in the high word of wParam.
  UINT ItemFlags = (It->Type | It->State) & 0xFFFF & ~static_cast<UINT>(MF_END);
  if (It->Sub)
    ItemFlags |= MF_POPUP;
  if (System)
    ItemFlags |= MF_SYSMENU;
  if (Mouse)
    ItemFlags |= MF_MOUSESELECT;
  // WM_MENUSELECT names a submenu by its position and a command by its id.
  const UINT Id = It->Sub ? static_cast<UINT>(Index) : It->Id;
  notify(WM_MENUSELECT, MAKEWPARAM(Id, ItemFlags), reinterpret_cast<LPARAM>(Menu));
}

// Selects an item and, if it is enabled, opens its submenu or returns its command. 0 can mean an
// opened submenu as well as a refusal, so callers that need to know look at the item again.
UINT Session::step(HMENU Menu, int Index, bool Mouse) {
  select(Menu, Index, Mouse);
  // Read after select, since the owner's WM_MENUSELECT handler may have changed the item.
  std::optional<Item> It = itemAt(Menu, Index);
  if (!It || !enabled(*It))
    return 0;
  if (It->Sub) {
    open(It->Sub, Index);
    return 0;
  }
  return It->Id;
}

// Walks the path one label at a time as a user would, so the owner hears the select and init
// messages of each level. For "File>Open", the first step opens File's submenu and the second
// returns the id of Open. Any step that can't be taken ends the walk with 0.
UINT Session::chooseByPath(HMENU Start, const std::string &Path) {
  HMENU Menu = Start;
  const std::vector<std::string> Steps = splitPath(Path);
  for (size_t S = 0; S < Steps.size(); ++S) {
    // Read after the level above was opened, so items the owner adds in its WM_INITMENUPOPUP
    // handler are found.
    std::optional<std::vector<Item>> Items = itemsOf(Menu);
    if (!Items)
      return 0;
    int Found = -1;
    // Case is ignored, and of several items with the same label the first one wins.
    for (size_t I = 0; I < Items->size() && Found < 0; ++I)
      if (!(*Items)[I].separator() && strcasecmp(pathLabel((*Items)[I].Text).c_str(), Steps[S].c_str()) == 0)
        Found = static_cast<int>(I);
    if (Found < 0)
      return 0;
    const bool Last = S + 1 == Steps.size();
    const UINT Id = step(Menu, Found, false);
    std::optional<Item> It = itemAt(Menu, Found);
    if (!It || !enabled(*It) || bool(It->Sub) == Last)
      return 0; // disabled, or a submenu named as the command (or the other way round)
    if (Last)
      return Id;
    Menu = It->Sub;
  }
  return 0;
}

UINT Session::chooseById(HMENU Start, UINT Id) {
  HMENU Menu = Start;
  // The depth limit ends the walk if submenus lead back into each other.
  for (int Depth = 0; Menu && Depth < 32; ++Depth) {
    // Looked for again at each level: an init message may change the menu.
    std::optional<std::vector<std::pair<HMENU, int>>> Path = pathTo(Menu, Id);
    if (!Path || Path->empty())
      return 0;
    // The first entry of the path is the step within Menu itself; the deeper ones are searched for
    // again in the next round.
    const int Index = Path->front().second;
    const UINT Chosen = step(Menu, Index, false);
    std::optional<Item> It = itemAt(Menu, Index);
    if (!It || !enabled(*It))
      return 0;
    // The id is compared once more because a handler may have put another command at this
    // position.
    if (!It->Sub)
      return Chosen == Id ? Id : 0;
    Menu = It->Sub;
  }
  return 0;
}

UINT Session::chooseScripted(HMENU Start, const std::variant<UINT, std::string> &What) {
  if (const UINT *Id = std::get_if<UINT>(&What))
    return chooseById(Start, *Id);
  return chooseByPath(Start, std::get<std::string>(What));
}

// Posted rather than sent: the owner handles the command after the current handlers are done. An
// Id of 0 means nothing was chosen. System commands carry the screen position, menu commands a
// zero lParam.
void Session::deliver(UINT Id, int X, int Y) {
  if (!Id || !IsWindow(Owner))
    return;
  if (System)
    PostMessage(Owner, WM_SYSCOMMAND, Id, MAKELPARAM(X, Y));
  else
    PostMessage(Owner, WM_COMMAND, MAKEWPARAM(Id, 0), 0);
}

// Runs a shown menu to its end: the choice of the script, of the user (in
// driven mode) or none. Popup is true for TrackPopupMenu's menus.
static UINT runMenu(Session &S, HMENU Start, bool StartIsBar, int OpenIndex, POINT At,
                    UINT Flags = 0) {
  // Taken before anything is shown. A driver still needs the real windows and goes on below; an id
  // or a path is settled by the session alone.
  std::optional<Script> Scripted = takeScript();
  MenuDriver Driver;
  if (Scripted) {
    if (auto *D = std::get_if<MenuDriver>(&*Scripted))
      Driver = std::move(*D);
    else if (auto *Id = std::get_if<UINT>(&*Scripted))
      return S.chooseScripted(Start, *Id);
    else
      return S.chooseScripted(Start, std::get<std::string>(*Scripted));
  }
  // A popup is opened directly, while a clicked title goes through step, which selects it and
  // opens its submenu in one go.
  if (!StartIsBar)
    S.open(Start, 0);
  else if (OpenIndex >= 0)
    S.step(Start, OpenIndex, true);
  else
    S.select(Start, 0, false); // from the keyboard: the bar's first title
  // The owner has had its opening messages by now, so a menu nobody chooses from still lets it
  // prepare the items.
  if (!Driver && !drivenMode())
    return 0;
  return trackInWindows(S, Start, StartIsBar, OpenIndex, At, Flags, std::move(Driver));
}

// Index is the clicked title, or -1 when the keyboard starts the menu.
static UINT trackBar(HWND Window, int Index) {
  HMENU Bar = GetMenu(Window);
  if (!Bar || Tracking)
    return 0;
  UINT Id;
  {
    // The inner block ends the session, and with it the closing messages, before the command is
    // posted below.
    Session S(Window, Bar, true, 0);
    Id = runMenu(S, Bar, true, Index, POINT{});
  }
  if (Id)
    PostMessage(Window, WM_COMMAND, MAKEWPARAM(Id, 0), 0);
  return Id;
}

// The system menu is tracked as a popup at a screen position, and its choice is posted as
// WM_SYSCOMMAND.
static UINT trackSystemMenu(HWND Window, POINT At) {
  HMENU Menu = systemMenuOf(Window, true);
  if (!Menu || Tracking)
    return 0;
  UINT Id;
  {
    Session S(Window, Menu, false, 0);
    Id = runMenu(S, Menu, false, -1, At);
  }
  if (Id)
    PostMessage(Window, WM_SYSCOMMAND, Id, MAKELPARAM(At.x, At.y));
  return Id;
}

// The bar item whose mnemonic is Key, or -1.
static int barMnemonic(HWND Window, char Key) {
  std::optional<std::vector<Item>> Items = itemsOf(GetMenu(Window));
  if (!Items)
    return -1;
  // The first item with this mnemonic wins. defaultMessage passes Key in lower case.
  for (size_t I = 0; I < Items->size(); ++I)
    if (mnemonicOf((*Items)[I].Text) == Key)
      return static_cast<int>(I);
  return -1;
}

// Returns true when the message is dealt with, with Result 0, and false when the caller should go
// on with it. Mouse and keys are turned into WM_SYSCOMMAND or WM_CONTEXTMENU and sent, not handled
// on the spot, so a window can catch those messages itself.
bool defaultMessage(HWND Window, UINT Message, WPARAM W, LPARAM L, LRESULT &Result) {
  Result = 0;
  switch (Message) {
  case WM_NCLBUTTONDOWN:
    if (W != HTMENU && W != HTSYSMENU)
      return false;
    // The hit code rides in the low four bits: SC_MOUSEMENU is 0xF090 and HTMENU is 5, so 0xF095
    // is sent and the two masks below split it again.
    SendMessage(Window, WM_SYSCOMMAND, SC_MOUSEMENU + W, L);
    return true;
  case WM_RBUTTONUP: {
    // WM_RBUTTONUP has client coordinates but WM_CONTEXTMENU wants screen ones. The nonclient
    // message below already has them.
    POINT P{GET_X_LPARAM(L), GET_Y_LPARAM(L)};
    ClientToScreen(Window, &P);
    SendMessage(Window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Window), MAKELPARAM(P.x, P.y));
    return true;
  }
  case WM_NCRBUTTONUP:
    SendMessage(Window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Window), L);
    return true;
  case WM_CONTEXTMENU: {
    // Unhandled, a child's goes up to its parent; a caption's opens the
    // system menu.
    if (GetWindowLong(Window, GWL_STYLE) & WS_CHILD) {
      // W stays the window that was clicked, so the parent can tell which child it was.
      if (HWND Parent = GetParent(Window))
        SendMessage(Parent, WM_CONTEXTMENU, W, L);
      return true;
    }
    if (SendMessage(Window, WM_NCHITTEST, 0, L) == HTCAPTION)
      trackSystemMenu(Window, POINT{GET_X_LPARAM(L), GET_Y_LPARAM(L)});
    return true;
  }
  case WM_SYSKEYDOWN:
    if (W == VK_F4 && (GetKeyState(VK_MENU) & 0x8000)) {
      // The key goes to the window with the focus, often a child, while the menu and the frame
      // belong to its root.
      SendMessage(GetAncestor(Window, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
      return true;
    }
    if (W == VK_F10) {
      SendMessage(GetAncestor(Window, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
      return true;
    }
    return false;
  case WM_SYSKEYUP:
    // Alt pressed and let go alone selects the menu bar.
    if (W == VK_MENU && (lastKeyDown() == VK_MENU || lastKeyDown() == VK_LMENU ||
                         lastKeyDown() == VK_RMENU))
      SendMessage(GetAncestor(Window, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
    return W == VK_MENU;
  case WM_SYSCHAR:
    if (W == VK_RETURN || W == VK_ESCAPE)
      return true;
    SendMessage(GetAncestor(Window, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, W);
    return true;
  case WM_SYSCOMMAND:
    // The low four bits are not part of the command and have to be masked off before comparing.
    switch (W & 0xFFF0) {
    case SC_CLOSE:
      SendMessage(Window, WM_CLOSE, 0, 0);
      return true;
    case SC_MINIMIZE:
      ShowWindow(Window, SW_MINIMIZE);
      return true;
    case SC_MAXIMIZE:
      ShowWindow(Window, SW_MAXIMIZE);
      return true;
    case SC_RESTORE:
      ShowWindow(Window, SW_RESTORE);
      return true;
    case SC_MOUSEMENU: {
      POINT P{GET_X_LPARAM(L), GET_Y_LPARAM(L)};
      if ((W & 0x000F) == HTSYSMENU) {
        trackSystemMenu(Window, P);
        return true;
      }
      RECT Rect;
      GetWindowRect(Window, &Rect);
      // barItemAt counts from the window's corner: a click at 130,45 in a window at 100,20 is
      // looked up as 30,25.
      const int Index = barItemAt(Window, POINT{P.x - Rect.left, P.y - Rect.top});
      if (Index >= 0)
        trackBar(Window, Index);
      return true;
    }
    case SC_KEYMENU: {
      const char Key = static_cast<char>(std::tolower(static_cast<int>(L & 0xFF)));
      // Comes before the test for a menu bar because Alt+Space works in windows without one.
      if (Key == ' ') {
        RECT Rect;
        GetWindowRect(Window, &Rect);
        trackSystemMenu(Window, POINT{Rect.left, Rect.top});
        return true;
      }
      if (!GetMenu(Window))
        return true;
      // Key is 0 for F10 or Alt alone. Index -1 then makes trackBar start at the first title.
      const int Index = Key ? barMnemonic(Window, Key) : -1;
      if (Key && Index < 0)
        return true; // no such mnemonic
      trackBar(Window, Index);
      return true;
    }
    default:
      return true;
    }
  default:
    return false;
  }
}

// Tells whether an accelerator may send Command, judged by the state of the menu item with the
// same id.
bool acceleratorAllowed(HWND Window, WORD Command) {
  if (Command >= SC_SIZE) {
    HMENU System = systemMenuOf(Window, false);
    if (!System)
      return true;
    const UINT State = GetMenuState(System, Command, MF_BYCOMMAND);
    return State == static_cast<UINT>(-1) || !(State & (MF_GRAYED | MF_DISABLED));
  }
  HMENU Bar = GetMenu(Window);
  std::optional<std::vector<std::pair<HMENU, int>>> Path = Bar ? pathTo(Bar, Command) : std::nullopt;
  if (!Path)
    return true; // no item: the command goes as it is
  if (IsIconic(Window))
    return false;
  // The owner gets its usual init messages, though no menu shows, so that it can gray or enable
  // items before the state is read. The last step of the path is the command itself; it has no
  // submenu and is skipped.
  SendMessage(Window, WM_INITMENU, reinterpret_cast<WPARAM>(Bar), 0);
  for (const auto &[Menu, Index] : *Path)
    if (HMENU Sub = GetSubMenu(Menu, Index))
      SendMessage(Window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(Sub), MAKELPARAM(Index, FALSE));
  // If a handler removed the item, the state is -1 and the command is refused, unlike one that had
  // no item to begin with.
  const UINT State = GetMenuState(Bar, Command, MF_BYCOMMAND);
  return State != static_cast<UINT>(-1) && !(State & (MF_GRAYED | MF_DISABLED));
}

} // namespace tavisk::user::menus

using namespace tavisk::user::menus;

namespace tavisk::user::testing {

// The id is for the next menu that runs, on whichever thread that is.
void queueMenuChoice(UINT Id) {
  Scripts &S = scripts();
  std::lock_guard<std::mutex> Guard(S.Lock);
  S.Queued.emplace_back(Id);
}

void queueMenuChoice(const std::string &Path) {
  Scripts &S = scripts();
  std::lock_guard<std::mutex> Guard(S.Lock);
  S.Queued.emplace_back(Path);
}

// Driver runs on the menu's thread, once, when no messages are left to handle. Its window is null
// if no popup is open.
void queueMenuDriver(std::function<void(HWND MenuWindow)> Driver) {
  Scripts &S = scripts();
  std::lock_guard<std::mutex> Guard(S.Lock);
  S.Queued.emplace_back(MenuDriver(std::move(Driver)));
}

// Chooses at once, without touching the queue. An id from SC_SIZE up is looked for in the system
// menu; other ids and all paths are looked for in the bar.
static bool choose(HWND Window, const std::variant<UINT, std::string> &What) {
  const UINT *Id = std::get_if<UINT>(&What);
  const bool System = Id && *Id >= SC_SIZE;
  HMENU Root = System ? systemMenuOf(Window, true) : GetMenu(Window);
  if (!Root || Tracking)
    return false;
  UINT Chosen;
  {
    Session S(Window, Root, !System, 0);
    // The system menu is itself a popup and must be opened first. A bar's popups are opened by the
    // steps.
    if (System)
      S.open(Root, 0);
    Chosen = S.chooseScripted(Root, What);
    S.deliver(Chosen, 0, 0);
  }
  if (!Chosen)
    return false;
  // The command was posted, as a click posts it; it arrives before we return.
  MSG M;
  // The two messages are neighbours, 0x0111 and 0x0112, so this range holds just them. Other
  // commands already waiting for the window are dispatched too.
  while (PeekMessage(&M, Window, WM_COMMAND, WM_SYSCOMMAND, PM_REMOVE))
    DispatchMessage(&M);
  return true;
}

bool chooseMenu(HWND Window, UINT Id) { return choose(Window, Id); }

bool chooseMenu(HWND Window, const std::string &Path) { return choose(Window, Path); }

} // namespace tavisk::user::testing

extern "C" {

BOOL TrackPopupMenuEx(HMENU Menu, UINT Flags, int X, int Y, HWND Owner, LPTPMPARAMS) {
  if (!IsMenu(Menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!tavisk::user::localWindow(Owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (Tracking && !(Flags & TPM_RECURSE)) {
    SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
    return FALSE;
  }
  // The session's destructor clears Tracking, so for a menu within a menu the outer value has to
  // be put back afterwards.
  const bool WasTracking = std::exchange(Tracking, false);
  UINT Id;
  {
    Session S(Owner, Menu, false, Flags);
    Id = runMenu(S, Menu, false, -1, POINT{X, Y}, Flags);
    if (!(Flags & TPM_RETURNCMD))
      S.deliver(Id, X, Y);
  }
  Tracking = WasTracking;
  // With TPM_RETURNCMD the result is the chosen id, 0 if none, and nothing is posted. Without it
  // the result is TRUE even when the user chose nothing.
  return (Flags & TPM_RETURNCMD) ? static_cast<BOOL>(Id) : TRUE;
}

BOOL TrackPopupMenu(HMENU Menu, UINT Flags, int X, int Y, int, HWND Owner, const RECT *) {
  return TrackPopupMenuEx(Menu, Flags, X, Y, Owner, nullptr);
}

// Just raises a flag; the menu loop ends when it next tests it.
BOOL EndMenu(void) {
  endMenuInWindows();
  return TRUE;
}
}
