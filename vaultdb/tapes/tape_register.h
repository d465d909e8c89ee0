// Registering a tape: a new record in the tape table together with its
// entry in its folder's capsule list, its record file and its place in its
// cabinet's member list. Tape creation, copying and moving all start here.
#pragma once

#include "vaultdb/kavo_records.h"

#include "platform/kernel/types.h"

#include <cstdint>
#include <string>

namespace vaultdb {

// The record file path of a new tape: "%c:\%s\%04d.SVD" in the folder, or,
// when that file exists, the first of "%04da.SVD" to "%04dz.SVD" that does
// not (the "z" name when all exist). Codes of the folder and drive reads.
DWORD chooseRecordFilePath(uint32_t FolderID, uint32_t CapsuleID, std::string &Path);

} // namespace vaultdb

// Registers a new tape in cabinet CabinetID (1: the default cabinet): the
// checks of the name (11001, 11002, 11003), the creator (1001), the type
// (1002) and a movie tape's quality (1003); 14012 for a read-only folder;
// 1005 when all tape IDs or all capsule IDs of the folder are used; 9003,
// 9004; 11014 when no UID can be made (Uid null asks for a new one). Posts
// notice 1 and returns the notice's result. *TapeID holds the new ID as soon
// as one is chosen; what was written before a failure stays.
DWORD _KavoRegisterTape(HWND Window, DWORD *TapeID, const char *Name, DWORD CabinetID, const char *Creator,
                        DWORD Type, DWORD Quality, const GUID *Uid);

// Registers a capsule that a folder holds without a tape record, from its
// record file (Tape, as read): a new tape record in the folder's cabinet
// with number CabinetNumber, joined to the capsule-list entry that names
// RecordFileName when there is one (*Found 1), else to the ID the next entry
// will get (the caller adds the entry). WantIdOne asks for tape ID 1 for a
// movie tape; it is given only when free. A recording that was never closed
// (Status 2) comes back damaged (9), or recorded (0) for a list tape, in the
// record, in Tape and in the record file. No notice. 3007, 9003, 9004, 1005.
DWORD _KavoRegisterFoundCapsule(HWND Window, DWORD *TapeID, TapeInfo *Tape, DWORD FolderID, DWORD CabinetNumber,
                                const char *RecordFileName, DWORD *Found, DWORD WantIdOne, DWORD Genre,
                                DWORD Subgenre);

// Rewrites an existing tape's record from its record file (Tape), with the
// play counter, not-played flag, status, UID and genres given and the
// location given; the header, the record file and the notices stay as they
// are. 3007, 9003, 9004, 1009, 7001, 7014.
DWORD _KavoRefreshTapeRecord(HWND Window, DWORD TapeID, const TapeInfo *Tape, DWORD FolderID, DWORD CabinetNumber,
                             DWORD CapsuleID, DWORD Genre, DWORD Subgenre, const char *UID, DWORD Status,
                             DWORD PlayCounter, DWORD NotPlayed);
