// The capsule copy and move engine: what a tape's state allows, the checks
// of the target, and the copy or move of one capsule (or of a list tape's
// group) into another cabinet. The exports put one capsule at a time
// through here.
#pragma once

#include "vaultdb/copy/copy_intent.h"
#include "vaultdb/copy/copy_progress.h"

#include "platform/kernel/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vaultdb {

// What a tape's state means to copying and moving; the first that applies.
enum class TapeCategory : uint32_t {
  Read = 0,              // open for reading
  ReadWhileWritten = 1,  // open for reading and being written
  Written = 2,           // being written
  ReserveWaiting = 3,    // new or pre-allocated, its timer recording in state 0
  ReserveState1 = 4,     // ... state 1
  ReserveState2 = 5,     // ... state 2
  ReserveState3 = 6,     // ... state 3
  ReserveOther = 7,      // any other state, or the reservation cannot be read
  Password = 8,          // has a password
  Plain = 9,             // any other tape
  Demo = 10,             // a tape of the demo folder
  MovieDeleted = 11,     // Status 5
  Damaged = 12,          // Status 9
  ReadDamaged = 13,      // open for reading and damaged
  List = 14,             // a list tape
  ListedMovie = 15,      // a movie tape that a kind-2 list tape plays
};

// The category of a tape (its record read under the tape lock; its
// reservation looked up after the lock is released, as the lock order
// wants). The reader's codes, 9003. A member of a group that travels
// already is judged by its own state: AsGroupMember skips the list rules
// (14 and 15), so that a list being written or a listed tape being played
// shows as such.
DWORD tapeCategory(HWND Window, uint32_t TapeID, TapeCategory &Category, bool AsGroupMember = false);

// What a copy (Copy) or a move (!Copy) of a tape of this category does:
// 0 when it may go on, else the refusal.
DWORD copyRefusal(TapeCategory Category);
DWORD moveRefusal(TapeCategory Category);

// Bytes a copy of the tape needs on the target: its data files ("SPB" of a
// list tape, "MPG" and "SSX" of a movie tape; a missing file counts 0) and
// 8192 more.
DWORD bytesToCopy(uint32_t TapeID, uint64_t &Bytes);

// The target cabinet of a copy or move, as read once at the start.
struct CopyTarget {
  uint32_t CabinetID = 0;
  uint32_t FolderID = 0;
  char Letter = 0;
  bool ReadOnly = false;
  bool Demo = false;
};
// 1015 (KavoSetTapeTapelib's wording) or the cabinet read's code when the
// cabinet is unknown; the folder's codes.
DWORD readCopyTarget(uint32_t CabinetID, CopyTarget &Target);
// readCopyTarget for a target that must take new tapes: 3011 when it is in
// the demo folder or a read-only one.
DWORD readWritableTarget(uint32_t CabinetID, CopyTarget &Target);
// The checks of a target before anything is made: 1005 when its capsule
// list has no room for Entries more, 10007 when its drive has fewer than
// Bytes free, 4004 when its reservations have no room for Reserves more.
DWORD checkTargetRoom(const CopyTarget &Target, uint32_t Entries, uint64_t Bytes, uint32_t Reserves);

// Where a tape lies: its folder and drive letter.
DWORD tapePlace(uint32_t TapeID, uint32_t &FolderID, char &Letter);

// Deletes a tape made by a copy that did not complete (forced, so that it
// goes whatever the copy left it as).
void discardTape(HWND Window, uint32_t TapeID);

// Registers a new tape in the target cabinet with the source's name,
// creator, type and quality and a new UID. With an intent, the UID is the
// one it wrote down, and the new ID is written down in it before this
// returns 0 (a failure to write it removes the tape again).
DWORD registerLike(HWND Window, uint32_t SourceID, uint32_t CabinetID, uint32_t &NewTapeID,
                   CopyIntentRecord *Intent = nullptr);

// Gives the tape NewTapeID the UID of SourceID, in its record, record file
// and, when it has index data, its index header.
DWORD giveSourceUid(HWND Window, uint32_t SourceID, uint32_t NewTapeID);

// Copies a movie tape's data through a new tape in the cabinet: 0 and the
// new ID, 2013 when cancelled, else the first failure; in both cases the
// new tape is gone again. Attributes are copied with the status. No notice.
// The new tape is registered through Intent when there is one.
DWORD copyThroughTapes(HWND Window, uint32_t TapeID, uint32_t CabinetID, KavoProgress *Progress,
                       uint32_t &NewTapeID, bool SourceMarked, CopyIntentRecord *Intent = nullptr);

// The references of a tape (read under the tape lock): a list tape's movie
// tapes, or the list tapes that play a movie tape.
DWORD tapeReferences(HWND Window, uint32_t TapeID, bool &IsList, std::vector<uint32_t> &Referenced);

// The tapes a list tape needs, or the lists and tapes around a movie tape
// that list tapes play, in the order found (the starting tape first): each
// with whether it is a list tape and, for one, whether its list data head
// is of kind 2.
struct ClosureMember {
  uint32_t TapeID = 0;
  bool IsList = false;
  bool HeadFlagged = false;
};
DWORD referenceClosure(HWND Window, uint32_t TapeID, std::vector<ClosureMember> &Members);

// Copies a list tape into the cabinet, its entries renamed through
// Progress->Copies (an ID without a copy stays as it was): 0 and the new ID,
// else the failure (the new tape is gone again). The new tape is
// registered through Intent when there is one.
DWORD copyListTape(HWND Window, uint32_t ListTapeID, uint32_t CabinetID, const KavoProgress &Progress,
                   uint32_t &NewTapeID, CopyIntentRecord *Intent = nullptr);

// Copies or moves the group of a list tape, or of a movie tape that list
// tapes play. Every member is checked before anything is copied. A cancel
// removes what the group made and gives 2013.
DWORD copyGroup(HWND Window, uint32_t TapeID, uint32_t CabinetID, KavoProgress *Progress, bool Move);

} // namespace vaultdb

// Copies one capsule into the cabinet: notice 13 with the source's ID; the
// new ID in *NewTapeID (0 when none was made).
DWORD _KavoCopyCapsule(HWND Window, DWORD TapeID, DWORD CabinetID, vaultdb::KavoProgress *Progress,
                       DWORD *NewTapeID);
// Moves one capsule into the cabinet: notice 13 with the old ID.
DWORD _KavoMoveCapsule(HWND Window, DWORD TapeID, DWORD CabinetID, vaultdb::KavoProgress *Progress);
// 0 when the tape's category lets it be moved away, else the refusal.
DWORD _KavoCheckMovable(HWND Window, DWORD TapeID);
// Carries the record attributes of SourceID over to DestinationID through
// the attribute setters; KeepStatus 1 leaves the destination's status. The
// first failure is returned; the write protection comes last.
DWORD _KavoCopyTapeAttributes(HWND Window, DWORD SourceID, DWORD DestinationID, DWORD KeepStatus);
// Rewrites a list tape's list data so that every entry names TapeID.
DWORD _KavoRetargetListData(HWND Window, DWORD ListTapeID, DWORD TapeID);
// Writes FromListID's list data, every entry naming TapeID, as the list
// data of ToListID; FromListID's own stays as it is.
DWORD _KavoRetargetListDataInto(HWND Window, DWORD FromListID, DWORD ToListID, DWORD TapeID);
// Adds one to (Up) or takes one from the tape's play counter, in the table
// and the record file. The caller holds the tape lock. 7001.
DWORD _KavoStepPlayCounter(HWND Window, DWORD TapeID, DWORD Up);
