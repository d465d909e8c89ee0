/*
 * Keeps tray icons as rows of an SQLite table, one per owner window and id, and turns clicks and
 * host restarts into posted messages. Shell_NotifyIcon checks the caller's record, opens the
 * store, begins a transaction, sweeps out icons of dead windows, and then reads, changes and
 * writes the one icon the record names. trayIcons sweeps in the same way and lists what is left,
 * while clickTrayIcon just reads. No icon state is held in memory between calls: each entry point
 * opens the store anew.
 */
#include "platform/shell/tray.h"

#include "platform/kernel/errors.h"
#include "platform/user/internal/root_store.h"
#include "platform/shell/internal/text.h"

namespace tavisk::shell {

using user::Statement;
using user::Store;

// seq records the order of adding, which trayIcons sorts by. UNIQUE(owner, id) makes the database
// itself refuse a second row for the same icon, behind the check made before an insert.
static const char *const TraySchema =
    "CREATE TABLE IF NOT EXISTS icons("
    "  seq INTEGER PRIMARY KEY AUTOINCREMENT, owner INTEGER NOT NULL, id INTEGER NOT NULL,"
    "  callback INTEGER NOT NULL, icon INTEGER NOT NULL, tip TEXT NOT NULL,"
    "  state INTEGER NOT NULL, version INTEGER NOT NULL, info TEXT NOT NULL,"
    "  info_title TEXT NOT NULL, UNIQUE(owner, id));";

// Window handles are stored as 64-bit integers. The two functions are inverses, so a row's owner
// can go back to IsWindow and PostMessage.
static int64_t numberOf(HWND W) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(W)); }
static HWND windowOf(int64_t N) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(N)); }

// How much of the caller's record its size says is there: the tip field's
// size, or 0 for a size no form of the record has.
static size_t tipCapacity(DWORD Size) {
  struct Form {
    size_t Size, Tip;
  };
  // The sizes of the same forms built for 32-bit (88, 488, 504, 508) are
  // what older programs pass; 504 is also the second form's size here.
  static constexpr Form Forms[] = {
      {88, 64},  {NOTIFYICONDATA_V1_SIZE, 64},  {488, 128},
      {504, 128}, {508, 128}, {NOTIFYICONDATA_V2_SIZE, 128},
      {NOTIFYICONDATA_V3_SIZE, 128}, {sizeof(NOTIFYICONDATA), 128},
  };
  // Sizes must match exactly. The list may hold the same size twice; the first match wins, which
  // does no harm as equal sizes carry equal tip lengths.
  for (const Form &F : Forms)
    if (F.Size == Size)
      return F.Tip;
  return 0;
}

// Removes the icons whose owner window is gone: the tray host finds them
// out when it next looks, as the platform's does when the mouse passes.
static void sweepDeadOwners(Store &S) {
  // Dead owners are gathered first and deleted after the SELECT is closed, so the table does not
  // change under a running query.
  std::vector<int64_t> Dead;
  {
    Statement Owners(S.db(), "SELECT DISTINCT owner FROM icons");
    while (Owners.step() == SQLITE_ROW)
      if (!IsWindow(windowOf(Owners.integer(0))))
        Dead.push_back(Owners.integer(0));
  }
  for (int64_t Owner : Dead)
    Statement(S.db(), "DELETE FROM icons WHERE owner = ?1").bind(1, Owner).run();
}

// Looks up one icon by its key; nullopt means there is no such row. The column numbers below
// follow the order of the SELECT list, so the two must be changed together.
static std::optional<TrayIcon> readIcon(Store &S, HWND Owner, UINT Id) {
  Statement Get(S.db(), "SELECT callback, icon, tip, state, version, info, info_title "
                        "FROM icons WHERE owner = ?1 AND id = ?2");
  Get.bind(1, numberOf(Owner)).bind(2, Id);
  if (Get.step() != SQLITE_ROW)
    return std::nullopt;
  TrayIcon I;
  I.Owner = Owner;
  I.Id = Id;
  I.CallbackMessage = static_cast<UINT>(Get.integer(0));
  I.Icon = static_cast<uint64_t>(Get.integer(1));
  I.Tip = Get.text(2);
  I.State = static_cast<DWORD>(Get.integer(3));
  I.Version = static_cast<UINT>(Get.integer(4));
  I.Info = Get.text(5);
  I.InfoTitle = Get.text(6);
  return I;
}

// Both statements use the same parameter numbers, ?1 and ?2 for the key and ?3 to ?9 for the
// fields, so one chain of binds serves insert and update.
static bool writeIcon(Store &S, const TrayIcon &I, bool Insert) {
  Statement Put(S.db(), Insert ? "INSERT INTO icons(owner, id, callback, icon, tip, state, version,"
                                 " info, info_title) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"
                               : "UPDATE icons SET callback = ?3, icon = ?4, tip = ?5, state = ?6,"
                                 " version = ?7, info = ?8, info_title = ?9"
                                 " WHERE owner = ?1 AND id = ?2");
  return Put.bind(1, numberOf(I.Owner))
      .bind(2, I.Id)
      .bind(3, I.CallbackMessage)
      .bind(4, static_cast<int64_t>(I.Icon))
      .bind(5, I.Tip)
      .bind(6, I.State)
      .bind(7, I.Version)
      .bind(8, I.Info)
      .bind(9, I.InfoTitle)
      .run();
}

// Takes the fields the flags name from the caller's record into the icon.
static void applyFields(TrayIcon &I, const NOTIFYICONDATA &D, size_t TipSize) {
  // A field whose flag is missing keeps what the icon had: the stored value on a modify, the
  // TrayIcon default on an add.
  if (D.uFlags & NIF_MESSAGE)
    I.CallbackMessage = D.uCallbackMessage;
  if (D.uFlags & NIF_ICON)
    I.Icon = reinterpret_cast<uintptr_t>(D.hIcon);
  if (D.uFlags & NIF_TIP)
    I.Tip = fieldText(D.szTip, TipSize);
  // The first form of the record ends at the tip.
  if (TipSize == 64)
    return;
  // Changes just the bits in the mask. With State 3, mask 1 and dwState 0 the result is (3 & ~1) |
  // 0 = 2: the first bit is cleared and the second stays.
  if (D.uFlags & NIF_STATE)
    I.State = (I.State & ~D.dwStateMask) | (D.dwState & D.dwStateMask);
  if (D.uFlags & NIF_INFO) {
    I.Info = fieldText(D.szInfo, sizeof D.szInfo);
    I.InfoTitle = fieldText(D.szInfoTitle, sizeof D.szInfoTitle);
  }
}

static BOOL fail(DWORD Error) {
  SetLastError(Error);
  return FALSE;
}

} // namespace tavisk::shell

using namespace tavisk::shell;

extern "C" BOOL Shell_NotifyIcon(DWORD Message, PNOTIFYICONDATA Data) {
  if (!Data)
    return fail(ERROR_INVALID_PARAMETER);
  // cbSize is judged before other fields are read, since it tells how much of the record the
  // caller really has.
  const size_t TipSize = tipCapacity(Data->cbSize);
  if (!TipSize)
    return fail(ERROR_INVALID_PARAMETER);
  if (Message > NIM_SETVERSION)
    return fail(ERROR_INVALID_PARAMETER);
  if (!IsWindow(Data->hWnd))
    return fail(ERROR_INVALID_WINDOW_HANDLE);
  std::unique_ptr<Store> S = Store::open("shell", "tray.sqlite", TraySchema);
  // The sweep, the look-up and the write below run inside this one transaction; a change is
  // reported as done after commit() succeeds.
  if (!S || !S->begin())
    return fail(ERROR_GEN_FAILURE);
  sweepDeadOwners(*S);
  std::optional<TrayIcon> Old = readIcon(*S, Data->hWnd, Data->uID);
  if (Message == NIM_ADD) {
    if (Old)
      return fail(ERROR_ALREADY_EXISTS);
    // Starts from the defaults, so an icon added without NIF_MESSAGE has callback 0 and
    // clickTrayIcon refuses it.
    TrayIcon I;
    I.Owner = Data->hWnd;
    I.Id = Data->uID;
    applyFields(I, *Data, TipSize);
    if (!writeIcon(*S, I, true) || !S->commit())
      return fail(ERROR_GEN_FAILURE);
    return TRUE;
  }
  if (!Old)
    return fail(ERROR_NOT_FOUND);
  switch (Message) {
  case NIM_MODIFY:
    applyFields(*Old, *Data, TipSize);
    break;
  case NIM_SETVERSION:
    // The first form ends at the tip, so there is no uVersion in it to read.
    if (TipSize == 64 || Data->uVersion > NOTIFYICON_VERSION_4)
      return fail(ERROR_INVALID_PARAMETER);
    Old->Version = Data->uVersion;
    break;
  // Succeeds once the icon is known to exist; nothing is stored and no message goes out.
  case NIM_SETFOCUS:
    return TRUE;
  // Commits and returns by itself, because the shared write below would try to update the row just
  // removed.
  case NIM_DELETE:
    if (!Statement(S->db(), "DELETE FROM icons WHERE owner = ?1 AND id = ?2")
             .bind(1, numberOf(Data->hWnd))
             .bind(2, Data->uID)
             .run() ||
        !S->commit())
      return fail(ERROR_GEN_FAILURE);
    return TRUE;
  }
  // Reached by NIM_MODIFY and NIM_SETVERSION, which changed the copy in Old; the whole row is
  // written back.
  if (!writeIcon(*S, *Old, false) || !S->commit())
    return fail(ERROR_GEN_FAILURE);
  return TRUE;
}

namespace tavisk::shell {

std::vector<TrayIcon> trayIcons() {
  std::vector<TrayIcon> Out;
  std::unique_ptr<Store> S = Store::open("shell", "tray.sqlite", TraySchema);
  // A store that cannot be opened gives an empty list, which callers cannot tell from an empty
  // tray.
  if (!S || !S->begin())
    return Out;
  sweepDeadOwners(*S);
  // The keys are read out first so that this query is closed before readIcon runs a query of its
  // own for each of them.
  std::vector<std::pair<int64_t, int64_t>> Keys;
  {
    Statement All(S->db(), "SELECT owner, id FROM icons ORDER BY seq");
    while (All.step() == SQLITE_ROW)
      Keys.emplace_back(All.integer(0), All.integer(1));
  }
  for (auto [Owner, Id] : Keys)
    if (std::optional<TrayIcon> I = readIcon(*S, windowOf(Owner), static_cast<UINT>(Id)))
      Out.push_back(*I);
  // Keeps the sweep's deletions. The list is already complete, so the result does not depend on
  // the commit.
  S->commit();
  return Out;
}

BOOL clickTrayIcon(HWND Owner, UINT Id, UINT Mouse, POINT At) {
  std::optional<TrayIcon> I;
  // The store lives just for this statement and is closed before the message is posted. A store
  // that fails to open ends as "not found" too.
  if (std::unique_ptr<Store> S = Store::open("shell", "tray.sqlite", TraySchema))
    I = readIcon(*S, Owner, Id);
  if (!I)
    return fail(ERROR_NOT_FOUND);
  if (!I->CallbackMessage)
    return fail(ERROR_INVALID_PARAMETER);
  // With the point (10, 20), message 515 and id 100, wParam is 20 * 65536 + 10 = 1310730 and
  // lParam is 100 * 65536 + 515 = 6554115. Each half holds 16 bits, so a larger id loses its upper
  // part here.
  if (I->Version >= NOTIFYICON_VERSION_4)
    return PostMessage(Owner, I->CallbackMessage, MAKEWPARAM(At.x, At.y), MAKELPARAM(Mouse, Id));
  return PostMessage(Owner, I->CallbackMessage, Id, static_cast<LPARAM>(Mouse));
}

int restartTrayHost() {
  // The rows go before anyone is told. In the other order, a program quick to add its icon again
  // could be refused as a duplicate or have the new icon wiped.
  if (std::unique_ptr<Store> S = Store::open("shell", "tray.sqlite", TraySchema))
    Statement(S->db(), "DELETE FROM icons").run();
  const UINT Created = RegisterWindowMessage("TaskbarCreated");
  if (!Created)
    return 0;
  // The message number and the count travel through EnumWindows' LPARAM, since the callback
  // captures nothing. The pair outlives the enumeration, which finishes before EnumWindows
  // returns.
  std::pair<UINT, int> Told(Created, 0);
  EnumWindows(
      [](HWND W, LPARAM Param) -> BOOL {
        auto *P = reinterpret_cast<std::pair<UINT, int> *>(Param);
        // A window counts as told when the post succeeds; a failed post does not stop the walk.
        if (PostMessage(W, P->first, 0, 0))
          ++P->second;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Told));
  return Told.second;
}

} // namespace tavisk::shell
