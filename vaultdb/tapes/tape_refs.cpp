#include "vaultdb/tapes/tape_refs.h"

#include "vaultdb/catalogue/capsule_list.h"
#include "vaultdb/core/db_session.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/tapes/tape_table.h"
#include "vaultdb/vaultdb.h"

#include <algorithm>
#include <cstring>

namespace vaultdb {

DWORD parseReferences(std::string_view Text, std::vector<uint32_t> &Numbers) {
  Numbers.clear();
  size_t At = !Text.empty() && Text[0] == ':' ? 1 : 0;
  while (At < Text.size() && Text[At] != ' ') {
    if (Text[At] < '0' || Text[At] > '9')
      return KAVO_E_BAD_REFERENCE;
    uint32_t Value = 0;
    while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9') {
      // Five digits already exceed every ID: no further digit is needed to
      // know the entry is out of range, and none can overflow.
      if (Value <= KAVO_LOCAL_TAPE_ID_MAX)
        Value = Value * 10 + uint32_t(Text[At] - '0');
      ++At;
    }
    if (Value == 0 || Value > KAVO_LOCAL_TAPE_ID_MAX)
      return KAVO_E_BAD_REFERENCE;
    Numbers.push_back(Value);
    if (At < Text.size() && Text[At] == ':')
      ++At;
  }
  return KAVO_OK;
}

bool joinReferences(const std::vector<uint32_t> &Numbers, std::string &Text) {
  Text.clear();
  for (uint32_t N : Numbers)
    Text += std::to_string(N) + ":";
  return Text.size() <= CapsuleReferenceMax;
}

namespace {

// One side of a reference: the tape, where its entry lies, and the entry.
struct Side {
  uint32_t TapeID = 0;
  TapeFields Tape;
  CapsuleEntry Entry;
  std::vector<uint32_t> References;
};

DWORD readSide(uint32_t TapeID, Side &S) {
  S.TapeID = TapeID;
  if (DWORD Result = readTapeRecord(TapeID, S.Tape))
    return Result;
  if (DWORD Result = readCapsuleEntry(uint32_t(S.Tape.FolderID), uint32_t(S.Tape.VideoCapsuleID), S.Entry))
    return Result;
  return parseReferences(S.Entry.References, S.References);
}

// The entry of S with References as its list and Count as its count.
DWORD writeSide(const Side &S, const std::vector<uint32_t> &References, uint32_t Count) {
  std::string Text;
  if (!joinReferences(References, Text))
    return KAVO_E_BAD_TAPE_ID;
  CapsuleEntry Entry = S.Entry;
  Entry.CapsuleID = S.Tape.VideoCapsuleID;
  Entry.ReferenceCount = int32_t(Count);
  std::memset(Entry.References, 0, sizeof Entry.References);
  std::memcpy(Entry.References, Text.data(), Text.size());
  return writeCapsuleEntry(uint32_t(S.Tape.FolderID), Entry);
}

bool holds(const std::vector<uint32_t> &List, uint32_t Value) {
  return std::find(List.begin(), List.end(), Value) != List.end();
}

// Whether one more entry still fits: the count below the limit and the
// text within its columns.
bool hasRoom(const Side &S, uint32_t Added) {
  if (uint32_t(S.Entry.ReferenceCount) + 1 >= ReferenceCountLimit)
    return false;
  std::vector<uint32_t> Longer = S.References;
  Longer.push_back(Added);
  std::string Text;
  return joinReferences(Longer, Text);
}

} // namespace

} // namespace vaultdb

using namespace vaultdb;

DWORD KavoTapeAppendRefferenceInfo(HWND, DWORD ListTapeID, DWORD MovieTapeID) {
  Side List, Movie;
  if (DWORD Result = readSide(ListTapeID, List))
    return Result;
  if (DWORD Result = readSide(MovieTapeID, Movie))
    return Result;
  // Entries hold capsule IDs of the entry's own folder: a tape of another
  // folder cannot be named there without naming a stranger.
  if (List.Tape.FolderID != Movie.Tape.FolderID)
    return KAVO_E_BAD_CAPSULE_ID;

  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  // Read again under the lock: another process may have changed either.
  if (DWORD Result = readSide(ListTapeID, List))
    return Result;
  if (DWORD Result = readSide(MovieTapeID, Movie))
    return Result;
  if (uint32_t(List.Entry.ReferenceCount) >= ReferenceCountLimit ||
      uint32_t(Movie.Entry.ReferenceCount) >= ReferenceCountLimit)
    return KAVO_E_BAD_TAPE_ID;
  if (Movie.Tape.TapePassword[0] != '\0')
    return KAVO_E_TAPE_HAS_PASSWORD;
  uint32_t ListCapsule = uint32_t(List.Tape.VideoCapsuleID), MovieCapsule = uint32_t(Movie.Tape.VideoCapsuleID);
  if (holds(List.References, MovieCapsule) || holds(Movie.References, ListCapsule))
    return processClientType() == 2 ? DWORD(KAVO_OK) : DWORD(KAVO_E_REFERENCE_EXISTS);
  // Both sides are checked before either is written, so a refusal never
  // leaves a reference on one side only.
  if (!hasRoom(List, MovieCapsule) || !hasRoom(Movie, ListCapsule))
    return KAVO_E_BAD_TAPE_ID;

  std::vector<uint32_t> ListRefs = List.References, MovieRefs = Movie.References;
  ListRefs.push_back(MovieCapsule);
  MovieRefs.push_back(ListCapsule);
  if (DWORD Result = writeSide(List, ListRefs, uint32_t(List.Entry.ReferenceCount) + 1))
    return Result;
  return writeSide(Movie, MovieRefs, uint32_t(Movie.Entry.ReferenceCount) + 1);
}

DWORD _KavoRefreshTapeReferences(HWND, DWORD TapeID) {
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  Side Own;
  // A damaged reference text still lets the tape go: the entries read
  // before the damage are released and the text is cleared.
  if (DWORD Result = readSide(TapeID, Own); Result != 0 && Result != KAVO_E_BAD_REFERENCE)
    return Result;
  if (uint32_t(Own.Entry.ReferenceCount) >= ReferenceCountLimit)
    return KAVO_E_BAD_TAPE_ID;
  uint32_t Folder = uint32_t(Own.Tape.FolderID);
  uint32_t OwnCapsule = uint32_t(Own.Tape.VideoCapsuleID);

  if (!Own.References.empty()) {
    // One walk of the tape table finds the tapes behind the folder's
    // capsule IDs.
    TapeTableHeader Header;
    if (DWORD Result = readTapeTableHeader(Header))
      return Result;
    // A record (or a table) that does not read is passed over: it leaves no
    // other side to change.
    DWORD Failed = KAVO_OK;
    walkTapeRecords(Header, [&](uint32_t Id, const KavoTapeRecord &Raw) {
      TapeFields Tape;
      if (Id == TapeID || !decodeRawTapeRecord(Raw, Tape) || uint32_t(Tape.FolderID) != Folder ||
          !holds(Own.References, uint32_t(Tape.VideoCapsuleID)) || Tape.Type == Own.Tape.Type)
        return true;
      Side Other;
      Other.TapeID = Id;
      Other.Tape = Tape;
      if (Tape.VideoCapsuleID <= 0 || uint32_t(Tape.VideoCapsuleID) > CapsuleSlotCount) {
        Failed = KAVO_E_BAD_CAPSULE_ID;
        return false;
      }
      if (readCapsuleEntry(Folder, uint32_t(Tape.VideoCapsuleID), Other.Entry) != 0 ||
          parseReferences(Other.Entry.References, Other.References) != 0 ||
          uint32_t(Other.Entry.ReferenceCount) >= ReferenceCountLimit)
        return true;
      std::vector<uint32_t> Kept;
      for (uint32_t N : Other.References)
        if (N != OwnCapsule)
          Kept.push_back(N);
      Failed = writeSide(Other, Kept, uint32_t(Kept.size()));
      return Failed == KAVO_OK;
    });
    if (Failed)
      return Failed;

  }
  return writeSide(Own, {}, 0);
}
