// The folder table "VAULTDBFolder.SVD": a 4096-byte header (counters, the
// default folder and cabinet, the index of used IDs) and eight records of
// 1024 bytes, the record of folder ID n at 4096 + (n - 1) * 1024.
#pragma once

#include "vaultdb/core/record_codec.h"

#include "platform/kernel/types.h"

#include <functional>
#include <string>

namespace vaultdb {

inline constexpr uint32_t FolderHeaderSize = 4096;
inline constexpr uint32_t FolderRecordSize = 1024;
inline constexpr uint32_t FolderSlotCount = 8;
inline constexpr uint32_t FolderLabelMax = 61;
inline constexpr uint32_t FolderNameMax = 256;
inline constexpr uint32_t FolderStatusMissing = 1;
inline constexpr uint32_t FolderStatusDemo = 2;

// One folder line:
//   cols 0-2     FolderID    "%03d"
//   cols 4-5     DriveID     "%02d"
//   cols 7-8     label length, cols 10-70 FolderLabel (blank-padded)
//   cols 72-74   name length, cols 76-331 FolderName (blank-padded)
//   cols 333-368 FolderKey   36 characters
//   col  370     IsActive, col 372 IsReadOnly, col 374 Status
//   cols 376-1018 '#', cols 1019-1021 FolderID again
struct FolderRecord {
  int32_t FolderID = 0;
  int32_t DriveID = 0;
  char Label[FolderLabelMax + 1] = {};
  char Name[FolderNameMax + 1] = {};
  char Key[37] = {};
  int32_t IsActive = 0;
  int32_t IsReadOnly = 0;
  int32_t Status = 0;
  int32_t TrailerID = 0;
};

struct FolderTableHeader {
  uint32_t CurrentCount = 0;
  uint32_t PrevCreated = 0;
  uint32_t DefaultFolder = 1;
  uint32_t DefaultCabinet = 2;
  std::string Index = std::string(FolderSlotCount, '-');
};

const RecordLayout &folderRecordLayout();
std::string buildFolderTableHeader(const FolderTableHeader &Header);
std::string encodeFolderRecord(const FolderRecord &Record);

bool folderTableExists();
// Writes a new table: the header and eight blank records; 7004, 14007.
DWORD createFolderTable();

// Each takes the folder lock (9017) for its own read or write.
// Header: 14001 (cannot open), 14002 (read), 14003 (a key is missing).
DWORD readFolderHeader(FolderTableHeader &Header);
DWORD writeFolderHeader(const FolderTableHeader &Header);
// Records: 14010 for an ID outside 1 to 8, 14001, 14002, 14003, 14007.
DWORD readFolderRecord(uint32_t FolderID, FolderRecord &Record);
DWORD writeFolderRecord(uint32_t FolderID, const FolderRecord &Record);

// Reads, changes and writes one record while holding the folder lock the
// whole time, so that no other process's change in between is lost.
DWORD updateFolderRecord(uint32_t FolderID, const std::function<DWORD(FolderRecord &)> &Change);
// The same for the header.
DWORD updateFolderHeader(const std::function<DWORD(FolderTableHeader &)> &Change);

// "%c:\%s" of a folder: its drive's letter and FolderName; codes of the reads.
DWORD folderPath(const FolderRecord &Record, std::string &Path);
DWORD folderPath(uint32_t FolderID, std::string &Path);
// The first used folder whose Status is 2 (the demo folder), 0 when none.
uint32_t demoFolderID();
// Active folders (slot used, IsActive 1) whose Status is not 2.
uint32_t countActiveNonDemoFolders();

} // namespace vaultdb

// Set-up: makes a missing folder table with folder 1 at the database root
// (and its cabinets); the first client reads an existing header as a check.
DWORD _KavoCheckFolderTable(HWND Window, DWORD FirstClient);
// First client only: registers the demo folder named by "DemoPath".
DWORD _KavoSetUpFirstClientFolders(HWND Window);
