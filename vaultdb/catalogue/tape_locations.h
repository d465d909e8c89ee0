// Small lookups between tapes, cabinets and folders that the tape,
// cabinet, capsule-list and refresh operations share.
#pragma once

#include "platform/kernel/types.h"

#include <string>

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

} // namespace vaultdb
