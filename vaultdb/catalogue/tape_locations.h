// Small lookups between tapes, cabinets and folders that the tape,
// cabinet, capsule-list and refresh operations share.
#pragma once

#include "platform/kernel/types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vaultdb {

// 0 when the tape's index slot is used, 1009 when free; 9003, 1008.
DWORD tapeSlotUsed(uint32_t TapeID);
// Status and IsReadOnly of the folder holding the tape.
DWORD tapeFolderFlags(uint32_t TapeID, uint32_t &Status, uint32_t &IsReadOnly);
// True for the extensions "SVD" and "SDB" in any letter case.
bool isDatabaseFile(const std::string &Path);
// True for a genre code up to 65536 or exactly 99999 (none).
bool isValidGenreCode(uint32_t Code);
// A cabinet's folder and its number within the folder.
DWORD cabinetFolder(uint32_t CentralID, uint32_t &FolderID);
DWORD cabinetNumber(uint32_t CentralID, uint32_t &Number);

// Reference lists: numbers each followed by ':' ("12:7:"), at most 1024
// characters; a 0 ends the list. Each tape ID becomes its tape's capsule
// ID, or each capsule ID the ID of the folder's tape that has it. The list
// is replaced only when every number converted.
DWORD tapeIDsToCapsuleIDs(std::string &List);
DWORD capsuleIDsToTapeIDs(std::string &List, uint32_t FolderID);

// The tape's files, named by its capsule-list entry in its folder: the path
// with the entry's stem and Extension ("SVD" record file, "MPG" movie data,
// "SSX" index data, "SPB" list data); codes of the tape, folder, drive and
// capsule-list reads. No lock is taken.
DWORD tapeFilePath(uint32_t TapeID, std::string_view Extension, std::string &Path);
inline DWORD tapeRecordFilePath(uint32_t TapeID, std::string &Path) { return tapeFilePath(TapeID, "SVD", Path); }
// The entry's file name (at most 256 bytes) and its reference count.
DWORD tapeCapsuleFileName(uint32_t TapeID, std::string &Name, uint16_t &ReferenceCount);
// The 5120 bytes of the tape's record file that follow the tape record (the
// memo part), from the record file as stored; 7021, 7022, 7024.
DWORD tapeRecordFileCopy(uint32_t TapeID, std::string &Text);
// True when a list tape's list data begins with kind 2 and 0 beside it, or
// cannot be read for its 16-byte head.
bool listDataHeadFlagged(uint32_t TapeID);
// The first tape of a reference list that reads, is list data and whose head
// is not flagged; 1051 when none.
DWORD firstListDataTape(const std::string &List, uint32_t &TapeID);

} // namespace vaultdb

// The extra data of a tape: its memo (from its record file), the file name
// of its capsule-list entry (cut at 1026 bytes) and the entry's reference
// count. The TapeExt lock guards nothing, so none is taken.
DWORD _KavoReadTapeExtData(HWND Window, DWORD TapeID, std::string &Memo, std::string &FileName,
                           uint16_t &ReferenceCount);
