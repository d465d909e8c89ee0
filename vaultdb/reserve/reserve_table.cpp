/*
 * Keeps the machine-wide table of reservations: makes and maps it, hands out and frees its slots,
 * fills it from the folders' files and answers reads by ID. Opening stores the mapping handle for
 * the process, and ReserveTableAccess then takes the table mutex and maps a view for a single
 * operation, so a process must open the table before it can reach it. A folder load builds its
 * result in a private copy and puts it back under that same mutex.
 */
#include "vaultdb/reserve/reserve_table.h"

#include "vaultdb/core/kavo_sync.h"
#include "vaultdb/core/platform.h"
#include "vaultdb/core/process_objects.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/reserve/reserve_file.h"
#include "vaultdb/reserve/reserve_objects.h"
#include "vaultdb/reserve/reserve_ops.h"
#include "vaultdb/reserve/reserve_tape_side.h"
#include "vaultdb/vaultdb.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace vaultdb {

// The process's mapping of the table and the number of users of it in this
// process. The mapping stays until the process ends: closing it while
// another thread maps a view would pull the table from under it.
struct ReserveTableObjects {
  std::mutex Mutex; // guards the members
  HANDLE Mapping = nullptr;
  uint32_t UseCount = 0;
};

static void closeTableMapping();
static ReserveTableObjects &tableObjects() {
  // Made on first use and not deleted, so the mutex in it stays valid for code that still runs
  // while static objects are being destroyed.
  static ReserveTableObjects *Objects = [] {
    keepsProcessObjects(closeTableMapping);
    return new ReserveTableObjects;
  }();
  return *Objects;
}

static void closeTableMapping() {
  ReserveTableObjects &Objects = tableObjects();
  std::lock_guard<std::mutex> Guard(Objects.Mutex);
  if (Objects.Mapping)
    CloseHandle(Objects.Mapping);
  Objects.Mapping = nullptr;
  Objects.UseCount = 0;
}

// The handle is copied out under the mutex but used after it is let go, which works because the
// mapping stays open until the process ends.
static HANDLE tableMapping() {
  std::lock_guard<std::mutex> Guard(tableObjects().Mutex);
  return tableObjects().Mapping;
}

int findFreeReserveSlot(const ReserveTableImage &Table) {
  // A cursor outside the table counts as 0. With NextSlot 798 the search tries 798, 799, 0, 1 and
  // so on, so a slot freed just behind the cursor, and with it its ID, is reused late.
  uint32_t From = Table.NextSlot < ReserveSlotCount ? Table.NextSlot : 0;
  for (uint32_t Step = 0; Step < ReserveSlotCount; ++Step) {
    uint32_t Slot = (From + Step) % ReserveSlotCount;
    if (!Table.SlotUsed[Slot])
      return int(Slot);
  }
  return -1;
}

// The slot must be free: nothing checks it here, and a used one would be counted twice. Slot 799
// gives ID 800 and sends the cursor back to 0.
void takeReserveSlot(ReserveTableImage &Table, uint32_t Slot, ReserveEntry Entry) {
  Entry.YoyakuID = Slot + 1;
  Table.Entries[Slot] = Entry;
  Table.SlotUsed[Slot] = 1;
  ++Table.UsedCount;
  Table.NextSlot = (Slot + 1) % ReserveSlotCount;
}

void freeReserveSlot(ReserveTableImage &Table, uint32_t Slot) {
  // Freeing a free slot must not lower UsedCount a second time.
  if (!Table.SlotUsed[Slot])
    return;
  std::memset(&Table.Entries[Slot], 0, sizeof(ReserveEntry));
  Table.SlotUsed[Slot] = 0;
  // The count is unsigned, so going below 0 would wrap to a huge number and make the table look
  // full.
  if (Table.UsedCount > 0)
    --Table.UsedCount;
}

void dropFolderEntries(ReserveTableImage &Table, uint32_t FolderID) {
  for (uint32_t Slot = 0; Slot < ReserveSlotCount; ++Slot)
    if (Table.SlotUsed[Slot] && Table.Entries[Slot].FolderID == FolderID)
      freeReserveSlot(Table, Slot);
  // Only folders 1 to 8 have a flag; folder 3's is at index 2.
  if (FolderID >= 1 && FolderID <= ReserveFolderCount)
    Table.FolderLoaded[FolderID - 1] = 0;
}

ReserveTableAccess::ReserveTableAccess(bool Write) {
  m_Lock.emplace(0);
  // The assignment is meant: a lock failure becomes this object's result. table() may be used only
  // while Result() is 0, since otherwise m_pTable is null.
  if ((m_Result = m_Lock->Result())) {
    m_Lock.reset();
    return;
  }
  HANDLE Mapping = tableMapping();
  m_pView = Mapping ? MapViewOfFile(Mapping, Write ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, sizeof(ReserveTableImage))
                    : nullptr;
  if (!m_pView) {
    m_Result = KAVO_E_RESERVE_VIEW;
    m_Lock.reset();
    return;
  }
  m_pTable = static_cast<ReserveTableImage *>(m_pView);
}

ReserveTableAccess::~ReserveTableAccess() { release(); }

// The view goes before the mutex, so this object holds no view of the table without the lock. The
// destructor may run this again after an early call, because the members are cleared.
void ReserveTableAccess::release() {
  if (m_pView)
    UnmapViewOfFile(m_pView);
  m_pView = nullptr;
  m_pTable = nullptr;
  m_Lock.reset();
}

DWORD readReservation(HWND, DWORD ReserveID, ReserveInfo **Info) {
  if (!Info)
    return KAVO_E_MISSING;
  ReserveTableAccess Access(false);
  if (Access.Result())
    return Access.Result();
  const ReserveTableImage &Table = Access.table();
  // The range is tested first because ReserveID - 1 is an index: ID 0 would wrap far outside the
  // array.
  if (ReserveID < 1 || ReserveID > ReserveSlotCount || Table.UsedCount == 0 || !Table.SlotUsed[ReserveID - 1])
    return KAVO_E_RESERVE_NOT_FOUND;
  // Zeroed, so that what is not copied below reads as 0. *Info is set only on success, and the
  // block then belongs to the caller.
  auto *Result = static_cast<ReserveInfo *>(std::calloc(1, sizeof(ReserveInfo)));
  if (!Result)
    return KAVO_E_NO_MEMORY;
  const ReserveEntry &Entry = Table.Entries[ReserveID - 1];
  // Copies the 56 bytes up to FolderID in one go, so both structures must keep the same layout
  // that far; the later fields are copied by name.
  std::memcpy(Result, &Entry, offsetof(ReserveEntry, FolderID));
  Result->FolderID = Entry.FolderID;
  Result->RecordNumber = Entry.RecordNumber;
  Result->VideoCapsuleID = Entry.VideoCapsuleID;
  *Info = Result;
  return 0;
}

// Loads folder f's file into a private copy of the table, which is written
// back only when the load completes: a failed load leaves the table as it was.
static DWORD loadFolder(HWND Window, uint32_t FolderID) {
  if (FolderID < 1 || FolderID > ReserveFolderCount)
    return KAVO_E_BAD_FOLDER_ID;
  if (DWORD Result = upgradeReserveFile(FolderID))
    return Result;
  ReserveTableAccess Access(true);
  if (Access.Result())
    return Access.Result();
  // The mutex stays held from this copy to the write-back; otherwise a change made by another
  // process in between would be overwritten. The image takes 68016 bytes, hence the heap.
  auto Copy = std::make_unique<ReserveTableImage>(Access.table());
  ReserveTableImage &Table = *Copy;
  // Without this a second load would list the folder's reservations twice.
  if (Table.FolderLoaded[FolderID - 1])
    dropFolderEntries(Table, FolderID);
  ReserveFileHeader Header;
  std::vector<ReserveRecord> Records;
  if (DWORD Result = readUsedReserveRecords(FolderID, Header, Records))
    return Result;
  // One pass over the tape table finds every record's tape. When that pass
  // fails (a lock time-out, a read error), nothing says a tape is gone: the
  // records stay in the file and are loaded at the next load.
  std::map<uint32_t, uint32_t> TapeOfCapsule;
  bool Known = Records.empty() || reserveTapeSide().tapesOfFolder(Window, FolderID, TapeOfCapsule) == 0;
  for (const ReserveRecord &Record : Records) {
    // A full table ends the loop without an error; the records not reached stay in the file.
    if (!Known || Table.UsedCount >= ReserveSlotCount)
      break;
    auto Tape = TapeOfCapsule.find(Record.VideoCapsuleID);
    if (Tape == TapeOfCapsule.end()) {
      removeReserveFileRecord(FolderID, Record.Number);
      continue;
    }
    int Slot = findFreeReserveSlot(Table);
    if (Slot < 0)
      return KAVO_E_RESERVE_FULL;
    takeReserveSlot(Table, uint32_t(Slot), entryFromRecord(Record, Tape->second, FolderID));
  }
  Table.FolderLoaded[FolderID - 1] = 1;
  // Count, flags, cursor and entries go back together, so the shared table gets the complete load
  // or nothing of it.
  std::memcpy(&Access.table(), &Table, sizeof Table);
  return 0;
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoOpenReserveTable(HWND) {
  ReserveTableObjects &Objects = tableObjects();
  std::lock_guard<std::mutex> Guard(Objects.Mutex);
  // Only the first user sets things up, and the count rises only when that worked, so a failed
  // open can simply be tried again.
  if (Objects.UseCount == 0) {
    if (DWORD Result = createReserveMutexes())
      return Result;
    // A mapping left from an earlier open and close is used again.
    if (!Objects.Mapping) {
      CKavoSecurityAttributes Everyone(KavoFileAccessMask);
      HANDLE Mapping = CreateFileMapping(INVALID_HANDLE_VALUE, Everyone.Get(), PAGE_READWRITE, 0,
                                         sizeof(ReserveTableImage), ReserveTableName);
      if (!Mapping)
        return KAVO_E_RESERVE_MAPPING;
      // Must directly follow the creation, before another call can change the last error. Only the
      // maker of the mapping zeroes it; doing so on an existing one would wipe the reservations of
      // running processes.
      bool Existed = GetLastError() == ERROR_ALREADY_EXISTS;
      if (!Existed) {
        ReserveLock Lock(0);
        if (Lock.Result()) {
          CloseHandle(Mapping);
          return Lock.Result();
        }
        void *View = MapViewOfFile(Mapping, FILE_MAP_WRITE, 0, 0, sizeof(ReserveTableImage));
        if (!View) {
          CloseHandle(Mapping);
          return KAVO_E_RESERVE_VIEW;
        }
        std::memset(View, 0, sizeof(ReserveTableImage));
        UnmapViewOfFile(View);
      }
      // Stored only after the zeroing succeeded, so a failure above leaves no handle behind for
      // tableMapping() to return.
      Objects.Mapping = Mapping;
    }
  }
  ++Objects.UseCount;
  return 0;
}

DWORD _KavoCloseReserveTable(HWND) {
  ReserveTableObjects &Objects = tableObjects();
  std::lock_guard<std::mutex> Guard(Objects.Mutex);
  // A close without a matching open leaves the count at 0 instead of wrapping it.
  if (Objects.UseCount > 0)
    --Objects.UseCount;
  return 0;
}

DWORD _KavoLoadAllReserveFolders(HWND Window, DWORD FirstClient) {
  // Only the machine's first client fills the table: loading a folder again
  // would hand its reservations new IDs under the feet of running clients.
  if (!FirstClient)
    return 0;
  DWORD Folder = 0;
  if (KavoFirstFolder(Window, &Folder) != 0)
    return 0;
  while (Folder != 0) {
    // The result is dropped on purpose, so one folder with a bad file does not keep the others
    // from loading.
    loadFolder(Window, Folder);
    DWORD Next = 0;
    if (KavoNextFolder(Window, &Next, Folder) != 0)
      break;
    Folder = Next;
  }
  return 0;
}

DWORD _KavoLoadReserveFolder(HWND Window, DWORD FolderID) { return loadFolder(Window, FolderID); }

DWORD _KavoDropReserveFolder(HWND, DWORD FolderID) {
  ReserveTableAccess Access(true);
  if (Access.Result())
    return Access.Result();
  dropFolderEntries(Access.table(), FolderID);
  return 0;
}

DWORD KavoDumpReserveDB(HWND Window) {
  DWORD Folder = 0;
  if (KavoFirstFolder(Window, &Folder) == 0) {
    while (Folder != 0) {
      upgradeReserveFile(Folder);
      DWORD Next = 0;
      if (KavoNextFolder(Window, &Next, Folder) != 0)
        break;
      Folder = Next;
    }
  }
  ReserveTableAccess Access(false);
  return 0;
}
