// Menus: menu bars, popup and context menus, the system menu and the item
// calls. A menu is an object of the process that made it (a handle of its
// own, not a window); a window's menu bar and system menu go with the
// window. Texts are UTF-8, a '&' marks the mnemonic, a tab starts the
// right-aligned accelerator text.
#pragma once

#include "platform/user/menu_types.h"
#include "platform/user/resource_calls.h"
#include "platform/user/windef.h"

// The menu calls' own errors.
#ifndef ERROR_INVALID_MENU_HANDLE
#define ERROR_INVALID_MENU_HANDLE 1401L
#endif
#ifndef ERROR_CHILD_WINDOW_MENU
#define ERROR_CHILD_WINDOW_MENU 1436L
#endif
#ifndef ERROR_POPUP_ALREADY_ACTIVE
#define ERROR_POPUP_ALREADY_ACTIVE 1446L
#endif
#ifndef ERROR_MENU_ITEM_NOT_FOUND
#define ERROR_MENU_ITEM_NOT_FOUND 1456L
#endif

typedef struct tagMENUITEMINFOA {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  HBITMAP hbmpChecked;
  HBITMAP hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPSTR dwTypeData;
  UINT cch;
  HBITMAP hbmpItem;
} MENUITEMINFO, *LPMENUITEMINFO, MENUITEMINFOA, *LPMENUITEMINFOA;
typedef const MENUITEMINFO *LPCMENUITEMINFO;

typedef struct tagTPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
} TPMPARAMS, *LPTPMPARAMS;

extern "C" {

TAVISK_PLATFORM_API HMENU CreateMenu(void);
TAVISK_PLATFORM_API HMENU CreatePopupMenu(void);
// Destroys the menu and every submenu it holds.
TAVISK_PLATFORM_API BOOL DestroyMenu(HMENU Menu);
TAVISK_PLATFORM_API BOOL IsMenu(HMENU Menu);
// A menu from a module's "menu" resource, or from a template in memory
// (a TaviskMenuTemplate of platform/kernel/resource_types.h).
TAVISK_PLATFORM_API HMENU LoadMenu(HINSTANCE Instance, LPCSTR Name);
TAVISK_PLATFORM_API HMENU LoadMenuIndirect(const void *Template);

// Items. Position names an item by MF_BYPOSITION, else by command id,
// searched through the submenus too. With MF_POPUP the id argument is the
// submenu's handle, which becomes the item's.
TAVISK_PLATFORM_API BOOL AppendMenu(HMENU Menu, UINT Flags, UINT_PTR IdOrPopup, LPCSTR Text);
TAVISK_PLATFORM_API BOOL InsertMenu(HMENU Menu, UINT Position, UINT Flags, UINT_PTR IdOrPopup,
                                    LPCSTR Text);
// Replaces the item; a submenu it held is destroyed unless it is kept.
TAVISK_PLATFORM_API BOOL ModifyMenu(HMENU Menu, UINT Position, UINT Flags, UINT_PTR IdOrPopup,
                                    LPCSTR Text);
// Delete destroys the item's submenu; Remove leaves it to the caller.
TAVISK_PLATFORM_API BOOL DeleteMenu(HMENU Menu, UINT Position, UINT Flags);
TAVISK_PLATFORM_API BOOL RemoveMenu(HMENU Menu, UINT Position, UINT Flags);
// Both return the previous state (MF_ENABLED/MF_GRAYED/MF_DISABLED,
// MF_CHECKED/MF_UNCHECKED), or -1 when there is no such item.
TAVISK_PLATFORM_API BOOL EnableMenuItem(HMENU Menu, UINT Item, UINT Enable);
TAVISK_PLATFORM_API DWORD CheckMenuItem(HMENU Menu, UINT Item, UINT Check);
// Checks one item of a range with a radio mark and unchecks the others.
TAVISK_PLATFORM_API BOOL CheckMenuRadioItem(HMENU Menu, UINT First, UINT Last, UINT Check,
                                            UINT Flags);
TAVISK_PLATFORM_API BOOL GetMenuItemInfo(HMENU Menu, UINT Item, BOOL ByPosition,
                                         LPMENUITEMINFO Info);
TAVISK_PLATFORM_API BOOL SetMenuItemInfo(HMENU Menu, UINT Item, BOOL ByPosition,
                                         LPCMENUITEMINFO Info);
TAVISK_PLATFORM_API BOOL InsertMenuItem(HMENU Menu, UINT Item, BOOL ByPosition,
                                        LPCMENUITEMINFO Info);
TAVISK_PLATFORM_API int GetMenuItemCount(HMENU Menu);
// The command id, or -1 for a submenu's item or no item.
TAVISK_PLATFORM_API UINT GetMenuItemID(HMENU Menu, int Position);
// The item's MF_ flags (a submenu's item: its item count in the high byte),
// or -1 when there is no such item.
TAVISK_PLATFORM_API UINT GetMenuState(HMENU Menu, UINT Item, UINT Flags);
// Bytes copied (without the terminator); with no buffer, the text's length.
TAVISK_PLATFORM_API int GetMenuString(HMENU Menu, UINT Item, LPSTR Buffer, int Max, UINT Flags);
TAVISK_PLATFORM_API HMENU GetSubMenu(HMENU Menu, int Position);
TAVISK_PLATFORM_API BOOL SetMenuDefaultItem(HMENU Menu, UINT Item, UINT ByPosition);
TAVISK_PLATFORM_API UINT GetMenuDefaultItem(HMENU Menu, UINT ByPosition, UINT Flags);

// A window's menu bar. SetMenu does not destroy the menu it replaces.
TAVISK_PLATFORM_API BOOL SetMenu(HWND Window, HMENU Menu);
TAVISK_PLATFORM_API HMENU GetMenu(HWND Window);
TAVISK_PLATFORM_API BOOL DrawMenuBar(HWND Window);
// The window's system menu for changes (made on first use); Revert puts
// back the standard one and returns null.
TAVISK_PLATFORM_API HMENU GetSystemMenu(HWND Window, BOOL Revert);

// Shows Menu at (X, Y) for Owner and waits for a choice. With
// TPM_RETURNCMD the chosen id is returned (0: none) and nothing is sent;
// else the choice is posted to Owner as WM_COMMAND and TRUE returned.
TAVISK_PLATFORM_API BOOL TrackPopupMenu(HMENU Menu, UINT Flags, int X, int Y, int Reserved,
                                        HWND Owner, const RECT *Ignored);
TAVISK_PLATFORM_API BOOL TrackPopupMenuEx(HMENU Menu, UINT Flags, int X, int Y, HWND Owner,
                                          LPTPMPARAMS Params);
// Closes the menu being shown by this thread, if any.
TAVISK_PLATFORM_API BOOL EndMenu(void);
}

#define LoadMenuA LoadMenu
#define LoadMenuIndirectA LoadMenuIndirect
#define AppendMenuA AppendMenu
#define InsertMenuA InsertMenu
#define ModifyMenuA ModifyMenu
#define GetMenuItemInfoA GetMenuItemInfo
#define SetMenuItemInfoA SetMenuItemInfo
#define InsertMenuItemA InsertMenuItem
#define GetMenuStringA GetMenuString
