// CMenu: a C++ object over a menu handle. An object that made or attached a
// menu destroys it with itself unless it was detached first; FromHandle
// gives the object attached to a handle, or a temporary one of the calling
// thread's that never destroys the menu and lasts until DeleteTempMap.
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/user.h"

class CWnd;

class TAVISK_PLATFORM_API CMenu {
public:
  CMenu() = default;
  virtual ~CMenu();
  CMenu(const CMenu &) = delete;
  CMenu &operator=(const CMenu &) = delete;

  HMENU m_hMenu = nullptr;
  operator HMENU() const { return m_hMenu; }
  HMENU GetSafeHmenu() const { return m_hMenu; }

  // Fails when the object already holds a menu or Menu is not one.
  BOOL Attach(HMENU hMenu);
  HMENU Detach();
  static CMenu *FromHandle(HMENU hMenu);
  // Frees the calling thread's temporary objects (their menus stay).
  static void DeleteTempMap();

  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  // From the resource module (see SetResourceModule), by name or id.
  BOOL LoadMenu(LPCSTR lpszResourceName);
  BOOL LoadMenu(UINT nIDResource);
  BOOL LoadMenuIndirect(const void *lpMenuTemplate);
  BOOL DestroyMenu();

  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
  BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
  BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
  BOOL DeleteMenu(UINT nPosition, UINT nFlags);
  BOOL RemoveMenu(UINT nPosition, UINT nFlags);
  UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
  UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
  BOOL CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags);
  BOOL SetDefaultItem(UINT uItem, BOOL fByPos = FALSE);
  UINT GetDefaultItem(UINT gmdiFlags, BOOL fByPos = FALSE);

  UINT GetMenuItemCount() const;
  UINT GetMenuItemID(int nPos) const;
  UINT GetMenuState(UINT nID, UINT nFlags) const;
  int GetMenuString(UINT nIDItem, LPSTR lpString, int nMaxCount, UINT nFlags) const;
  BOOL GetMenuItemInfo(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos = FALSE);
  BOOL SetMenuItemInfo(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos = FALSE);
  CMenu *GetSubMenu(int nPos) const;

  // The choice arrives as WM_COMMAND at the window, or is returned with
  // TPM_RETURNCMD.
  BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd *pWnd, LPCRECT lpRect = nullptr);
  BOOL TrackPopupMenuEx(UINT fuFlags, int x, int y, CWnd *pWnd, LPTPMPARAMS lptpm);

  // Where LoadMenu finds resources: the application sets its resource
  // module's source; by default the program itself.
  static void SetResourceModule(HINSTANCE (*Source)());
};
