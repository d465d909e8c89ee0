// The cabinet tables: the central "VAULTDBCabinet.TRN" (3200 cabinets by
// central ID, with their member lists) and each folder's own
// "VAULTDBCabinet.SVD" (100 cabinets by number within the folder). Both have
// a 7296-byte header ending in the index of used slots ('W' used, '-' free),
// records of 314 bytes from byte 7296 and a region of LF-ended lines.
//
// Every operation here expects the caller to hold the cabinet lock (2).
#pragma once

#include "vaultdb/core/record_codec.h"
#include "vaultdb/kavo_records.h"

#include "platform/kernel/types.h"

#include <string>
#include <vector>

namespace vaultdb {

inline constexpr uint32_t CabinetHeaderSize = 7296;
inline constexpr uint32_t CabinetRecordSize = 314;
inline constexpr uint32_t CentralCabinetSlots = 3200;
inline constexpr uint32_t FolderCabinetSlots = 100;
inline constexpr uint32_t CabinetNameMax = 256;

// One cabinet line, the same in both tables (unfilled columns are blanks):
//   cols 0-2     ID: central ID or number within the folder, "%d" left-aligned
//   cols 4-20    CreateDate, cols 22-38 LastModifiedDate (17-character dates)
//   col  40      IsSystemTapelib
//   col  42      reserved, always 0
//   cols 44-46   name length "%d" left-aligned, cols 48-303 the name
//   cols 305-306 folder ID "%02d", cols 308-310 number within the folder "%03d"
//   every field followed by ':', then CR LF
struct CabinetRecord {
  int32_t ID = 0;
  KavoDateParts CreateDate = {};
  KavoDateParts LastModifiedDate = {};
  int32_t IsSystem = 0;
  int32_t Reserved = 0;
  char Name[CabinetNameMax + 1] = {};
  int32_t FolderID = 0;
  int32_t Number = 0;
};

const RecordLayout &cabinetRecordLayout();

// One of the two tables: its path and how many slots it has.
class CabinetTable {
public:
  static CabinetTable central();
  // A folder's own table; 0 picks the default folder. Makes the folder's
  // "VAULTDB" directory when missing. Codes of the folder and drive reads.
  static DWORD ofFolder(uint32_t FolderID, CabinetTable &Table);
  static CabinetTable atDirectory(const std::string &FolderDirectory);

  const std::string &path() const { return Path; }
  uint32_t slots() const { return Slots; }

  // Writes the fresh file, replacing any file of that name: 10002, 10005.
  DWORD create(const std::string &FolderKey = {}) const;
  bool exists() const;

  // The index (slots() characters) and the count; 10002, 10004.
  DWORD readIndex(std::string &Index, uint32_t &Count) const;
  // Rewrites the header with Index and Count (the FolderKey stays).
  DWORD writeIndex(const std::string &Index, uint32_t Count) const;
  // 10002, 10004; 7002 for a record without its separators.
  DWORD readRecord(uint32_t Slot, CabinetRecord &Record) const;
  DWORD writeRecord(uint32_t Slot, const CabinetRecord &Record) const;
  // The member-list region, exactly slots() lines: 10002, 10004.
  DWORD readMembers(std::vector<std::string> &Lines) const;
  DWORD writeMembers(const std::vector<std::string> &Lines) const;

  // Takes the lowest free slot for Record (its ID becomes the slot): the
  // slot, or 0 with 3003 when full.
  DWORD add(CabinetRecord &Record, uint32_t &Slot) const;
  // Frees a slot: index '-', count lowered.
  DWORD release(uint32_t Slot) const;

private:
  CabinetTable(std::string Path, uint32_t Slots) : Path(std::move(Path)), Slots(Slots) {}
  uint64_t memberOffset() const { return CabinetHeaderSize + uint64_t(Slots) * CabinetRecordSize; }
  std::string header(const std::string &Index, uint32_t Count, const std::string &FolderKey) const;
  std::string Path;
  uint32_t Slots;
};

// The folder and number of a central cabinet: 3006, 3007, 7002, 10002.
DWORD readCentralCabinet(uint32_t CentralID, CabinetRecord &Record);
// The central ID of the cabinet at (folder, number), read from the fixed
// columns of each used record; 3007 when none; 10002; 7002.
DWORD cabinetByLocation(uint32_t FolderID, uint32_t Number, uint32_t &CentralID);
// The next used central ID after Current, from 2 (no folder test); 3007.
DWORD nextUsedCentral(uint32_t Current, uint32_t &CentralID);

// Creates the two entries of a new cabinet (notice 15 after each): first the
// folder table's (its number), then the central table's (the central ID).
DWORD createCabinet(HWND Window, uint32_t FolderID, const char *Name, bool IsSystem, uint32_t &CentralID);

// Member lists: "12:15:" holds tapes 12 and 15, in the order added.
DWORD addCabinetMember(uint32_t CentralID, uint32_t TapeID);       // 7002 when listed already
DWORD removeCabinetMember(uint32_t CentralID, uint32_t TapeID);    // 3007 when not listed
DWORD readCabinetMembers(uint32_t CentralID, std::vector<uint32_t> &Tapes);

} // namespace vaultdb

// Set-up, under the cabinet lock: makes the central table when missing.
DWORD _KavoEnsureCabinetTable(HWND Window);
// The first client's check: every cabinet's member list names exactly the
// tapes of the tape table that lie in it (members of tapes that are gone
// leave, tapes missing from their list join it). Nothing without the
// first-client flag.
DWORD _KavoCheckCabinetMembersOnStart(HWND Window, DWORD FirstClient);
