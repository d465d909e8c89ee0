/*
 * Gives the process one view of the shared table of mounted media, and fills the table when this
 * process is the one that made the mapping. The first successful call maps it and later calls hand
 * back the same pointer. A mutex inside the process guards only the making and closing of the
 * view; the entries themselves rely on the named lock that the caller holds. The set-up entry
 * point takes that lock, makes sure of the cache directory and then opens the table, in that
 * order.
 */
#include "vaultdb/extmedia/ext_media_table.h"

#include "vaultdb/core/kavo_report.h"
#include "vaultdb/core/kavo_sync.h"
#include "vaultdb/core/process_objects.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/extmedia/ext_cache.h"
#include "vaultdb/extmedia/ext_drive.h"
#include "vaultdb/extmedia/ext_pending.h"
#include "vaultdb/vaultdb.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vaultdb {

namespace {

// The mapping and its view live as long as the process: the table must
// outlive every registration, and a process that ends drops both.
struct TableView {
  std::mutex Mutex;
  CKavoFileMapping Mapping;
  CKavoFileView View;
};

void closeTableView();
// The state is allocated once and never deleted, so it stays valid for closeTableView however late
// that runs.
TableView &tableView() {
  static TableView *View = [] {
    keepsProcessObjects(closeTableView);
    return new TableView;
  }();
  return *View;
}

constexpr DWORD TableBytes = sizeof(ExtMediaTableInfo) * ExtMediaLetters;
// Every process maps the same bytes, so the entry layout must stay fixed: 26 entries of 444 bytes
// make 11544.
static_assert(TableBytes == 11544);

void closeTableView() {
  TableView &State = tableView();
  std::lock_guard<std::mutex> Guard(State.Mutex);
  State.View.Unmap();
  if (HANDLE Mapping = State.Mapping.Detach())
    CloseHandle(Mapping);
}

} // namespace

ExtMediaTableInfo blankExtEntry(char Letter) {
  ExtMediaTableInfo Entry{};
  Entry.TapelibID = extTapelibID(Letter);
  return Entry;
}

DWORD openExtMediaTable(HWND Window, ExtMediaTableInfo *&Table) {
  TableView &State = tableView();
  bool Created = false;
  {
    std::lock_guard<std::mutex> Guard(State.Mutex);
    if (!State.View.Get()) {
      CKavoSecurityAttributes Everyone(KavoFileAccessMask);
      if (!State.Mapping.Create(INVALID_HANDLE_VALUE, Everyone.Get(), PAGE_READWRITE, 0, TableBytes,
                                ExtMediaTableName)) {
        reportError("MMFの作成に失敗\n");
        return KAVO_E_EXT_TABLE_CREATE;
      }
      if (!State.View.Map(State.Mapping.GetHandle(), FILE_MAP_ALL_ACCESS, 0, 0, TableBytes)) {
        // With the handle dropped and no view stored, a later call starts again from Create.
        CloseHandle(State.Mapping.Detach());
        reportError("MMFのmapに失敗\n");
        return KAVO_E_EXT_TABLE_MAP;
      }
      // True only in the call that made a mapping no other process had; a repeated call skips this
      // block and leaves the entries as they are.
      Created = !State.Mapping.AlreadyExisted();
    }
    Table = static_cast<ExtMediaTableInfo *>(State.View.Get());
  }
  if (!Created)
    return KAVO_OK;
  // The first process: every mount state of an earlier session is gone, so
  // are the index copies made for it.
  for (int I = 0; I < ExtMediaLetters; ++I)
    Table[I] = blankExtEntry(char('A' + I));
  for (char Letter = 'A'; Letter <= 'Z'; ++Letter)
    deleteExtCacheFiles(Letter);
  rehashAllExtDrives(Window, Table, false);
  // A blank entry has major version 0, so placeholders are looked for only on drives where the
  // rehash before this loop filled in a version.
  for (int I = 0; I < ExtMediaLetters; ++I)
    if (Table[I].Version.Major != 0)
      deleteStalePlaceholders(char('A' + I));
  return KAVO_OK;
}

ExtMediaTableInfo &extEntry(ExtMediaTableInfo *Table, char Letter) { return Table[Letter - 'A']; }

char extDriveLetter(const char *Drive) {
  if (!Drive)
    return 0;
  // "d:\" gives 'D' and "7:" gives 0; the terminator of an empty text is outside both ranges and
  // gives 0 too.
  char Letter = Drive[0];
  if (Letter >= 'a' && Letter <= 'z')
    Letter = char(Letter - 'a' + 'A');
  return Letter >= 'A' && Letter <= 'Z' ? Letter : 0;
}

ExtMediaTableInfo *copyExtEntry(const ExtMediaTableInfo &Entry) {
  auto *Copy = static_cast<ExtMediaTableInfo *>(std::malloc(sizeof(ExtMediaTableInfo)));
  if (Copy)
    std::memcpy(Copy, &Entry, sizeof(Entry));
  return Copy;
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoOpenExtMediaTable(HWND Window) {
  NamedMutexUse Lock(ExtMediaMutexName);
  if (Lock.Result() != 0)
    return KAVO_E_SETUP_LOCK_TIMEOUT;
  if (_KavoEnsureCacheDirectory(Window, nullptr) != 0)
    return KAVO_E_SETUP_FAILED;
  ExtMediaTableInfo *Table = nullptr;
  return openExtMediaTable(Window, Table) == 0 ? KAVO_OK : KAVO_E_SETUP_FAILED;
}

DWORD KavoFreeExtMediaTableInfo(HWND, void *Record) {
  std::free(Record);
  return KAVO_OK;
}
