// Copying or moving a list tape's group: the list tapes and the movie tapes
// they play travel together, and the copied lists name the copies. Every
// member is checked before the first byte is copied, so that a group is
// either refused whole or copied whole; a move deletes its sources only
// after every copy stands.
#include "vaultdb/copy/copy_engine.h"
#include "vaultdb/copy/copy_intent.h"

#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

namespace vaultdb {

namespace {

struct Group {
  std::vector<uint32_t> Movies;
  std::vector<uint32_t> Lists;
};

// A list tape other than the starting one travels only when its list data
// is of kind 2 (it belongs to the movie tapes it plays).
Group sortMembers(uint32_t StartID, const std::vector<ClosureMember> &Members) {
  Group Sorted;
  for (const ClosureMember &Member : Members) {
    if (!Member.IsList)
      Sorted.Movies.push_back(Member.TapeID);
    else if (Member.TapeID == StartID || Member.HeadFlagged)
      Sorted.Lists.push_back(Member.TapeID);
  }
  return Sorted;
}

// What the group cannot take along: a member whose state forbids the
// operation (a group has no room for timer recordings), or, for a move, a
// movie tape that a list staying behind still plays (it could not be
// deleted).
DWORD checkMembers(HWND Window, const Group &Members, bool Move) {
  std::set<uint32_t> Travelling(Members.Lists.begin(), Members.Lists.end());
  for (const std::vector<uint32_t> *Part : {&Members.Movies, &Members.Lists})
    for (uint32_t Id : *Part) {
      TapeCategory Category;
      if (DWORD Result = tapeCategory(Window, Id, Category, true))
        return Result;
      if (DWORD Refused = Move ? moveRefusal(Category) : copyRefusal(Category))
        return Refused;
      if (Category == TapeCategory::ReserveWaiting)
        return KAVO_E_COPY_RESERVE_PENDING;
    }
  if (!Move)
    return KAVO_OK;
  for (uint32_t Movie : Members.Movies) {
    bool IsList = false;
    std::vector<uint32_t> Lists;
    if (DWORD Result = tapeReferences(Window, Movie, IsList, Lists))
      return Result;
    for (uint32_t List : Lists)
      if (!Travelling.count(List))
        return KAVO_E_TAPE_REFERRED;
  }
  return KAVO_OK;
}

// The references of a copied list: each movie tape its source plays, as
// its copy.
DWORD linkCopiedList(HWND Window, uint32_t SourceList, uint32_t NewList, const KavoProgress &Progress) {
  bool IsList = false;
  std::vector<uint32_t> Movies;
  if (DWORD Result = tapeReferences(Window, SourceList, IsList, Movies))
    return Result;
  for (uint32_t Movie : Movies) {
    auto Copy = Progress.Copies.find(Movie);
    if (Copy == Progress.Copies.end())
      continue;
    DWORD Result = KavoTapeAppendRefferenceInfo(Window, NewList, Copy->second);
    if (Result && Result != KAVO_E_REFERENCE_EXISTS)
      return Result;
  }
  return KAVO_OK;
}

DWORD copyMembers(HWND Window, const Group &Members, uint32_t CabinetID, KavoProgress &Progress, bool Move,
                  CopyIntentGroup &Intents, std::vector<uint32_t> &Made) {
  const CopyIntentKind Kind = Move ? CopyIntentKind::CopyMove : CopyIntentKind::Copy;
  CopyIntentRecord *Intent = nullptr;
  for (uint32_t Movie : Members.Movies) {
    // A tape the same call copied already (a selection naming it and a
    // list playing it) is copied once; the lists then name that copy.
    if (!Move && Progress.Copies.count(Movie))
      continue;
    Progress.nextOrdinal();
    if (DWORD Result = Intents.add(Kind, Movie, Intent))
      return Result;
    uint32_t NewID = 0;
    if (DWORD Result = copyThroughTapes(Window, Movie, CabinetID, &Progress, NewID, false, Intent))
      return Result;
    Made.push_back(NewID);
    // A moved tape stays the same recording; a copy is a recording of its own.
    if (Move)
      if (DWORD Result = giveSourceUid(Window, Movie, NewID))
        return Result;
  }
  for (uint32_t List : Members.Lists) {
    Progress.nextOrdinal();
    TapeFields Source;
    if (readTapeFields(List, Source) == 0)
      Progress.setName(Source.TapeName);
    if (DWORD Result = Intents.add(Kind, List, Intent))
      return Result;
    uint32_t NewID = 0;
    if (copyListTape(Window, List, CabinetID, Progress, NewID, Intent) != 0 || NewID == 0)
      return KAVO_E_COPY_LIST_NOT_COPIED;
    Made.push_back(NewID);
    Progress.Copies[List] = NewID;
    if (DWORD Result = linkCopiedList(Window, List, NewID, Progress))
      return Result;
    if (Move)
      if (DWORD Result = giveSourceUid(Window, List, NewID))
        return Result;
  }
  return KAVO_OK;
}

} // namespace

DWORD copyGroup(HWND Window, uint32_t TapeID, uint32_t CabinetID, KavoProgress *Given, bool Move) {
  KavoProgress Own;
  KavoProgress &Progress = Given ? *Given : Own;
  CopyTarget Target;
  if (DWORD Result = readCopyTarget(CabinetID, Target))
    return Result;
  std::vector<ClosureMember> Closure;
  if (DWORD Result = referenceClosure(Window, TapeID, Closure))
    return Result;
  Group Members = sortMembers(TapeID, Closure);
  if (DWORD Result = checkMembers(Window, Members, Move))
    return Result;
  uint64_t Bytes = 0;
  for (const std::vector<uint32_t> *Part : {&Members.Movies, &Members.Lists})
    for (uint32_t Id : *Part) {
      uint64_t Needed = 0;
      if (DWORD Result = bytesToCopy(Id, Needed))
        return Result;
      Bytes += Needed;
    }
  if (DWORD Result = checkTargetRoom(Target, uint32_t(Members.Movies.size() + Members.Lists.size()), Bytes, 0))
    return Result;

  // Each member's intent is written before its new tape is made; a kill
  // before the commit takes every new tape of the group back at the next
  // start, one after it deletes the sources that are left.
  CopyIntentGroup Intents;
  std::vector<uint32_t> Made;
  DWORD Result = copyMembers(Window, Members, CabinetID, Progress, Move, Intents, Made);
  if (!Result && Move)
    Result = _KavoCheckMovable(Window, TapeID);
  if (!Result && Move) {
    Result = Intents.commit();
    // The lines may say committed although the write failed: only when
    // they say so no longer may the copies go again.
    if (Result && Intents.uncommit() != 0)
      return Result;
  }
  if (Result) {
    // Lists first: a movie tape that a list plays cannot be deleted.
    for (auto It = Made.rbegin(); It != Made.rend(); ++It)
      discardTape(Window, *It);
    for (auto It = Progress.Copies.begin(); It != Progress.Copies.end();)
      It = std::find(Made.begin(), Made.end(), It->second) != Made.end() ? Progress.Copies.erase(It) : std::next(It);
    return Result;
  }
  if (!Move)
    return KAVO_OK;
  // Every copy stands: the sources go, lists before the tapes they play.
  // A source that cannot be deleted now stays beside its copy; nothing of
  // the group's data is lost either way.
  for (const std::vector<uint32_t> *Part : {&Members.Lists, &Members.Movies})
    for (uint32_t Id : *Part)
      if (DWORD Deleted = KavoDeleteTape(Window, Id, 1))
        return Deleted;
  return KAVO_OK;
}

} // namespace vaultdb
