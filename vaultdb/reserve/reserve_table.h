// The shared reservation table: the paging-file mapping
// "Global\VAULTDBReserveMMF" that every process loading the library maps. It
// holds every reservation of every loaded folder (at most 800) and is the
// only copy the reservation exports search; a reservation's ID is its slot
// plus one. The lasting copy is each folder's reservation file.
#pragma once

#include "vaultdb/kavo_records.h"
#include "vaultdb/reserve/reserve_objects.h"

#include "platform/kernel/types.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vaultdb {

inline constexpr uint32_t ReserveSlotCount = 800;
inline constexpr uint32_t ReserveFolderCount = 8;
inline constexpr const char *ReserveTableName = "Global\\VAULTDBReserveMMF";

// One slot's entry: ReserveInfo's first 56 bytes, then where it is stored.
struct ReserveEntry {
  uint32_t YoyakuID;        // 0: always the slot + 1
  KavoDateParts CreateDate; // 4
  KavoDateParts StartDate;  // 12
  KavoDateParts EndDate;    // 20
  uint32_t TapeID;          // 28
  uint32_t ReserveType;     // 32
  uint32_t DayField;        // 36
  uint32_t IsAreaGotten;    // 40
  uint32_t Status;          // 44
  uint32_t IsAvailable;     // 48
  uint16_t StartMargin;     // 52
  uint16_t EndMargin;       // 54
  uint32_t FolderID;        // 56
  uint32_t RecordNumber;    // 60
  uint32_t VideoCapsuleID;  // 64
  GUID ChannelID;           // 68
};
static_assert(sizeof(ReserveEntry) == 84);
static_assert(offsetof(ReserveEntry, TapeID) == 28);
static_assert(offsetof(ReserveEntry, StartMargin) == 52);
static_assert(offsetof(ReserveEntry, FolderID) == 56);
static_assert(offsetof(ReserveEntry, ChannelID) == 68);

// The mapping's bytes (little-endian, as every process of the machine maps them).
struct ReserveTableImage {
  uint32_t UsedCount;                   // 0
  uint8_t FolderLoaded[ReserveFolderCount]; // 4: folder f at 3 + f, 1 while its reservations are in
  uint32_t NextSlot;                    // 12: where the free-slot search starts
  uint8_t SlotUsed[ReserveSlotCount];   // 16
  ReserveEntry Entries[ReserveSlotCount]; // 816
};
static_assert(sizeof(ReserveTableImage) == 68016);
static_assert(offsetof(ReserveTableImage, NextSlot) == 12);
static_assert(offsetof(ReserveTableImage, SlotUsed) == 16);
static_assert(offsetof(ReserveTableImage, Entries) == 816);

// The first free slot from the cursor on, wrapping at 800; -1 when none.
int findFreeReserveSlot(const ReserveTableImage &Table);
// Fills slot Slot with Entry (its YoyakuID set), marks it used, counts it and
// moves the cursor past it.
void takeReserveSlot(ReserveTableImage &Table, uint32_t Slot, ReserveEntry Entry);
// Zeroes and frees a used slot.
void freeReserveSlot(ReserveTableImage &Table, uint32_t Slot);
// Frees every entry of a folder and clears its loaded flag.
void dropFolderEntries(ReserveTableImage &Table, uint32_t FolderID);

// The table mutex held and the table mapped for one operation. Result() is
// 0, 4029 (mutex not had within 5 s) or 4031 (not mapped; also when this
// process has not opened the table).
class ReserveTableAccess {
public:
  explicit ReserveTableAccess(bool Write);
  ~ReserveTableAccess();
  ReserveTableAccess(const ReserveTableAccess &) = delete;
  ReserveTableAccess &operator=(const ReserveTableAccess &) = delete;
  DWORD Result() const { return m_Result; }
  ReserveTableImage &table() { return *m_pTable; }
  // Lets the mutex go early (the view goes with it).
  void release();

private:
  std::optional<ReserveLock> m_Lock;
  void *m_pView = nullptr;
  ReserveTableImage *m_pTable = nullptr;
  DWORD m_Result;
};

// Reads one reservation into a new ReserveInfo (ChannelID left zero): 4007
// when the ID names no used slot, 4029, 4031, 10001.
DWORD readReservation(HWND Window, DWORD ReserveID, ReserveInfo **Info);

} // namespace vaultdb

// Opens the shared table for this process (made and zeroed when it is new on
// the machine): 0, 4028, 4029, 4030, 4031. The objects stay until the
// process ends; the count only tells whether the process still uses them.
DWORD _KavoOpenReserveTable(HWND Window);
DWORD _KavoCloseReserveTable(HWND Window);
// Loads every active folder's reservation file into the table (all clients'
// set-up); failures of single folders are skipped. Always 0.
DWORD _KavoLoadAllReserveFolders(HWND Window, DWORD FirstClient);
// Loads one folder (after the upgrade of its file): entries it had are
// replaced; records whose tape is gone leave the file; 4004 when the table
// has no free slot left while it has fewer than 800 entries.
DWORD _KavoLoadReserveFolder(HWND Window, DWORD FolderID);
// Drops a folder's entries from the table; its file is not touched.
DWORD _KavoDropReserveFolder(HWND Window, DWORD FolderID);
