// The copy and move exports: one capsule, or a selection whose list tapes
// bring the tapes they play along; and two small helpers of the explorer.
#include "vaultdb/copy/copy_engine.h"

#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/core/guid_text.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/capsule_uid.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace vaultdb {

namespace {

// A cancel inside the engine ends the export quietly.
DWORD quietCancel(DWORD Result) { return Result == KAVO_E_COPY_CANCELLED ? DWORD(KAVO_OK) : Result; }

// The selection's tapes by what the operation does with them.
struct Selection {
  std::vector<uint32_t> Reserved; // moves only: tapes waiting for a timer recording
  std::vector<uint32_t> Movies;
  std::vector<uint32_t> Lists;    // as selected, before closures
  std::vector<uint32_t> Kept;     // lists whose closure no earlier list covers
  // Entries and Bytes are running totals over the selection, so that checkTargetRoom can judge the
  // whole job once, before the first tape is copied or moved.
  uint32_t Entries = 0;
  uint64_t Bytes = 0;
};

DWORD addBytes(uint32_t TapeID, Selection &Picked) {
  uint64_t Bytes = 0;
  if (DWORD Result = bytesToCopy(TapeID, Bytes))
    return Result;
  Picked.Bytes += Bytes;
  return KAVO_OK;
}

// Keeps each list whose closure is new and gathers the tapes of all kept
// closures; Cancelled when the callback asked to stop.
DWORD keepLists(HWND Window, KavoProgress &Progress, Selection &Picked, std::vector<uint32_t> &Gathered,
                bool &Cancelled) {
  // IDs of all closures kept so far. If list 10 is kept and its closure holds 10, 20 and 11, a
  // later list 11 is skipped, because the group of 10 already takes it along. The order of
  // selection matters: a later list that merely contains an earlier one is still kept.
  std::set<uint32_t> Covered;
  for (uint32_t List : Picked.Lists) {
    if (Progress.cancelRequested()) {
      // A cancel is not an error code here: the result is 0 with Cancelled set, so the caller has
      // to test both before going on.
      Cancelled = true;
      return KAVO_OK;
    }
    if (Covered.count(List))
      continue;
    std::vector<ClosureMember> Closure;
    if (DWORD Result = referenceClosure(Window, List, Closure))
      return Result;
    Picked.Kept.push_back(List);
    // insert() reports true only for an ID not seen before, so closures that overlap put a shared
    // tape into Gathered once.
    for (const ClosureMember &Member : Closure)
      if (Covered.insert(Member.TapeID).second)
        Gathered.push_back(Member.TapeID);
  }
  return KAVO_OK;
}

DWORD readSelection(const KavoTapeIDList *Tapes, std::vector<uint32_t> &IDs) {
  if (!Tapes)
    return KAVO_E_MISSING;
  // A null array is accepted when Count is 0; the selection is then simply empty.
  if (Tapes->Count && !Tapes->TapeIDs)
    return KAVO_E_MISSING;
  // A tape named twice is handled once, where it is first named.
  std::set<uint32_t> Seen;
  for (uint32_t I = 0; I < Tapes->Count; ++I)
    if (Seen.insert(Tapes->TapeIDs[I]).second)
      IDs.push_back(Tapes->TapeIDs[I]);
  return KAVO_OK;
}

// The target (3011 for the demo folder or a read-only one) and the tapes
// of the selection.
DWORD startSelection(const KavoTapeIDList *Tapes, DWORD CabinetID, CopyTarget &Target, std::vector<uint32_t> &IDs) {
  // The target is read first, so a bad cabinet is reported even when the tape list is missing too.
  if (DWORD Result = readWritableTarget(CabinetID, Target))
    return Result;
  return readSelection(Tapes, IDs);
}

} // namespace

} // namespace vaultdb

using namespace vaultdb;

DWORD KavoCopyVideoCapsule(HWND Window, DWORD TapeID, DWORD CabinetID, KavoProgressCallback Callback) {
  KavoProgress Progress(Callback);
  // A cancelled copy returns 0 like a finished one; the caller cannot tell them apart by the code.
  // The new tape's ID is not asked for.
  return quietCancel(_KavoCopyCapsule(Window, TapeID, CabinetID, &Progress, nullptr));
}

DWORD KavoSetTapeTapelibEx(HWND Window, DWORD TapeID, DWORD CabinetID, KavoProgressCallback Callback) {
  KavoProgress Progress(Callback);
  return quietCancel(_KavoMoveCapsule(Window, TapeID, CabinetID, &Progress));
}

DWORD KavoCopyVideoCapsuleMulti(HWND Window, KavoTapeIDList *Tapes, DWORD CabinetID,
                                KavoProgressBlockCallback Callback) {
  KavoProgress Progress(Callback);
  CopyTarget Target;
  std::vector<uint32_t> IDs;
  if (DWORD Result = startSelection(Tapes, CabinetID, Target, IDs))
    return Result;
  Selection Picked;
  // This pass only sorts the tapes and adds up what they need. A refusal or cancel in it returns
  // with nothing copied.
  for (uint32_t Id : IDs) {
    if (Progress.cancelRequested())
      return KAVO_OK;
    TapeCategory Category;
    if (DWORD Result = tapeCategory(Window, Id, Category))
      return Result;
    if (DWORD Refused = copyRefusal(Category))
      return Refused;
    if (Category == TapeCategory::List || Category == TapeCategory::ListedMovie) {
      Picked.Lists.push_back(Id);
      // A list tape is done here, while a listed movie goes on to the counting below although its
      // group is what gets copied.
      if (Category == TapeCategory::List)
        continue;
    } else {
      Picked.Movies.push_back(Id);
    }
    Picked.Entries += 2;
    if (DWORD Result = addBytes(Id, Picked))
      return Result;
  }
  std::vector<uint32_t> Gathered;
  bool Cancelled = false;
  if (DWORD Result = keepLists(Window, Progress, Picked, Gathered, Cancelled))
    return Result;
  if (Cancelled)
    return KAVO_OK;
  if (DWORD Result = checkTargetRoom(Target, Picked.Entries, Picked.Bytes, 0))
    return Result;
  // A kept list counts as one step however many tapes its group has: three movies and one kept
  // list give 4.
  Progress.setCount(uint32_t(Picked.Movies.size() + Picked.Kept.size()));
  for (uint32_t Id : Picked.Movies) {
    Progress.nextOrdinal();
    // The first failure or cancel ends the loop. Copies finished before it stay in the target;
    // nothing here takes them back.
    if (DWORD Result = _KavoCopyCapsule(Window, Id, Target.CabinetID, &Progress, nullptr))
      return quietCancel(Result);
  }
  for (uint32_t Id : Picked.Kept) {
    Progress.nextOrdinal();
    if (DWORD Result = copyGroup(Window, Id, Target.CabinetID, &Progress, false))
      return quietCancel(Result);
    // copyGroup is called directly here, so the notice has to be sent for it; _KavoCopyCapsule
    // sends its own.
    if (DWORD Result = _KavoBroadcast(Window, KAVO_BC_TAPE_MOVED, Id))
      return Result;
  }
  return KAVO_OK;
}

DWORD KavoMoveVideoCapsuleMulti(HWND Window, KavoTapeIDList *Tapes, DWORD CabinetID,
                                KavoProgressBlockCallback Callback) {
  KavoProgress Progress(Callback);
  CopyTarget Target;
  std::vector<uint32_t> IDs;
  if (DWORD Result = startSelection(Tapes, CabinetID, Target, IDs))
    return Result;
  // The front of the selection is read next, so an empty one must stop here. The copy export has
  // no such need and lets it through.
  if (IDs.empty())
    return KAVO_E_BAD_TAPE_ID;
  uint32_t FirstFolder = 0;
  char FirstLetter = 0;
  if (DWORD Result = tapePlace(IDs.front(), FirstFolder, FirstLetter))
    return Result;
  // Both flags come from the first tape and steer only the sums and the room check below.
  // _KavoMoveCapsule looks up each tape's own place again before it chooses between renaming and
  // copying.
  bool SameDrive = FirstLetter == Target.Letter, SameFolder = FirstFolder == Target.FolderID;

  Selection Picked;
  for (uint32_t Id : IDs) {
    if (Progress.cancelRequested())
      return KAVO_OK;
    TapeCategory Category;
    if (DWORD Result = tapeCategory(Window, Id, Category))
      return Result;
    // Lists and listed movies skip the refusal check here; the tapes of their closures are
    // examined once those are gathered.
    if (Category == TapeCategory::List || Category == TapeCategory::ListedMovie) {
      Picked.Lists.push_back(Id);
      continue;
    }
    // Refused before anything moves, not halfway through the selection.
    if (DWORD Refused = moveRefusal(Category))
      return Refused;
    (Category == TapeCategory::ReserveWaiting ? Picked.Reserved : Picked.Movies).push_back(Id);
    Picked.Entries += 1;
    // On the same drive the files are renamed, which takes no extra space, so bytes are added only
    // for another drive.
    if (!SameDrive)
      if (DWORD Result = addBytes(Id, Picked))
        return Result;
  }
  std::vector<uint32_t> Gathered;
  bool Cancelled = false;
  if (DWORD Result = keepLists(Window, Progress, Picked, Gathered, Cancelled))
    return Result;
  if (Cancelled)
    return KAVO_OK;
  // A tape that a kept list plays moves with that list's group: moved on
  // its own first, it could not leave the list behind.
  std::set<uint32_t> InGroups(Gathered.begin(), Gathered.end());
  // Kept must not be filtered this way: a closure includes the list it starts from, so every kept
  // list would be removed. The order of the remaining tapes is preserved.
  for (std::vector<uint32_t> *Part : {&Picked.Reserved, &Picked.Movies})
    Part->erase(std::remove_if(Part->begin(), Part->end(), [&](uint32_t Id) { return InGroups.count(Id) != 0; }),
                Part->end());
  // Members of the groups are checked before the first move, so that one refused member stops the
  // whole selection. A list adds 1 entry and a listed movie 2: a list with three such movies adds
  // 7.
  for (uint32_t Id : Gathered) {
    if (Progress.cancelRequested())
      return KAVO_OK;
    TapeCategory Category;
    if (DWORD Result = tapeCategory(Window, Id, Category))
      return Result;
    if (Category == TapeCategory::List) {
      Picked.Entries += 1;
      continue;
    }
    if (Category == TapeCategory::ListedMovie) {
      Picked.Entries += 2;
      if (DWORD Result = addBytes(Id, Picked))
        return Result;
      continue;
    }
    if (DWORD Refused = moveRefusal(Category))
      return Refused;
  }
  // With SameFolder set, no entries or reservations are asked for, but the bytes still are.
  // _KavoMoveCapsule repeats a room check for each tape it moves outside a group.
  if (DWORD Result = checkTargetRoom(Target, SameFolder ? 0 : Picked.Entries, Picked.Bytes,
                                     SameFolder ? 0 : uint32_t(Picked.Reserved.size())))
    return Result;

  Progress.setCount(uint32_t(Picked.Reserved.size() + Picked.Movies.size() + Picked.Kept.size()));
  // Kept lists go through _KavoMoveCapsule as well, which hands them to copyGroup and sends the
  // notice, so none is sent here. A failure leaves the tapes already moved in their new cabinet.
  for (const std::vector<uint32_t> *Part : {&Picked.Reserved, &Picked.Movies, &Picked.Kept})
    for (uint32_t Id : *Part) {
      Progress.nextOrdinal();
      if (DWORD Result = _KavoMoveCapsule(Window, Id, Target.CabinetID, &Progress))
        return quietCancel(Result);
    }
  return KAVO_OK;
}

DWORD KavoGetListTapeID(HWND Window, DWORD TapeID, DWORD *ListTapeID) {
  if (!ListTapeID)
    return KAVO_E_MISSING;
  *ListTapeID = 0;
  if (TapeID == 0 || TapeID > KAVO_LOCAL_TAPE_ID_MAX)
    return KAVO_E_BAD_TAPE_ID;
  if (DWORD Result = tapeSlotUsed(TapeID))
    return Result;
  TapeInfo *Tape = nullptr;
  if (DWORD Result = KavoGetTapeInfo(Window, TapeID, &Tape))
    return Result;
  bool List = Tape->Type == 1;
  // Type and list text are copied out because the record is freed before either is used.
  std::string Lists = Tape->ListTapeIDList ? Tape->ListTapeIDList : "";
  KavoFreeTape(Window, Tape);
  if (List)
    return KAVO_E_BAD_TAPE_TYPE;
  uint32_t First = 0;
  // Finding no list is not a failure: the result is 0 and *ListTapeID keeps the 0 set at the
  // start.
  if (firstListDataTape(Lists, First) == 0)
    *ListTapeID = First;
  return KAVO_OK;
}

DWORD KavoSetUUIDToSSXFileHeader(HWND Window, BYTE *Header) {
  // No size is passed, so the caller must supply a buffer that reaches at least CapsuleUidAt +
  // CapsuleUidLength bytes and includes the length byte.
  if (!Header)
    return KAVO_E_MISSING;
  // Room for the 36 characters of a GUID's text and the terminating zero.
  char Text[37] = {};
  if (DWORD Result = _KavoNewGuidText(Window, Text))
    return Result;
  // The header is touched only once the new GUID exists, so a failure above leaves it unchanged.
  Header[CapsuleUidLengthAt] = BYTE(CapsuleUidLength);
  std::memcpy(Header + CapsuleUidAt, Text, CapsuleUidLength);
  return KAVO_OK;
}
