/*
 * Wraps menu handles in CMenu objects and finds the object for a handle. Handles attached to an
 * object are entered in one map shared by all threads under a lock, and leave it through Detach.
 * FromHandle looks there first, then among the calling thread's temporaries, and makes a temporary
 * if neither has the handle. Creating and loading end in Attach, and destroying begins with
 * Detach, so the map follows ownership. Item calls go directly to the platform's functions.
 */
#include "platform/mfc/menu.h"

#include "platform/kernel/kernel.h"
#include "platform/mfc/wnd.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The objects that own their menus, for FromHandle.
struct Permanent {
  std::mutex Lock;
  // The pointers are borrowed: Detach removes an entry before its object goes away.
  std::map<HMENU, CMenu *> ByHandle;
};

Permanent &permanent() {
  static Permanent *P = new Permanent; // never destroyed: used from any thread
  return *P;
}

// Held by pointer so that objects already handed out keep their address when the vector grows.
// Being per thread, it needs no lock.
thread_local std::vector<std::unique_ptr<CMenu>> Temporaries;

std::atomic<HINSTANCE (*)()> ResourceSource{nullptr};

HINSTANCE resourceModule() {
  // Read once, so the pointer tested is the one called even if another thread changes it in
  // between. Without a source, the program's own module is used.
  HINSTANCE (*Source)() = ResourceSource.load();
  return Source ? Source() : GetModuleHandle(nullptr);
}

void remember(CMenu *Menu) {
  Permanent &P = permanent();
  std::lock_guard<std::mutex> Guard(P.Lock);
  P.ByHandle[Menu->m_hMenu] = Menu;
}

void forget(HMENU Handle, CMenu *Menu) {
  Permanent &P = permanent();
  std::lock_guard<std::mutex> Guard(P.Lock);
  auto It = P.ByHandle.find(Handle);
  // Another object may have attached the same handle since and replaced the entry; that newer
  // entry must stay.
  if (It != P.ByHandle.end() && It->second == Menu)
    P.ByHandle.erase(It);
}

} // namespace

CMenu::~CMenu() { DestroyMenu(); }

BOOL CMenu::Attach(HMENU hMenu) {
  // IsMenu also refuses null, so a failed create or load comes out as FALSE here.
  if (m_hMenu || !::IsMenu(hMenu))
    return FALSE;
  m_hMenu = hMenu;
  remember(this);
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU Handle = m_hMenu;
  if (Handle)
    forget(Handle, this);
  m_hMenu = nullptr;
  return Handle;
}

CMenu *CMenu::FromHandle(HMENU hMenu) {
  if (!hMenu)
    return nullptr;
  {
    // The lock is released at the end of this block, before the thread's own list is searched.
    Permanent &P = permanent();
    std::lock_guard<std::mutex> Guard(P.Lock);
    if (auto It = P.ByHandle.find(hMenu); It != P.ByHandle.end())
      return It->second;
  }
  for (const auto &Temp : Temporaries)
    if (Temp->m_hMenu == hMenu)
      return Temp.get();
  // A temporary holds the handle without owning it: it is never in the
  // permanent map and never destroys the menu.
  auto Made = std::make_unique<CMenu>();
  Made->m_hMenu = hMenu;
  Temporaries.push_back(std::move(Made));
  return Temporaries.back().get();
}

void CMenu::DeleteTempMap() {
  // Clearing the handle first makes the destructor find nothing to destroy, since these menus
  // belong to others. Pointers from FromHandle to temporaries are invalid afterwards.
  for (auto &Temp : Temporaries)
    Temp->m_hMenu = nullptr;
  Temporaries.clear();
}

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }

BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }

BOOL CMenu::LoadMenu(LPCSTR lpszResourceName) {
  // Tested before loading, as Attach would refuse a second menu.
  if (m_hMenu)
    return FALSE;
  return Attach(::LoadMenu(resourceModule(), lpszResourceName));
}

BOOL CMenu::LoadMenu(UINT nIDResource) { return LoadMenu(MAKEINTRESOURCE(nIDResource)); }

BOOL CMenu::LoadMenuIndirect(const void *lpMenuTemplate) {
  if (m_hMenu)
    return FALSE;
  return Attach(::LoadMenuIndirect(lpMenuTemplate));
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu)
    return FALSE;
  // The map entry goes before the handle dies, so a later menu given the same handle value is not
  // mistaken for this object.
  return ::DestroyMenu(Detach());
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
  return ::AppendMenu(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
  return ::InsertMenu(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
  return ::ModifyMenu(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

// Also destroys a submenu opened by the item; RemoveMenu only takes it out and leaves it alive.
BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) { return ::DeleteMenu(m_hMenu, nPosition, nFlags); }

BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) { return ::RemoveMenu(m_hMenu, nPosition, nFlags); }

// Returns the previous state; a missing item gives -1, seen here as 0xFFFFFFFF.
UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
  return static_cast<UINT>(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable));
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
  return static_cast<UINT>(::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck));
}

BOOL CMenu::CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags) {
  return ::CheckMenuRadioItem(m_hMenu, nIDFirst, nIDLast, nIDItem, nFlags);
}

BOOL CMenu::SetDefaultItem(UINT uItem, BOOL fByPos) { return ::SetMenuDefaultItem(m_hMenu, uItem, fByPos); }

UINT CMenu::GetDefaultItem(UINT gmdiFlags, BOOL fByPos) {
  // The platform takes the last two arguments in the opposite order.
  return ::GetMenuDefaultItem(m_hMenu, fByPos, gmdiFlags);
}

UINT CMenu::GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }

UINT CMenu::GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const { return ::GetMenuState(m_hMenu, nID, nFlags); }

int CMenu::GetMenuString(UINT nIDItem, LPSTR lpString, int nMaxCount, UINT nFlags) const {
  return ::GetMenuString(m_hMenu, nIDItem, lpString, nMaxCount, nFlags);
}

// The caller sets cbSize and fMask in the structure before the call.
BOOL CMenu::GetMenuItemInfo(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos) {
  return ::GetMenuItemInfo(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}

BOOL CMenu::SetMenuItemInfo(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos) {
  return ::SetMenuItemInfo(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}

// Null when the item opens no submenu. The submenu still belongs to its parent, so the result must
// not be deleted.
CMenu *CMenu::GetSubMenu(int nPos) const { return FromHandle(::GetSubMenu(m_hMenu, nPos)); }

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd *pWnd, LPCRECT lpRect) {
  // With TPM_RETURNCMD the result is the chosen command, or 0 for none, rather than plain success.
  return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd ? pWnd->GetSafeHwnd() : nullptr, lpRect);
}

BOOL CMenu::TrackPopupMenuEx(UINT fuFlags, int x, int y, CWnd *pWnd, LPTPMPARAMS lptpm) {
  return ::TrackPopupMenuEx(m_hMenu, fuFlags, x, y, pWnd ? pWnd->GetSafeHwnd() : nullptr, lptpm);
}

// Null restores the program's own module. The source is asked again at each load, so its answer
// may change over time.
void CMenu::SetResourceModule(HINSTANCE (*Source)()) { ResourceSource.store(Source); }
