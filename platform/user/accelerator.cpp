// Accelerator tables: loaded from a module's resources or made in memory,
// and the key messages they turn into commands.
#include "platform/user/user.h"

#include "platform/kernel/resource.h"
#include "platform/user/internal/menu.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Handles of their own, apart from windows', icons' and GDI objects'.
constexpr uintptr_t HandleBase = 0x1D000000;
// Leaves room for 0x100000 (1048576) handles. Numbers are not reused after a table is destroyed,
// so a stale handle does not come to mean another table.
constexpr uintptr_t HandleLimit = 0x1D100000;
// A command at or above this is a system-menu command (SC_*).
constexpr WORD FirstSystemCommand = 0xF000;

struct Table {
  std::vector<ACCEL> Entries;
  bool Loaded = false; // a module's: shared, not destroyed
};

// Lock guards the three members after it. Loaded maps a resource to its handle, so loading the
// same resource again gives the same handle.
struct Tables {
  std::mutex Lock;
  std::map<uintptr_t, Table> ByHandle;
  std::map<const TaviskResource *, uintptr_t> Loaded;
  uintptr_t Next = HandleBase;
};

Tables &tables() {
  static Tables *T = new Tables; // never destroyed: used from any thread
  return *T;
}

// Takes the lock itself, so a caller must not hold it: std::mutex cannot be locked twice by one
// thread.
HACCEL add(std::vector<ACCEL> Entries, bool Loaded) {
  Tables &T = tables();
  std::lock_guard<std::mutex> Guard(T.Lock);
  if (T.Next >= HandleLimit) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const uintptr_t Handle = T.Next++;
  T.ByHandle[Handle] = Table{std::move(Entries), Loaded};
  return reinterpret_cast<HACCEL>(Handle);
}

// Returns a copy, so the entries stay valid after the lock is let go even if another thread
// destroys the table. Found tells an unknown handle from a table with no entries.
std::vector<ACCEL> entriesOf(HACCEL Handle, bool &Found) {
  Tables &T = tables();
  std::lock_guard<std::mutex> Guard(T.Lock);
  auto It = T.ByHandle.find(reinterpret_cast<uintptr_t>(Handle));
  Found = It != T.ByHandle.end();
  return Found ? It->second.Entries : std::vector<ACCEL>{};
}

// The top bit of the 16-bit key state means the key is down; the low bit, the toggle state, is
// masked off.
bool down(int Key) { return (GetKeyState(Key) & 0x8000) != 0; }

// A virtual-key entry answers key-down messages and a character entry answers typed characters. An
// entry for Ctrl+S with FVIRTKEY does not match Ctrl+Shift+S, because the Shift state has to agree
// as well.
bool matches(const ACCEL &A, const MSG &M) {
  const bool KeyMessage = M.message == WM_KEYDOWN || M.message == WM_SYSKEYDOWN;
  const bool CharMessage = M.message == WM_CHAR || M.message == WM_SYSCHAR;
  if (A.fVirt & FVIRTKEY) {
    if (!KeyMessage || A.key != static_cast<WORD>(M.wParam))
      return false;
    // Every modifier named is down, and no other.
    return down(VK_SHIFT) == bool(A.fVirt & FSHIFT) &&
           down(VK_CONTROL) == bool(A.fVirt & FCONTROL) && down(VK_MENU) == bool(A.fVirt & FALT);
  }
  // A character entry: the character typed, Alt only for the system form.
  return CharMessage && A.key == static_cast<WORD>(M.wParam) &&
         (M.message == WM_SYSCHAR) == bool(A.fVirt & FALT);
}

} // namespace

extern "C" {

HACCEL LoadAccelerators(HINSTANCE Instance, LPCSTR Name) {
  const TaviskResource *R = tavisk::kernel::findResource(Instance, RT_ACCELERATOR, Name);
  if (!R)
    return nullptr;
  Tables &T = tables();
  {
    // Held for the look-up alone and released before add(), which locks again.
    std::lock_guard<std::mutex> Guard(T.Lock);
    if (auto It = T.Loaded.find(R); It != T.Loaded.end())
      return reinterpret_cast<HACCEL>(It->second);
  }
  // The resource is read as an array of ACCEL, and the division drops any incomplete entry at its
  // end.
  const auto *First = static_cast<const ACCEL *>(R->Data);
  HACCEL Handle = add(std::vector<ACCEL>(First, First + R->Size / sizeof(ACCEL)), true);
  if (!Handle)
    return nullptr;
  std::lock_guard<std::mutex> Guard(T.Lock);
  auto [It, Added] = T.Loaded.emplace(R, reinterpret_cast<uintptr_t>(Handle));
  // Another thread may have loaded the same resource between the two locks. Its handle then stays
  // in the map, the table made here is discarded, and both callers get the same handle.
  if (!Added)
    T.ByHandle.erase(reinterpret_cast<uintptr_t>(Handle));
  return reinterpret_cast<HACCEL>(It->second);
}

HACCEL CreateAcceleratorTable(LPACCEL Entries, int Count) {
  if (!Entries || Count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return add(std::vector<ACCEL>(Entries, Entries + Count), false);
}

BOOL DestroyAcceleratorTable(HACCEL Handle) {
  Tables &T = tables();
  std::lock_guard<std::mutex> Guard(T.Lock);
  auto It = T.ByHandle.find(reinterpret_cast<uintptr_t>(Handle));
  if (It == T.ByHandle.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A loaded table may be in use by other callers with the same handle, so destroying it succeeds
  // without removing it.
  if (!It->second.Loaded)
    T.ByHandle.erase(It);
  return TRUE;
}

int CopyAcceleratorTable(HACCEL Handle, LPACCEL Entries, int Count) {
  bool Found = false;
  std::vector<ACCEL> All = entriesOf(Handle, Found);
  if (!Found) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // With no buffer the call reports how many entries there are, so a caller can size one.
  if (!Entries)
    return static_cast<int>(All.size());
  // For a table of 3, a Count of 2 copies 2 and a Count of 10 copies 3. A negative Count is raised
  // to 0 below and copies nothing.
  const int Copied = std::min(Count, static_cast<int>(All.size()));
  std::copy_n(All.begin(), std::max(Copied, 0), Entries);
  return std::max(Copied, 0);
}

int TranslateAccelerator(HWND Window, HACCEL Handle, LPMSG Msg) {
  if (!Msg || !IsWindow(Window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  bool Found = false;
  // Working on a copy means the lock is not held during the SendMessage calls below, whose
  // handlers may call back into these functions.
  const std::vector<ACCEL> Entries = entriesOf(Handle, Found);
  if (!Found) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // The first entry that matches wins, so the order of entries matters when two share a key.
  auto It = std::find_if(Entries.begin(), Entries.end(),
                         [&](const ACCEL &A) { return matches(A, *Msg); });
  if (It == Entries.end())
    return 0;
  // A disabled or grayed menu item's key does nothing, but is taken.
  if (!tavisk::user::menus::acceleratorAllowed(Window, It->cmd))
    return 1;
  // System commands such as SC_CLOSE (0xF060) go out as WM_SYSCOMMAND. Others go out as WM_COMMAND
  // with 1 in the high word, which marks an accelerator, where a menu choice has 0.
  if (It->cmd >= FirstSystemCommand)
    SendMessage(Window, WM_SYSCOMMAND, It->cmd, 0);
  else
    SendMessage(Window, WM_COMMAND, MAKEWPARAM(It->cmd, 1), 0);
  return 1;
}
}
