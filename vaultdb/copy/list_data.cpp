// List tapes in copies and moves: their list data's tape IDs, the group of
// tapes a list needs, the copy of a list tape and the retargeting of a
// list that travels with its movie tape.
#include "vaultdb/copy/list_data.h"

#include "vaultdb/catalogue/tape_locations.h"
#include "vaultdb/copy/copy_engine.h"
#include "vaultdb/core/table_locks.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/tapes/tape_data.h"
#include "vaultdb/tapes/tape_info.h"
#include "vaultdb/tapes/tape_open.h"
#include "vaultdb/tapes/tape_refs.h"
#include "vaultdb/tapes/tape_register.h"
#include "vaultdb/tapes/tape_update.h"
#include "vaultdb/vaultdb.h"

#include <cstring>
#include <set>
#include <vector>

namespace vaultdb {

namespace {

constexpr size_t HeadSize = 16;
constexpr size_t ReferenceSize = 8;
constexpr size_t ClipSize = 96;
constexpr size_t ExtensionSize = 224;
constexpr size_t ClipExtraSize = 128;
constexpr size_t TrailingSize = 192;
constexpr size_t EntryIdAt = 4;
constexpr char ExtensionMagic[4] = {'H', 'E', 'E', 'X'};

// Each byte passes through uint8_t so that a negative char cannot spread its sign bits: the bytes
// 34 12 (hex) give 0x1234. The caller must have checked that At + Width lies within Data.
uint32_t loadLe(const std::string &Data, size_t At, size_t Width) {
  uint32_t Value = 0;
  for (size_t I = 0; I < Width; ++I)
    Value |= uint32_t(uint8_t(Data[At + I])) << (8 * I);
  return Value;
}

void storeLe32(std::string &Data, size_t At, uint32_t Value) {
  for (size_t I = 0; I < 4; ++I)
    Data[At + I] = char(uint8_t(Value >> (8 * I)));
}

// Count entries lying Stride bytes apart from offset From, each with its tape ID at EntryIdAt.
struct EntryRun {
  size_t From;
  size_t Count;
  size_t Stride;
};

} // namespace

// Works in two passes: the first lays out the runs of entries and checks them against the size,
// the second rewrites the IDs, so a failure comes before any change. With 2 references and 1 clip
// the runs start at 16 and 32 and end at 128, and the IDs lie at 20, 28 and 36. If an extension
// follows, its trailing entries start at 128 + 224 + 128 = 480.
DWORD renameListEntries(std::string &Data, const std::function<uint32_t(uint32_t)> &Rename) {
  if (Data.size() < HeadSize)
    return KAVO_E_END_OF_DATA;
  size_t References = loadLe(Data, 12, 2), Clips = loadLe(Data, 14, 2);
  std::vector<EntryRun> Runs;
  size_t At = HeadSize;
  Runs.push_back({At, References, ReferenceSize});
  At += References * ReferenceSize;
  Runs.push_back({At, Clips, ClipSize});
  At += Clips * ClipSize;
  if (Data.size() < At)
    return KAVO_E_END_OF_DATA;
  // The size test comes first so that the comparison stays inside the data. A tail that is too
  // short or has another mark is not an error; it is left as it is.
  if (Data.size() >= At + ExtensionSize && std::memcmp(Data.data() + At, ExtensionMagic, 4) == 0) {
    size_t Trailing = loadLe(Data, At + 8, 4);
    At += ExtensionSize + Clips * ClipExtraSize;
    Runs.push_back({At, Trailing, TrailingSize});
    // Counted in 64 bits: a damaged count must not wrap the size check.
    if (uint64_t(Data.size()) < uint64_t(At) + uint64_t(Trailing) * TrailingSize)
      return KAVO_E_END_OF_DATA;
  }
  // Rename is called once per entry, so an ID that occurs twice is passed twice, and a zero ID is
  // passed too.
  for (const EntryRun &Run : Runs)
    for (size_t Entry = 0; Entry < Run.Count; ++Entry) {
      size_t IdAt = Run.From + Entry * Run.Stride + EntryIdAt;
      storeLe32(Data, IdAt, Rename(loadLe(Data, IdAt, 4)));
    }
  return KAVO_OK;
}

DWORD readAllListData(HWND Window, TapeInfo *Tape, std::string &Data) {
  Data.clear();
  for (;;) {
    char Chunk[65536];
    ULONGLONG Got = 0;
    DWORD Result = KavoReadListData(Window, reinterpret_cast<BYTE *>(Chunk), sizeof Chunk, 0, &Got, Tape);
    // Appended before the result is looked at, so bytes delivered together with the end-of-data
    // code are kept.
    Data.append(Chunk, size_t(Got));
    if (Result == KAVO_E_END_OF_DATA || (Result == 0 && Got == 0))
      return KAVO_OK;
    if (Result)
      return Result;
  }
}

// Reads a list tape's whole list data (open, read, close without notice).
static DWORD readListTapeData(HWND Window, uint32_t ListTapeID, std::string &Data) {
  TapeInfo *Tape = nullptr;
  if (DWORD Result = _KavoOpenTapeCore(Window, &Tape, ListTapeID, OpenForReading, 0, 0, nullptr, 0))
    return Result;
  // A tape of another type is refused only after the open, so the code falls through to the close
  // instead of returning here.
  DWORD Result = Tape->Type == 1 ? readAllListData(Window, Tape, Data) : DWORD(KAVO_E_BAD_TAPE_TYPE);
  DWORD Closed = _KavoCloseTapeCore(Window, Tape, 0);
  // An error from reading outranks one from closing, but a failed close alone still fails the
  // call.
  return Result ? Result : Closed;
}

// Writes Data as the whole list data of a list tape. The write open (not
// keeping the list data) also drops the list's old reference entries.
static DWORD writeListTapeData(HWND Window, uint32_t ListTapeID, const std::string &Data) {
  TapeInfo *Tape = nullptr;
  if (DWORD Result = _KavoOpenTapeCore(Window, &Tape, ListTapeID, OpenForWriting, 0, 0, nullptr, 0))
    return Result;
  uint64_t Written = 0;
  DWORD Result =
      _KavoWriteListDataRaw(Window, reinterpret_cast<const BYTE *>(Data.data()), Data.size(), &Written, Tape);
  // A write that reports success but took fewer bytes counts as a failure.
  if (!Result && Written != Data.size())
    Result = KAVO_E_LIST_WRITE;
  DWORD Closed = _KavoCloseTapeCore(Window, Tape, 0);
  return Result ? Result : Closed;
}

// A list tape yields its NormalTapeIDList and any other tape its ListTapeIDList, so references can
// be followed in both directions. When the tape has no such list, Referenced is left as the caller
// passed it.
DWORD tapeReferences(HWND Window, uint32_t TapeID, bool &IsList, std::vector<uint32_t> &Referenced) {
  TableLockGuard Lock(LockTape);
  if (!Lock.Taken())
    return KAVO_E_TAPE_LOCK_TIMEOUT;
  TapeInfo *Tape = nullptr;
  if (DWORD Result = readTapeInfo(Window, TapeID, TapeReadDepth::Full, &Tape))
    return Result;
  IsList = Tape->Type == 1;
  const char *List = IsList ? Tape->NormalTapeIDList : Tape->ListTapeIDList;
  if (List)
    parseReferences(List, Referenced);
  freeTapeInfo(Tape);
  return KAVO_OK;
}

// Walks the references breadth first, with Members serving as both result and queue. If 7 names 5,
// 5 names 7 and 8, and 8 names 5 and 9, a start at 7 gives 7, 5, 8, 9. Unlike an unreadable
// reference list, a record that cannot be read ends the walk with its error, and Members then
// holds only part of the group.
DWORD referenceClosure(HWND Window, uint32_t TapeID, std::vector<ClosureMember> &Members) {
  Members.clear();
  std::set<uint32_t> Seen;
  auto add = [&](uint32_t Id) -> DWORD {
    // IDs already seen are dropped here, which ends the walk although lists and their tapes name
    // each other.
    if (!Seen.insert(Id).second)
      return KAVO_OK;
    TapeFields Record;
    {
      TableLockGuard Lock(LockTape);
      if (!Lock.Taken())
        return KAVO_E_TAPE_LOCK_TIMEOUT;
      if (DWORD Result = readTapeFields(Id, Record))
        return Result;
    }
    ClosureMember Member;
    Member.TapeID = Id;
    Member.IsList = Record.Type == 1;
    Member.HeadFlagged = Member.IsList && listDataHeadFlagged(Id);
    Members.push_back(Member);
    return KAVO_OK;
  };
  if (DWORD Result = add(TapeID))
    return Result;
  // Goes by index because add() appends to Members during the loop, which could invalidate
  // iterators.
  for (size_t Walk = 0; Walk < Members.size(); ++Walk) {
    bool IsList = false;
    std::vector<uint32_t> Referenced;
    // A tape that cannot be read contributes no references.
    if (tapeReferences(Window, Members[Walk].TapeID, IsList, Referenced) != 0)
      continue;
    for (uint32_t Id : Referenced)
      if (DWORD Result = add(Id))
        return Result;
  }
  return KAVO_OK;
}

// The tapes the list plays must be copied first, since their new IDs come from Progress.Copies. An
// ID without a copy stays: with 7 copied to 12, a list of 7 and 8 becomes 12 and 8. The data is
// read and renamed before anything is registered, so a damaged list leaves no new tape behind.
// NewTapeID is set only once every step has succeeded.
DWORD copyListTape(HWND Window, uint32_t ListTapeID, uint32_t CabinetID, const KavoProgress &Progress,
                   uint32_t &NewTapeID, CopyIntentRecord *Intent) {
  NewTapeID = 0;
  std::string Data;
  if (DWORD Result = readListTapeData(Window, ListTapeID, Data))
    return Result;
  if (!Data.empty())
    if (DWORD Result = renameListEntries(Data, [&](uint32_t Id) {
          auto Copy = Progress.Copies.find(Id);
          return Copy == Progress.Copies.end() ? Id : Copy->second;
        }))
      return Result;
  TapeFields Source;
  if (DWORD Result = readTapeFields(ListTapeID, Source))
    return Result;
  DWORD NewID = 0;
  DWORD Result = _KavoRegisterTape(Window, &NewID, Source.TapeName, CabinetID, Source.CreatorName, 1, 1,
                                   Intent ? &Intent->newUid() : nullptr);
  // Recorded before any data is written, so that the start-up check can find the new tape by its
  // ID if the process is killed from here on.
  if (!Result && Intent)
    Result = Intent->setNewTape(NewID);
  if (!Result)
    Result = writeListTapeData(Window, NewID, Data);
  // The copy keeps the list's attributes (memo, dates, genre, protection),
  // its length among them.
  if (!Result)
    Result = _KavoCopyTapeAttributes(Window, ListTapeID, NewID, 0);
  if (Result) {
    discardTape(Window, NewID);
    return Result;
  }
  NewTapeID = NewID;
  return KAVO_OK;
}

} // namespace vaultdb

using namespace vaultdb;

// Points every entry at the one TapeID, whatever it named before. The source is read whole and
// closed before the target is opened for writing, so both may be the same list. If reading or
// renaming fails, the target is not touched.
DWORD _KavoRetargetListDataInto(HWND Window, DWORD FromListID, DWORD ToListID, DWORD TapeID) {
  std::string Data;
  if (DWORD Result = readListTapeData(Window, FromListID, Data))
    return Result;
  if (!Data.empty())
    if (DWORD Result = renameListEntries(Data, [&](uint32_t) { return uint32_t(TapeID); }))
      return Result;
  return writeListTapeData(Window, ToListID, Data);
}

DWORD _KavoRetargetListData(HWND Window, DWORD ListTapeID, DWORD TapeID) {
  return _KavoRetargetListDataInto(Window, ListTapeID, ListTapeID, TapeID);
}
