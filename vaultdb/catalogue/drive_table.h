// The drive table "VAULTDBDrive.SVD": a 4096-byte header (counters, the
// database's SystemKey and the index of used IDs) and 26 records of 32 bytes,
// the record of drive ID n at 4096 + (n - 1) * 32.
#pragma once

#include "vaultdb/core/record_codec.h"
#include "vaultdb/core/table_store.h"

#include "platform/kernel/types.h"

#include <string>

namespace vaultdb {

inline constexpr uint32_t DriveHeaderSize = 4096;
inline constexpr uint32_t DriveRecordSize = 32;
inline constexpr uint32_t DriveSlotCount = 26;

// One line of the drive table:
//   cols 0-1    DriveID    "%02d"
//   col  3      DriveName  the upper-case letter, a blank when free
//   cols 5-14   DriveType  "%010d", the kind the system reports
//   cols 16-27  '#'
//   cols 28-29  DriveID again
struct DriveRecord {
  int32_t DriveID = 0;
  char DriveName = ' ';
  int32_t DriveType = 0;
  int32_t TrailerID = 0;
};

struct DriveTableHeader {
  uint32_t CurrentCount = 0;
  uint32_t PrevCreated = 0;
  std::string SystemKey;
  std::string Index; // 26 characters, '-' free, 'U' used
};

const RecordLayout &driveRecordLayout();
std::string buildDriveTableHeader(const DriveTableHeader &Header);
std::string encodeDriveRecord(const DriveRecord &Record);

// 0 or 5006 (cannot open), 5007 (read), 5008 (damaged header).
DWORD readDriveTableHeader(DriveTableHeader &Header);
// The header and every record of a new table; 7004, 5012, 11014.
DWORD createDriveTable();
// The drive ID listed for Letter (either case), 0 when none.
DWORD findDriveByLetter(char Letter, DWORD &DriveID);

} // namespace vaultdb

// Set-up, under the drive lock: makes a missing table and lists the
// database root's drive; the first client reads the header of an existing
// one as a check. 0 or the failing code.
DWORD _KavoEnsureDriveTable(HWND Window, DWORD FirstClient);
// Set-up, under the media lock: makes a missing media list with the
// database root's drive in it.
DWORD _KavoEnsureMediaTable(HWND Window);
