// Menu objects and the item calls: create, destroy, add, change and read
// items, by position or by command id through the submenus.
#include "platform/user/internal/menu.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/resource.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace tavisk::user::menus {

namespace {

// Handles of their own, apart from windows', icons' and accelerator tables'.
constexpr uintptr_t HandleBase = 0x1E000000;
// Handles run from 0x1E000000 up to but not including 0x1E100000, which allows 0x100000
// (1,048,576) menus over the life of the process. A destroyed menu's number is not given out
// again, so a stale handle cannot come to name a newer menu.
constexpr uintptr_t HandleLimit = 0x1E100000;

// One menu's contents. Highlight is a position in Items, with -1 for none.
struct Menu {
  std::vector<Item> Items;
  bool Popup = false;
  bool System = false;
  HWND Window = nullptr;
  int Highlight = -1;
};

// Lock guards both maps and Next. It is a plain std::mutex, so a thread that holds it must not
// call a function that takes it again. SystemMenus may still name a menu that DestroyMenu has
// removed, so its handles are checked with lookUp before use.
struct Menus {
  std::mutex Lock;
  std::map<uintptr_t, Menu> ByHandle;
  std::map<HWND, HMENU> SystemMenus;
  uintptr_t Next = HandleBase;
};

Menus &menus() {
  static Menus *M = new Menus; // never destroyed: used from any thread
  return *M;
}

uintptr_t key(HMENU Handle) { return reinterpret_cast<uintptr_t>(Handle); }

// The lock must be held.
Menu *lookUp(Menus &All, HMENU Handle) {
  // The pointer stays good while other menus are added or erased, since std::map does not move its
  // entries. It is valid only until this entry is erased, so it must not be kept after the lock is
  // released.
  auto It = All.ByHandle.find(key(Handle));
  return It == All.ByHandle.end() ? nullptr : &It->second;
}

// Takes the lock itself, so it must be called without it.
HMENU makeMenu(bool Popup) {
  Menus &All = menus();
  std::lock_guard<std::mutex> Guard(All.Lock);
  if (All.Next >= HandleLimit) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const uintptr_t Handle = All.Next++;
  // The index operator creates the entry with default values, and only Popup is then set.
  All.ByHandle[Handle].Popup = Popup;
  return reinterpret_cast<HMENU>(Handle);
}

// Destroys Handle and its submenus; the lock must be held.
bool destroyLocked(Menus &All, HMENU Handle) {
  auto It = All.ByHandle.find(key(Handle));
  if (It == All.ByHandle.end())
    return false;
  // The items are moved out and the entry erased before the submenus are visited. A menu reached
  // again through its own submenus is then already gone, so the recursion ends.
  std::vector<Item> Items = std::move(It->second.Items);
  All.ByHandle.erase(It);
  for (const Item &I : Items)
    if (I.Sub)
      destroyLocked(All, I.Sub);
  return true;
}

// The menu holding an item and the item's position: by position in Handle,
// or the first item with the command id, depth first. The lock must be held.
bool locate(Menus &All, HMENU Handle, UINT Which, UINT Flags, Menu *&Owner, size_t &Index,
            int Depth = 0) {
  Menu *M = lookUp(All, Handle);
  // The depth limit stops the search when menus contain each other in a loop. The top menu counts
  // as depth 0.
  if (!M || Depth > 32)
    return false;
  // A position is looked up in Handle alone and never leads into a submenu.
  if (Flags & MF_BYPOSITION) {
    if (Which >= M->Items.size())
      return false;
    Owner = M;
    Index = Which;
    return true;
  }
  for (size_t I = 0; I < M->Items.size(); ++I) {
    const Item &It = M->Items[I];
    // An item with a submenu is searched through, but its own id is not compared. Separators are
    // passed over, so a search for id 0 does not stop at one.
    if (It.Sub) {
      if (locate(All, It.Sub, Which, Flags, Owner, Index, Depth + 1))
        return true;
    } else if (It.Id == Which && !It.separator()) {
      Owner = M;
      Index = I;
      return true;
    }
  }
  return false;
}

// An item as the flag-style calls (Append, Insert, Modify) describe it.
bool itemFromFlags(UINT Flags, UINT_PTR IdOrPopup, LPCSTR Text, Item &Out) {
  // Starts from an empty item, so nothing left in Out from earlier use survives.
  Out = Item{};
  // Only the bits listed here are kept. Flags also carries lookup bits such as MF_BYPOSITION,
  // which must not end up in the item.
  Out.State = Flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  Out.Type = Flags & (MF_MENUBREAK | MF_MENUBARBREAK | MF_HELP | MFT_RADIOCHECK);
  if (Flags & MF_POPUP) {
    Out.Sub = reinterpret_cast<HMENU>(IdOrPopup);
    // IsMenu takes the menu lock, so this function has to run before the caller locks. The insert
    // and modify calls build their item first for this reason.
    if (!IsMenu(Out.Sub))
      return false;
  } else {
    Out.Id = static_cast<UINT>(IdOrPopup);
  }
  if (Flags & MF_SEPARATOR) {
    Out.Type |= MFT_SEPARATOR;
    Out.Id = 0;
  } else if (Flags & MF_BITMAP) {
    // The Text argument has three meanings: a bitmap handle here, the item's data for
    // MF_OWNERDRAW, and a string only in the last branch. Reading it as a string before these
    // tests would follow a pointer that is not text.
    Out.Type |= MFT_BITMAP;
    Out.Bitmap = reinterpret_cast<HBITMAP>(const_cast<char *>(Text));
  } else if (Flags & MF_OWNERDRAW) {
    Out.Type |= MFT_OWNERDRAW;
    Out.Data = reinterpret_cast<ULONG_PTR>(Text);
  } else if (Text) {
    Out.Text = Text;
  }
  return true;
}

BOOL fail(DWORD Error) {
  SetLastError(Error);
  return FALSE;
}

// Puts New before the item that Position names. A Position of -1 skips the search and appends to
// Handle itself, whether or not ByPosition is set.
BOOL insertItem(HMENU Handle, UINT Position, bool ByPosition, Item New) {
  Menus &All = menus();
  std::lock_guard<std::mutex> Guard(All.Lock);
  Menu *Target = lookUp(All, Handle);
  if (!Target)
    return fail(ERROR_INVALID_MENU_HANDLE);
  size_t Index = Target->Items.size();
  if (Position != static_cast<UINT>(-1)) {
    // A command id may be found in a submenu, and the new item then goes into that submenu, so
    // Target changes along with Index. By position, 9 in a menu of three items finds nothing and
    // the item is added at index 3; an unknown id is an error instead.
    Menu *Owner = nullptr;
    // An insert before an item that is not there appends, as programs expect.
    if (locate(All, Handle, Position, ByPosition ? MF_BYPOSITION : 0, Owner, Index))
      Target = Owner;
    else if (!ByPosition)
      return fail(ERROR_MENU_ITEM_NOT_FOUND);
    else
      Index = Target->Items.size();
  }
  Target->Items.insert(Target->Items.begin() + static_cast<std::ptrdiff_t>(Index), std::move(New));
  return TRUE;
}

// Runs Change on the item; false (with the error) when there is none.
template <class F> bool changeItem(HMENU Handle, UINT Which, UINT Flags, F &&Change) {
  // Change runs with the lock held. It may use lookUp and destroyLocked, but not calls such as
  // IsMenu or DestroyMenu, which would lock the same mutex again.
  Menus &All = menus();
  std::lock_guard<std::mutex> Guard(All.Lock);
  // locate returns false both for an unknown menu and for a missing item, so the handle is tested
  // first to give each its own error.
  if (!lookUp(All, Handle)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return false;
  }
  Menu *Owner = nullptr;
  size_t Index = 0;
  if (!locate(All, Handle, Which, Flags, Owner, Index)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return false;
  }
  Change(All, *Owner, Index);
  return true;
}

// Size counts the terminating zero, while the result does not.
size_t copyText(const std::string &Text, char *Buffer, size_t Size) {
  if (!Buffer || Size == 0)
    return 0;
  // At most Size - 1 bytes fit. If that cut falls inside a character, the loop steps back until
  // the first byte left out begins one. For the two-byte "é" with Size 2, N starts at 1, Text[1]
  // is a continuation byte, N becomes 0 and the buffer gets an empty string.
  size_t N = std::min(Text.size(), Size - 1);
  // Never cut a UTF-8 character in two.
  while (N > 0 && N < Text.size() && (static_cast<unsigned char>(Text[N]) & 0xC0) == 0x80)
    --N;
  std::memcpy(Buffer, Text.data(), N);
  Buffer[N] = 0;
  return N;
}

// Runs parallel to SystemIds, so an entry must be added or removed in both. The null text with id
// 0 makes the separator.
const char *const SystemTexts[] = {"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize",
                                   nullptr, "&Close\tAlt+F4"};
const UINT SystemIds[] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE};

HMENU makeSystemMenu(HWND Window) {
  HMENU Handle = makeMenu(true);
  if (!Handle)
    return nullptr;
  const LONG Style = GetWindowLong(Window, GWL_STYLE);
  // A window that can neither size nor change state offers move and close.
  const bool Full = Style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  // For a window that is not Full, the id test drops the separator as well, because its id is 0.
  for (size_t I = 0; I < std::size(SystemIds); ++I) {
    const UINT Id = SystemIds[I];
    if (!Full && Id != SC_MOVE && Id != SC_CLOSE)
      continue;
    Item New;
    if (SystemTexts[I])
      New.Text = SystemTexts[I];
    else
      New.Type = MFT_SEPARATOR;
    New.Id = Id;
    if (Id == SC_CLOSE)
      New.State = MFS_DEFAULT;
    // insertItem locks for itself, so the lock is taken here only after the loop. The menu is
    // looked up again then, as another thread could have destroyed it in between.
    insertItem(Handle, static_cast<UINT>(-1), true, std::move(New));
  }
  Menus &All = menus();
  std::lock_guard<std::mutex> Guard(All.Lock);
  if (Menu *M = lookUp(All, Handle)) {
    M->System = true;
    M->Window = Window;
  }
  return Handle;
}

} // namespace

// Returns a copy, so the caller can walk the items without the lock; later changes to the menu do
// not show in it. An unknown handle gives nullopt, an empty menu an empty vector.
std::optional<std::vector<Item>> itemsOf(HMENU Handle) {
  Menus &All = menus();
  std::lock_guard<std::mutex> Guard(All.Lock);
  Menu *M = lookUp(All, Handle);
  if (!M)
    return std::nullopt;
  return M->Items;
}

// Gives a copy of the item, or nullopt for an unknown menu or an index outside it. No error is set
// here.
std::optional<Item> itemAt(HMENU Handle, int Index) {
  Menus &All = menus();
  std::lock_guard<std::mutex> Guard(All.Lock);
  Menu *M = lookUp(All, Handle);
  if (!M || Index < 0 || static_cast<size_t>(Index) >= M->Items.size())
    return std::nullopt;
  return M->Items[static_cast<size_t>(Index)];
}

// Path is a stack of the steps from the root down, and its size also serves as the depth limit. If
// the root's first item opens a menu whose third item has the id, the result is (root, 0),
// (submenu, 2).
static bool pathLocked(Menus &All, HMENU Handle, UINT Id,
                       std::vector<std::pair<HMENU, int>> &Path) {
  Menu *M = lookUp(All, Handle);
  if (!M || Path.size() > 32)
    return false;
  for (size_t I = 0; I < M->Items.size(); ++I) {
    const Item &It = M->Items[I];
    Path.emplace_back(Handle, static_cast<int>(I));
    if (It.Sub ? pathLocked(All, It.Sub, Id, Path) : (It.Id == Id && !It.separator()))
      return true;
    // The step led nowhere, so it is taken back before the next item is tried.
    Path.pop_back();
  }
  return false;
}

std::optional<std::vector<std::pair<HMENU, int>>> pathTo(HMENU Root, UINT Id) {
  Menus &All = menus();
  std::lock_guard<std::mutex> Guard(All.Lock);
  std::vector<std::pair<HMENU, int>> Path;
  if (!pathLocked(All, Root, Id, Path))
    return std::nullopt;
  return Path;
}

HWND windowOf(HMENU Handle) {
  Menus &All = menus();
  std::lock_guard<std::mutex> Guard(All.Lock);
  Menu *M = lookUp(All, Handle);
  return M ? M->Window : nullptr;
}

void setWindowOf(HMENU Handle, HWND Window) {
  Menus &All = menus();
  std::lock_guard<std::mutex> Guard(All.Lock);
  if (Menu *M = lookUp(All, Handle))
    M->Window = Window;
}

bool isSystemMenu(HMENU Handle) {
  Menus &All = menus();
  std::lock_guard<std::mutex> Guard(All.Lock);
  Menu *M = lookUp(All, Handle);
  return M && M->System;
}

// The highlight is kept twice, as Menu::Highlight and as MFS_HILITE in the item's state, and both
// are set here together. An Index of -1 matches no item and so clears the mark from all of them.
void setHighlight(HMENU Handle, int Index) {
  Menus &All = menus();
  std::lock_guard<std::mutex> Guard(All.Lock);
  Menu *M = lookUp(All, Handle);
  if (!M)
    return;
  M->Highlight = Index;
  for (size_t I = 0; I < M->Items.size(); ++I) {
    UINT &State = M->Items[I].State;
    State = static_cast<int>(I) == Index ? (State | MFS_HILITE) : (State & ~MFS_HILITE);
  }
}

int highlightOf(HMENU Handle) {
  Menus &All = menus();
  std::lock_guard<std::mutex> Guard(All.Lock);
  Menu *M = lookUp(All, Handle);
  return M ? M->Highlight : -1;
}

HMENU systemMenuOf(HWND Window, bool Create) {
  {
    // This block ends before the menu is built, because makeSystemMenu takes the lock itself.
    Menus &All = menus();
    std::lock_guard<std::mutex> Guard(All.Lock);
    auto It = All.SystemMenus.find(Window);
    // The stored handle may belong to a menu destroyed since. It is then not returned, and a newly
    // made menu replaces the entry below.
    if (It != All.SystemMenus.end() && lookUp(All, It->second))
      return It->second;
  }
  // Without Create this is only a lookup. A window without WS_SYSMENU gets no new menu.
  if (!Create || !(GetWindowLong(Window, GWL_STYLE) & WS_SYSMENU))
    return nullptr;
  HMENU Made = makeSystemMenu(Window);
  Menus &All = menus();
  std::lock_guard<std::mutex> Guard(All.Lock);
  All.SystemMenus[Window] = Made;
  return Made;
}

// Only removes the current menu. The standard one is built again when systemMenuOf is next called
// with Create.
void revertSystemMenu(HWND Window) {
  Menus &All = menus();
  std::lock_guard<std::mutex> Guard(All.Lock);
  auto It = All.SystemMenus.find(Window);
  if (It == All.SystemMenus.end())
    return;
  destroyLocked(All, It->second);
  All.SystemMenus.erase(It);
}

void windowDestroyed(HWND Window, HMENU Bar) {
  // The system menu's lock is released on return, so DestroyMenu can take it for the bar.
  revertSystemMenu(Window);
  if (Bar)
    DestroyMenu(Bar);
}

// Gives the label as shown, without mnemonic marks and accelerator text: "&Close\tAlt+F4" becomes
// "Close" and "A && B" becomes "A & B". A lone '&' at the very end is kept.
std::string plainLabel(const std::string &Text) {
  std::string Out;
  for (size_t I = 0; I < Text.size() && Text[I] != '\t'; ++I) {
    if (Text[I] == '&' && I + 1 < Text.size())
      ++I;
    Out += Text[I];
  }
  return Out;
}

// Returns the lower-case mnemonic, or 0 if there is none: "Ma&ximize" gives 'x'. Text after a tab
// is not searched.
char mnemonicOf(const std::string &Text) {
  for (size_t I = 0; I + 1 < Text.size() && Text[I] != '\t'; ++I) {
    if (Text[I] != '&')
      continue;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    if (Text[I + 1] != '&')
      return static_cast<char>(std::tolower(static_cast<unsigned char>(Text[I + 1])));
    // A doubled '&' is a literal one, so its second half is skipped and not taken for a mark.
    ++I;
  }
  return 0;
}

} // namespace tavisk::user::menus

using namespace tavisk::user::menus;

extern "C" {

HMENU CreateMenu(void) { return makeMenu(false); }

HMENU CreatePopupMenu(void) { return makeMenu(true); }

BOOL DestroyMenu(HMENU Handle) {
  Menus &All = menus();
  std::lock_guard<std::mutex> Guard(All.Lock);
  return destroyLocked(All, Handle) ? TRUE : fail(ERROR_INVALID_MENU_HANDLE);
}

BOOL IsMenu(HMENU Handle) {
  Menus &All = menus();
  std::lock_guard<std::mutex> Guard(All.Lock);
  return lookUp(All, Handle) ? TRUE : FALSE;
}

BOOL AppendMenu(HMENU Handle, UINT Flags, UINT_PTR IdOrPopup, LPCSTR Text) {
  Item New;
  if (!itemFromFlags(Flags, IdOrPopup, Text, New))
    return fail(ERROR_INVALID_MENU_HANDLE);
  return insertItem(Handle, static_cast<UINT>(-1), true, std::move(New));
}

BOOL InsertMenu(HMENU Handle, UINT Position, UINT Flags, UINT_PTR IdOrPopup, LPCSTR Text) {
  Item New;
  if (!itemFromFlags(Flags, IdOrPopup, Text, New))
    return fail(ERROR_INVALID_MENU_HANDLE);
  // Flags does two jobs: MF_BYPOSITION says how Position is read, and the remaining bits describe
  // the item.
  return insertItem(Handle, Position, Flags & MF_BYPOSITION, std::move(New));
}

BOOL ModifyMenu(HMENU Handle, UINT Position, UINT Flags, UINT_PTR IdOrPopup, LPCSTR Text) {
  Item New;
  if (!itemFromFlags(Flags, IdOrPopup, Text, New))
    return fail(ERROR_INVALID_MENU_HANDLE);
  return changeItem(Handle, Position, Flags, [&](Menus &All, Menu &Owner, size_t Index) {
    Item &Old = Owner.Items[Index];
    // A submenu handed in again as the new one is kept. Any other old submenu is destroyed now,
    // since replacing the item drops its handle.
    if (Old.Sub && Old.Sub != New.Sub)
      destroyLocked(All, Old.Sub);
    // The new item takes its state from Flags, which itemFromFlags does not read a default mark
    // from, so that mark is carried over from the old item.
    New.State |= Old.State & MFS_DEFAULT;
    Old = std::move(New);
  }) ? TRUE : FALSE;
}

static BOOL takeOut(HMENU Handle, UINT Position, UINT Flags, bool Destroy) {
  return changeItem(Handle, Position, Flags, [&](Menus &All, Menu &Owner, size_t Index) {
    // Copied out first, because the erase below destroys the item that holds it.
    HMENU Sub = Owner.Items[Index].Sub;
    Owner.Items.erase(Owner.Items.begin() + static_cast<std::ptrdiff_t>(Index));
    // With three items and the last highlighted, a removal leaves two items and a highlight of 2,
    // so it is reset. The size is cast to int because an unsigned comparison would turn -1 into a
    // huge number.
    if (Owner.Highlight >= static_cast<int>(Owner.Items.size()))
      Owner.Highlight = -1;
    if (Destroy && Sub)
      destroyLocked(All, Sub);
  }) ? TRUE : FALSE;
}

BOOL DeleteMenu(HMENU Handle, UINT Position, UINT Flags) {
  return takeOut(Handle, Position, Flags, true);
}

// The submenu stays a live menu with its handle, so the caller must attach it elsewhere or destroy
// it.
BOOL RemoveMenu(HMENU Handle, UINT Position, UINT Flags) {
  return takeOut(Handle, Position, Flags, false);
}

BOOL EnableMenuItem(HMENU Handle, UINT Which, UINT Enable) {
  UINT Previous = 0;
  // Enable supplies both the lookup mode and the new bits. MF_ENABLED has neither bit set, so it
  // clears both.
  if (!changeItem(Handle, Which, Enable, [&](Menus &, Menu &Owner, size_t Index) {
        UINT &State = Owner.Items[Index].State;
        Previous = State & (MF_GRAYED | MF_DISABLED);
        State = (State & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) |
                (Enable & (MF_GRAYED | MF_DISABLED));
      }))
    return -1;
  return static_cast<BOOL>(Previous);
}

DWORD CheckMenuItem(HMENU Handle, UINT Which, UINT Check) {
  DWORD Previous = 0;
  if (!changeItem(Handle, Which, Check, [&](Menus &, Menu &Owner, size_t Index) {
        UINT &State = Owner.Items[Index].State;
        Previous = State & MF_CHECKED;
        State = (State & ~static_cast<UINT>(MF_CHECKED)) | (Check & MF_CHECKED);
      }))
    return static_cast<DWORD>(-1);
  return Previous;
}

BOOL CheckMenuRadioItem(HMENU Handle, UINT First, UINT Last, UINT Check, UINT Flags) {
  // Check must lie within the range, by position or by id alike. It is also what changeItem looks
  // up.
  if (Check < First || Check > Last)
    return fail(ERROR_INVALID_PARAMETER);
  const bool ByPosition = Flags & MF_BYPOSITION;
  return changeItem(Handle, Check, Flags, [&](Menus &, Menu &Owner, size_t Index) {
    // The range is of the menu that holds the item to check.
    for (size_t I = 0; I < Owner.Items.size(); ++I) {
      Item &It = Owner.Items[I];
      const UINT Key = ByPosition ? static_cast<UINT>(I) : It.Id;
      // Submenu items, separators and items outside the range keep their marks. With a range of 10
      // to 12 and Check 11, items 10 and 12 are unchecked and 11 gets the radio mark.
      if (It.Sub || It.separator() || Key < First || Key > Last)
        continue;
      if (I == Index) {
        It.State |= MFS_CHECKED;
        It.Type |= MFT_RADIOCHECK;
      } else {
        It.State &= ~static_cast<UINT>(MFS_CHECKED);
      }
    }
  }) ? TRUE : FALSE;
}

BOOL GetMenuItemInfo(HMENU Handle, UINT Which, BOOL ByPosition, LPMENUITEMINFO Info) {
  // A structure that ends before hbmpItem is accepted too. With 8-byte pointers the full size is
  // 80, so 72 is the least allowed. Since hbmpItem may lie beyond the caller's memory, it is
  // touched only when cbSize covers it.
  if (!Info || Info->cbSize < sizeof(MENUITEMINFO) - sizeof(HBITMAP))
    return fail(ERROR_INVALID_PARAMETER);
  return changeItem(Handle, Which, ByPosition ? MF_BYPOSITION : 0, [&](Menus &, Menu &Owner,
                                                                        size_t Index) {
    const Item &It = Owner.Items[Index];
    const UINT Mask = Info->fMask;
    if (Mask & (MIIM_TYPE | MIIM_FTYPE))
      Info->fType = It.Type;
    if (Mask & MIIM_STATE)
      Info->fState = It.State;
    if (Mask & MIIM_ID)
      Info->wID = It.Id;
    if (Mask & MIIM_SUBMENU)
      Info->hSubMenu = It.Sub;
    if (Mask & MIIM_CHECKMARKS) {
      Info->hbmpChecked = It.Checked;
      Info->hbmpUnchecked = It.Unchecked;
    }
    if (Mask & MIIM_DATA)
      Info->dwItemData = It.Data;
    if ((Mask & MIIM_BITMAP) && Info->cbSize >= sizeof(MENUITEMINFO))
      Info->hbmpItem = It.Bitmap;
    // MIIM_STRING asks for the text whatever the type, while MIIM_TYPE yields it only for plain
    // text items.
    const bool WantsText = (Mask & MIIM_STRING) ||
                           ((Mask & MIIM_TYPE) && !(It.Type & (MFT_BITMAP | MFT_OWNERDRAW | MFT_SEPARATOR)));
    if (WantsText) {
      // Without a buffer, cch receives the text's length, so the caller needs one byte more for
      // the terminator. With a buffer, cch goes in as its size and comes out as the bytes copied.
      if (!Info->dwTypeData || Info->cch == 0)
        Info->cch = static_cast<UINT>(It.Text.size());
      else
        Info->cch = static_cast<UINT>(copyText(It.Text, Info->dwTypeData, Info->cch));
    } else if ((Mask & MIIM_TYPE) && (It.Type & MFT_BITMAP)) {
      Info->dwTypeData = reinterpret_cast<LPSTR>(It.Bitmap);
    }
  }) ? TRUE : FALSE;
}

// Fills an item from the fields Info names; false when a submenu it names
// is not a menu.
static bool applyInfo(Menus &All, Item &It, const MENUITEMINFO &Info) {
  const UINT Mask = Info.fMask;
  // Tested before any field is written, so a refused call leaves the item as it was. The lock must
  // be held for lookUp.
  if ((Mask & MIIM_SUBMENU) && Info.hSubMenu && !lookUp(All, Info.hSubMenu))
    return false;
  if (Mask & MIIM_TYPE) {
    // MIIM_TYPE sets the type and its content together, so the old text is dropped even when the
    // new type has none.
    It.Type = Info.fType;
    It.Text.clear();
    if (Info.fType & MFT_BITMAP)
      It.Bitmap = reinterpret_cast<HBITMAP>(Info.dwTypeData);
    else if (!(Info.fType & (MFT_SEPARATOR | MFT_OWNERDRAW)) && Info.dwTypeData)
      It.Text = Info.dwTypeData;
  }
  // MIIM_FTYPE cannot turn the bitmap type on or off; that bit keeps its present value.
  if (Mask & MIIM_FTYPE)
    It.Type = (It.Type & MFT_BITMAP) | (Info.fType & ~static_cast<UINT>(MFT_BITMAP));
  if (Mask & MIIM_STRING)
    It.Text = Info.dwTypeData ? Info.dwTypeData : "";
  if (Mask & MIIM_STATE)
    It.State = Info.fState;
  if (Mask & MIIM_ID)
    It.Id = Info.wID;
  if (Mask & MIIM_SUBMENU)
    It.Sub = Info.hSubMenu;
  if (Mask & MIIM_CHECKMARKS) {
    It.Checked = Info.hbmpChecked;
    It.Unchecked = Info.hbmpUnchecked;
  }
  if (Mask & MIIM_DATA)
    It.Data = Info.dwItemData;
  if ((Mask & MIIM_BITMAP) && Info.cbSize >= sizeof(MENUITEMINFO))
    It.Bitmap = Info.hbmpItem;
  return true;
}

BOOL SetMenuItemInfo(HMENU Handle, UINT Which, BOOL ByPosition, LPCMENUITEMINFO Info) {
  if (!Info || Info->cbSize < sizeof(MENUITEMINFO) - sizeof(HBITMAP))
    return fail(ERROR_INVALID_PARAMETER);
  // changeItem only tells whether the item was found. Applied carries the result of applyInfo out
  // of the lambda, so a bad submenu gets a different error from a missing item.
  bool Applied = false;
  if (!changeItem(Handle, Which, ByPosition ? MF_BYPOSITION : 0,
                  [&](Menus &All, Menu &Owner, size_t Index) {
                    Applied = applyInfo(All, Owner.Items[Index], *Info);
                  }))
    return FALSE;
  return Applied ? TRUE : fail(ERROR_INVALID_MENU_HANDLE);
}

BOOL InsertMenuItem(HMENU Handle, UINT Which, BOOL ByPosition, LPCMENUITEMINFO Info) {
  if (!Info || Info->cbSize < sizeof(MENUITEMINFO) - sizeof(HBITMAP))
    return fail(ERROR_INVALID_PARAMETER);
  Item New;
  {
    // The guard's scope ends before insertItem, which locks again. Fields that the mask does not
    // name keep the defaults of a new Item.
    Menus &All = menus();
    std::lock_guard<std::mutex> Guard(All.Lock);
    if (!applyInfo(All, New, *Info))
      return fail(ERROR_INVALID_MENU_HANDLE);
  }
  return insertItem(Handle, Which, ByPosition, std::move(New));
}

int GetMenuItemCount(HMENU Handle) {
  Menus &All = menus();
  std::lock_guard<std::mutex> Guard(All.Lock);
  Menu *M = lookUp(All, Handle);
  if (!M) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<int>(M->Items.size());
}

// An item that opens a submenu gives -1 even if it has an id.
UINT GetMenuItemID(HMENU Handle, int Position) {
  std::optional<Item> It = itemAt(Handle, Position);
  if (!It || It->Sub)
    return static_cast<UINT>(-1);
  return It->Id;
}

UINT GetMenuState(HMENU Handle, UINT Which, UINT Flags) {
  // Stays -1 when changeItem finds no item, so its result need not be tested.
  UINT State = static_cast<UINT>(-1);
  changeItem(Handle, Which, Flags, [&](Menus &All, Menu &Owner, size_t Index) {
    const Item &It = Owner.Items[Index];
    State = (It.Type | It.State) & 0xFFFF;
    if (It.Sub) {
      Menu *Sub = lookUp(All, It.Sub);
      const UINT Count = Sub ? static_cast<UINT>(Sub->Items.size()) : 0;
      // For an item with no other flags whose submenu has five items, this gives 5 << 8 plus
      // MF_POPUP (0x10), or 0x510. A submenu that no longer exists counts as empty.
      State = (Count << 8) | (State & 0xFF) | MF_POPUP;
    }
  });
  return State;
}

int GetMenuString(HMENU Handle, UINT Which, LPSTR Buffer, int Max, UINT Flags) {
  // A result of 0 can mean a missing item or an empty text; only the missing item sets an error.
  // Max includes room for the terminator.
  int Length = 0;
  changeItem(Handle, Which, Flags, [&](Menus &, Menu &Owner, size_t Index) {
    const std::string &Text = Owner.Items[Index].Text;
    if (!Buffer || Max <= 0)
      Length = static_cast<int>(Text.size());
    else
      Length = static_cast<int>(copyText(Text, Buffer, static_cast<size_t>(Max)));
  });
  return Length;
}

HMENU GetSubMenu(HMENU Handle, int Position) {
  std::optional<Item> It = itemAt(Handle, Position);
  return It ? It->Sub : nullptr;
}

BOOL SetMenuDefaultItem(HMENU Handle, UINT Which, UINT ByPosition) {
  Menus &All = menus();
  std::lock_guard<std::mutex> Guard(All.Lock);
  Menu *M = lookUp(All, Handle);
  if (!M)
    return fail(ERROR_INVALID_MENU_HANDLE);
  // One past the last item means none is chosen. A Which of -1 leaves it so, and the loop at the
  // end then clears every default mark.
  size_t Chosen = M->Items.size();
  if (Which != static_cast<UINT>(-1)) {
    // Only this menu's own items are considered; submenus are not searched, unlike in locate.
    for (size_t I = 0; I < M->Items.size(); ++I)
      if (ByPosition ? I == Which : (M->Items[I].Id == Which && !M->Items[I].Sub))
        Chosen = I;
    if (Chosen == M->Items.size())
      return fail(ERROR_MENU_ITEM_NOT_FOUND);
  }
  for (size_t I = 0; I < M->Items.size(); ++I) {
    UINT &State = M->Items[I].State;
    State = I == Chosen ? (State | MFS_DEFAULT) : (State & ~static_cast<UINT>(MFS_DEFAULT));
  }
  return TRUE;
}

UINT GetMenuDefaultItem(HMENU Handle, UINT ByPosition, UINT) {
  // Works on a copy, so no lock is held during the search. The first marked item is reported.
  std::optional<std::vector<Item>> Items = itemsOf(Handle);
  if (!Items)
    return static_cast<UINT>(-1);
  for (size_t I = 0; I < Items->size(); ++I)
    if ((*Items)[I].State & MFS_DEFAULT)
      return ByPosition ? static_cast<UINT>(I) : (*Items)[I].Id;
  return static_cast<UINT>(-1);
}

HMENU GetSystemMenu(HWND Window, BOOL Revert) {
  if (!IsWindow(Window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Reverting returns null without building a menu; the next call without Revert makes the
  // standard one.
  if (Revert) {
    revertSystemMenu(Window);
    return nullptr;
  }
  return systemMenuOf(Window, true);
}

HMENU LoadMenuIndirect(const void *Template) {
  const auto *T = static_cast<const TaviskMenuTemplate *>(Template);
  // A null Items is accepted when Count is 0 and gives an empty menu.
  if (!T || (T->Count && !T->Items)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HMENU Root = CreateMenu();
  if (!Root)
    return nullptr;
  // The flat template: a popup's items follow it up to the item that ends
  // its level.
  std::vector<HMENU> Levels{Root};
  // Levels holds the menus still being filled, the innermost last. Once the root's level has ended
  // and no popup is open, the loop stops even if Count has more items.
  for (UINT I = 0; I < T->Count && !Levels.empty(); ++I) {
    const TaviskMenuItem &In = T->Items[I];
    Item New;
    New.Id = In.Id;
    New.State = In.Flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
    New.Type = In.Flags & (MF_MENUBREAK | MF_MENUBARBREAK | MF_HELP | MFT_RADIOCHECK);
    if (!In.Text || (In.Flags & MF_SEPARATOR)) {
      New.Type |= MFT_SEPARATOR;
      New.Id = 0;
    } else {
      New.Text = In.Text;
    }
    HMENU Sub = nullptr;
    if (In.Flags & MF_POPUP) {
      Sub = CreatePopupMenu();
      New.Sub = Sub;
      New.Id = 0;
    }
    insertItem(Levels.back(), static_cast<UINT>(-1), true, std::move(New));
    // The pop must come before the push. If a popup is the last item of its level, that level
    // closes and the popup's own items still follow. For a root ending in "Help" with one item
    // "About", Levels goes from root to empty to Help, and "About" then empties it.
    if (In.Flags & MF_END)
      Levels.pop_back();
    if (Sub)
      Levels.push_back(Sub);
  }
  return Root;
}

HMENU LoadMenu(HINSTANCE Instance, LPCSTR Name) {
  const TaviskResource *R = tavisk::kernel::findResource(Instance, RT_MENU, Name);
  if (!R)
    return nullptr;
  return LoadMenuIndirect(R->Data);
}
}
