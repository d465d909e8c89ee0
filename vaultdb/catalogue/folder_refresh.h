// Bringing the tables back in line with what lies in the recording folders:
// record files copied in are registered, changed ones update their tape,
// tapes whose files are gone leave the tape table, and the folders' own
// cabinet tables are mirrored into the central one.
//
// Nothing is ever removed on a doubt. A tape, a cabinet or a reservation
// goes only when the thing that backs it is known not to exist (a free
// capsule-list slot, a record file missing from a directory that is there,
// a record file that was read and describes another capsule, a folder
// cabinet table read to its end without the cabinet). A lock time-out, a
// read error or an unreachable directory leaves everything as it was; the
// next refresh tries again.
#pragma once

#include "vaultdb/kavo_records.h"

#include "platform/kernel/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vaultdb {

// A movie tape registered again under a new ID, and the ID its record file
// still names (the one list data written before refers to).
struct IdPair {
  uint32_t NewID = 0;
  uint32_t OldID = 0;
};
inline constexpr size_t IdMappingMax = 8000;

// What one refresh run carries from the folder passes to the tape pass.
struct RefreshRun {
  // Tapes registered by the directory scans of this run.
  std::vector<uint32_t> Registered;
  // Of the folder being refreshed: the movie tapes whose ID changed, and
  // the list tapes registered or updated, whose list data may name them.
  std::vector<IdPair> Mapping;
  std::vector<uint32_t> ListTapes;
  // Folders whose own tables could not be read completely: nothing of
  // theirs is removed in this run.
  std::vector<uint32_t> Unsure;
};

// A tape's identity as the refresh compares it: its capsule ID and cabinet
// number within its folder and its record date, byte for byte.
struct TapeIdentity {
  uint32_t CapsuleID = 0;
  uint32_t CabinetNumber = 0;
  KavoDateParts RecDate = {};
};
bool sameIdentity(const TapeIdentity &A, const TapeIdentity &B);

// What the tape pass decides for one tape of the table.
enum class TapeVerdict {
  Keep,   // backed by its record file, or not known for sure
  Remove, // its capsule is definitely gone or now holds another one
};

// The tape pass (every tape, or only those of FolderID when it is not 0):
// removes the tapes whose verdict is Remove, with their timer recordings
// (status 3 or 4), their reference entries and their cabinet membership.
// A failing walk of the tape table is returned; removal failures are not.
DWORD refreshTapePass(HWND Window, uint32_t FolderID, const RefreshRun &Run);

// The verdict for one tape record, read from the tables and files now.
TapeVerdict tapeVerdict(uint32_t TapeID, const RefreshRun &Run);

// Replaces, in every entry of list data that names a tape (the layout of
// copy/list_data.h), every tape ID that is the OldID of a pair by that
// pair's NewID (the first pair wins); every other byte stays. 2005 when the
// data is shorter than its own counts say (nothing is changed then).
DWORD remapListData(std::string &Data, const std::vector<IdPair> &Mapping);

} // namespace vaultdb

// Rewrites the tape IDs inside a list tape's list data by Mapping: 1002 when
// the tape is not a list tape; the codes of opening, reading and writing it.
// Damaged list data is left as it is (2005).
DWORD _KavoRewriteListIds(HWND Window, DWORD ListTapeID, const std::vector<vaultdb::IdPair> &Mapping);

// Set-up, every client, with the first-client flag (nothing otherwise):
// every used folder slot whose directory is missing gets Status 1 and is
// refreshed (which keeps its tapes while the directory is away); a folder
// with Status 1 whose directory is back is refreshed and gets Status 0.
// Always 0.
DWORD _KavoCheckFoldersOnStart(HWND Window, DWORD FirstClient);
// The first client's end of operations that a kill cut short: a tape whose
// record file is gone from its folder's directory (its delete had begun)
// is removed with its entries; a capsule-list entry whose capsule no tape
// holds is freed when its record file is missing (its create never wrote
// it), and its folder refreshed when the file is there (the refresh
// registers the tape the create had begun); the fields the attribute
// setters change are taken from a record file that a kill left a step
// ahead of the table. Folders whose directory is away are left alone.
DWORD _KavoFinishCutOperations(HWND Window, DWORD FirstClient);
