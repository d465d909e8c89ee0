/*
 * Keeps the clipboard in an SQLite store, so each call is a short piece of work on tables that
 * other processes see too. OpenClipboard claims the single opener row, EmptyClipboard clears the
 * formats and records the owner, SetClipboardData and GetClipboardData move bytes in and out, and
 * CloseClipboard gives the row up. Calls that need the clipboard open test a flag of the calling
 * thread, not the store. Memory blocks stay local: those given are listed per process, those
 * answered per thread, and each list has its own moment of freeing.
 */
#include "platform/user/clipboard.h"
#include "platform/user/user.h"

#include "platform/kernel/errors.h"
#include "platform/user/internal/process_identity.h"
#include "platform/user/internal/root_store.h"

#include <cstring>
#include <vector>

namespace tavisk::user {

// One row of "opener" at most: the thread that has the clipboard open, and
// the window it opened it for. "owner" is the window that last emptied it.
static const char *const ClipboardSchema =
    "CREATE TABLE IF NOT EXISTS opener(k INTEGER PRIMARY KEY CHECK(k = 0), pid INTEGER NOT NULL,"
    "  start INTEGER NOT NULL, tid INTEGER NOT NULL, window INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS owner(k INTEGER PRIMARY KEY CHECK(k = 0),"
    "  window INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS formats(seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  format INTEGER NOT NULL UNIQUE, data BLOB NOT NULL);";

namespace {
// What this thread holds: whether it has the clipboard open, and the blocks
// GetClipboardData handed it.
struct ThreadClipboard {
  bool Open = false;
  std::vector<HGLOBAL> Answered;
  // A thread that ends without opening the clipboard again still frees the blocks it was answered.
  ~ThreadClipboard() {
    for (HGLOBAL H : Answered)
      GlobalFree(H);
  }
};
thread_local ThreadClipboard Mine;

// Blocks given by SetClipboardData in this process, freed at its next
// EmptyClipboard (the bytes live in the store).
std::vector<HGLOBAL> &givenBlocks() {
  static auto *Given = new std::vector<HGLOBAL>;
  return *Given;
}
} // namespace

static std::unique_ptr<Store> openStore() {
  return Store::open("clipboard", "clipboard.sqlite", ClipboardSchema);
}

// Handles go through uintptr_t so that they fit an INTEGER column and come back as the same value.
static int64_t numberOf(HWND W) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(W)); }
static HWND windowOf(int64_t N) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(N)); }

// The opener when it is still running.
static std::optional<std::pair<Holder, int64_t>> liveOpener(Store &S) {
  // A row left by a dead thread is only ignored here; it stays until the next open replaces it or
  // a close deletes it.
  Statement Get(S.db(), "SELECT pid, start, tid, window FROM opener WHERE k = 0");
  if (Get.step() != SQLITE_ROW)
    return std::nullopt;
  Holder H{Get.integer(0), Get.integer(1), Get.integer(2)};
  if (!holderAlive(H))
    return std::nullopt;
  return std::make_pair(H, Get.integer(3));
}

// Called only after an open has succeeded, so a refused OpenClipboard leaves the earlier answers
// valid.
static void freeAnswered() {
  for (HGLOBAL H : Mine.Answered)
    GlobalFree(H);
  Mine.Answered.clear();
}

// Name T explicitly where Value is nullptr or a bare 0, or it is deduced as the wrong type:
// fail<HANDLE>(Error, nullptr).
template <typename T> static T fail(DWORD Error, T Value) {
  SetLastError(Error);
  return Value;
}

} // namespace tavisk::user

using namespace tavisk::user;

extern "C" {

UINT RegisterClipboardFormat(LPCSTR Name) {
  if (!Name || !*Name)
    return fail<UINT>(ERROR_INVALID_PARAMETER, 0);
  return RegisterWindowMessage(Name);
}

BOOL OpenClipboard(HWND Owner) {
  std::unique_ptr<Store> S = openStore();
  // The transaction spans both the look at the opener and the claim, which belong together: the
  // claim rests on what the look found.
  if (!S || !S->begin())
    return fail(ERROR_GEN_FAILURE, FALSE);
  const Holder Me = currentHolder();
  if (auto Opener = liveOpener(*S)) {
    const Holder &H = Opener->first;
    // The thread that already has it open may open it again. Nothing is counted: the row takes the
    // new window, and one CloseClipboard ends it.
    if (H.Pid != Me.Pid || H.Tid != Me.Tid)
      return fail(ERROR_ACCESS_DENIED, FALSE);
  }
  if (!Statement(S->db(), "INSERT OR REPLACE INTO opener(k, pid, start, tid, window)"
                          " VALUES(0, ?1, ?2, ?3, ?4)")
           .bind(1, Me.Pid)
           .bind(2, Me.Start)
           .bind(3, Me.Tid)
           .bind(4, numberOf(Owner))
           .run() ||
      !S->commit())
    return fail(ERROR_GEN_FAILURE, FALSE);
  freeAnswered();
  Mine.Open = true;
  return TRUE;
}

// Frees no blocks: what GetClipboardData answered stays usable after the close.
BOOL CloseClipboard(void) {
  if (!Mine.Open)
    return fail(ERROR_CLIPBOARD_NOT_OPEN, FALSE);
  Mine.Open = false;
  std::unique_ptr<Store> S = openStore();
  if (!S || !Statement(S->db(), "DELETE FROM opener").run())
    return fail(ERROR_GEN_FAILURE, FALSE);
  return TRUE;
}

BOOL EmptyClipboard(void) {
  if (!Mine.Open)
    return fail(ERROR_CLIPBOARD_NOT_OPEN, FALSE);
  std::unique_ptr<Store> S = openStore();
  if (!S || !S->begin())
    return fail(ERROR_GEN_FAILURE, FALSE);
  // Stays 0 when the clipboard was opened for no window; GetClipboardOwner then answers null.
  int64_t Window = 0;
  if (auto Opener = liveOpener(*S))
    Window = Opener->second;
  // Contents and owner change in one commit, so nobody sees an emptied clipboard with its former
  // owner.
  if (!Statement(S->db(), "DELETE FROM formats").run() ||
      !Statement(S->db(), "INSERT OR REPLACE INTO owner(k, window) VALUES(0, ?1)")
           .bind(1, Window)
           .run() ||
      !S->commit())
    return fail(ERROR_GEN_FAILURE, FALSE);
  // Only after the commit: if the store fails, the contents remain and so do their blocks. Blocks
  // given in other processes are not in this list.
  for (HGLOBAL H : givenBlocks())
    GlobalFree(H);
  givenBlocks().clear();
  return TRUE;
}

HANDLE SetClipboardData(UINT Format, HANDLE Memory) {
  if (!Mine.Open)
    return fail<HANDLE>(ERROR_CLIPBOARD_NOT_OPEN, nullptr);
  if (!Format || !Memory)
    return fail<HANDLE>(ERROR_INVALID_PARAMETER, nullptr);
  // Only global memory blocks are data here; GlobalLock refuses anything
  // else with ERROR_INVALID_HANDLE.
  const SIZE_T Size = GlobalSize(Memory);
  const void *Bytes = GlobalLock(Memory);
  if (!Bytes)
    return nullptr;
  std::unique_ptr<Store> S = openStore();
  // The old row goes first because format is UNIQUE. The new row gets a higher seq, so setting a
  // format again moves it to the end: setting 1, 13, 1 enumerates as 13, 1.
  bool Stored = S && S->begin() &&
                Statement(S->db(), "DELETE FROM formats WHERE format = ?1").bind(1, Format).run() &&
                Statement(S->db(), "INSERT INTO formats(format, data) VALUES(?1, ?2)")
                    .bind(1, Format)
                    .bindBlob(2, Bytes, Size)
                    .run() &&
                S->commit();
  GlobalUnlock(Memory);
  if (!Stored)
    return fail<HANDLE>(ERROR_GEN_FAILURE, nullptr);
  // Ownership passes only here. On every failure above, the block is still the caller's to free.
  givenBlocks().push_back(Memory);
  return Memory;
}

HANDLE GetClipboardData(UINT Format) {
  if (!Mine.Open)
    return fail<HANDLE>(ERROR_CLIPBOARD_NOT_OPEN, nullptr);
  std::unique_ptr<Store> S = openStore();
  if (!S)
    return nullptr;
  Statement Get(S->db(), "SELECT data FROM formats WHERE format = ?1");
  if (Get.bind(1, Format).step() != SQLITE_ROW)
    return fail<HANDLE>(ERROR_NOT_FOUND, nullptr);
  std::vector<uint8_t> Data = Get.blob(0);
  HGLOBAL Copy = GlobalAlloc(GMEM_MOVEABLE, Data.size());
  if (!Copy)
    return nullptr;
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!Data.empty()) {
    std::memcpy(GlobalLock(Copy), Data.data(), Data.size());
    GlobalUnlock(Copy);
  }
  // Each call makes a new block, even for the same format. The caller must not free it, since this
  // list will.
  Mine.Answered.push_back(Copy);
  return Copy;
}

BOOL IsClipboardFormatAvailable(UINT Format) {
  std::unique_ptr<Store> S = openStore();
  return S && Statement(S->db(), "SELECT 1 FROM formats WHERE format = ?1").bind(1, Format).step() ==
                  SQLITE_ROW;
}

UINT EnumClipboardFormats(UINT Format) {
  if (!Mine.Open)
    return fail<UINT>(ERROR_CLIPBOARD_NOT_OPEN, 0);
  std::unique_ptr<Store> S = openStore();
  if (!S)
    return 0;
  // With formats 13 and 1 stored in that order, 0 gives 13, 13 gives 1 and 1 gives 0. For a format
  // not stored, the inner query is NULL, no row compares greater, and the enumeration ends.
  Statement Next(S->db(), Format == 0
                              ? "SELECT format FROM formats ORDER BY seq LIMIT 1"
                              : "SELECT format FROM formats WHERE seq > "
                                "(SELECT seq FROM formats WHERE format = ?1) ORDER BY seq LIMIT 1");
  if (Format)
    Next.bind(1, Format);
  if (Next.step() != SQLITE_ROW)
    return fail<UINT>(ERROR_SUCCESS, 0);
  return static_cast<UINT>(Next.integer(0));
}

int CountClipboardFormats(void) {
  std::unique_ptr<Store> S = openStore();
  if (!S)
    return 0;
  Statement Count(S->db(), "SELECT COUNT(*) FROM formats");
  // A store that fails also counts as 0, so 0 does not prove the clipboard empty.
  return Count.step() == SQLITE_ROW ? static_cast<int>(Count.integer(0)) : 0;
}

HWND GetClipboardOwner(void) {
  std::unique_ptr<Store> S = openStore();
  if (!S)
    return nullptr;
  Statement Get(S->db(), "SELECT window FROM owner WHERE k = 0");
  if (Get.step() != SQLITE_ROW)
    return nullptr;
  HWND W = windowOf(Get.integer(0));
  // The owner row outlives its window, so a window destroyed since then is not reported.
  return IsWindow(W) ? W : nullptr;
}

// Null has two meanings: nobody has the clipboard open, or its opener named no window.
HWND GetOpenClipboardWindow(void) {
  std::unique_ptr<Store> S = openStore();
  if (!S)
    return nullptr;
  auto Opener = liveOpener(*S);
  return Opener ? windowOf(Opener->second) : nullptr;
}

} // extern "C"
