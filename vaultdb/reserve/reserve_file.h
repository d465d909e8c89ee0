// The reservation file of a recording folder, "VAULTDB\VAULTDBReserve.SVD":
// the lasting copy of the folder's reservations, so that a folder carries
// them along. A 4096-byte header (counters and the index of used records,
// 'U' used, '-' free) and 100 records of 1024 bytes, record n at
// 4096 + (n - 1) * 1024. Every read and write of the file holds the folder's
// reservation mutex (ReserveFolderLock).
#pragma once

#include "vaultdb/kavo_records.h"

#include "platform/kernel/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace vaultdb {

inline constexpr uint32_t ReserveFileHeaderSize = 4096;
inline constexpr uint32_t ReserveRecordSize = 1024;
inline constexpr uint32_t ReserveFileRecords = 100;
inline constexpr uint64_t ReserveFileSize = ReserveFileHeaderSize + uint64_t(ReserveFileRecords) * ReserveRecordSize;
inline constexpr const char *ReserveFileVersion = "05.05.00.030109";
inline constexpr uint32_t ReserveMarginLimit = 1000;
inline constexpr uint32_t ReserveDayFieldMax = 99999;

// One record, decoded. Columns (each field followed by ':'):
//   0-2 the record's number "%03d"; 4-20 CreateDate; 22-38 StartDate;
//   40-56 EndDate; 58-61 VideoCapsuleID "%04d"; 63 ReserveType; 65-69
//   DayField "%05d"; 71 IsAreaGotten; 73-77 Status "%05d"; 79 IsAvailable;
//   81-83 StartMargin "%03d"; 85-87 EndMargin "%03d"; 89-124 ChannelID text;
//   126-1018 '#'; 1019-1021 the number again; CR LF.
// The defaults are those of the blank record.
struct ReserveRecord {
  uint32_t Number = 0;
  KavoDateParts CreateDate = {};
  KavoDateParts StartDate = {};
  KavoDateParts EndDate = {};
  uint32_t VideoCapsuleID = 0;
  uint32_t ReserveType = 0;
  uint32_t DayField = 0;
  uint32_t IsAreaGotten = 0;
  uint32_t Status = 0;
  uint32_t IsAvailable = 1;
  uint32_t StartMargin = 0;
  uint32_t EndMargin = 0;
  GUID ChannelID = {};
};

struct ReserveFileHeader {
  uint32_t Count = 0;      // "CurrentNumReserve:"
  uint32_t PrevCreate = 0; // "PrevCreateReserve:": where the next free-record search starts (0 to 99)
  std::string Index = std::string(ReserveFileRecords, '-');
};

// The 4096-byte header block; empty when the values do not fit it.
std::string buildReserveFileHeader(const ReserveFileHeader &Header);
// 0, or 7015 when a counter or the index is missing.
DWORD parseReserveFileHeader(std::string_view Block, ReserveFileHeader &Header);

// The record of a free place: '#' with zero fields, IsAvailable 1, no channel.
std::string blankReserveRecord();
// A record written from the blank one: every field of Record, the channel
// as its 36-character text. Empty when a value does not fit its columns.
std::string encodeReserveRecord(const ReserveRecord &Record);
// Reads the numbers from the start of their columns and the channel text
// (all zero when it is not a GUID). False for a line of the wrong length.
bool decodeReserveRecord(std::string_view Line, ReserveRecord &Record);

// The value columns the single-value setters rewrite in place.
inline constexpr uint32_t ReserveStatusColumn = 73;
inline constexpr uint32_t ReserveAvailableColumn = 79;
inline constexpr uint32_t ReserveStartMarginColumn = 81;
inline constexpr uint32_t ReserveEndMarginColumn = 85;
inline constexpr uint32_t ReserveChannelColumn = 89;
inline constexpr uint32_t ReserveChannelWidth = 36;
// The first 81 bytes (number to IsAvailable) are all that an older file's
// records carry over into the current form.
inline constexpr uint32_t ReserveUpgradeKeptBytes = 81;

// The channel's 36-character text, lower case, no braces.
std::string channelText(const GUID &Channel);

// "X:\folder\VAULTDB\VAULTDBReserve.SVD" of folder 1 to 8; the folder-table
// and drive-table codes when it cannot be built.
DWORD reserveFilePath(uint32_t FolderID, std::string &Path);

// The whole file, each under the folder's mutex (4029), then on the file:
// 7010 not openable, 7011 read, 7012 write, 7015 seek or format.
DWORD createReserveFile(uint32_t FolderID);
// Brings an older file to the current form (fresh when it cannot be read);
// 7027 for a newer one, which stays untouched.
DWORD upgradeReserveFile(uint32_t FolderID);
DWORD readReserveHeader(uint32_t FolderID, ReserveFileHeader &Header);
DWORD readReserveRecord(uint32_t FolderID, uint32_t Number, ReserveRecord &Record);
// Writes the header and the 1024 bytes of record Number in one opening.
DWORD writeReserveHeaderAndRecord(uint32_t FolderID, const ReserveFileHeader &Header, uint32_t Number,
                                  const std::string &Line);
// Writes the 1024 bytes of record Number.
DWORD writeReserveRecordLine(uint32_t FolderID, uint32_t Number, const std::string &Line);

// The used records of a folder's file, in record-number order.
DWORD readUsedReserveRecords(uint32_t FolderID, ReserveFileHeader &Header, std::vector<ReserveRecord> &Records);

} // namespace vaultdb
