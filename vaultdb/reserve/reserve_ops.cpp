/*
 * Places, commits and removes records in the folder files, and finds or moves the reservation of a
 * tape in the shared table. Adding a record takes two steps: prepareReserveRecord checks it and
 * works out the new header in memory, then commitReserveRecord writes both. Each step takes the
 * folder's lock by itself, so the caller must keep other writers out in between; the move holds
 * its table access across both.
 */
#include "vaultdb/reserve/reserve_ops.h"

#include "vaultdb/kavo_codes.h"
#include "vaultdb/reserve/reserve_codes.h"
#include "vaultdb/reserve/reserve_tape_side.h"

#include <cstring>

namespace vaultdb {

// A record stores neither tape nor folder, so the caller supplies them. YoyakuID stays zero.
ReserveEntry entryFromRecord(const ReserveRecord &Record, uint32_t TapeID, uint32_t FolderID) {
  ReserveEntry Entry{};
  Entry.CreateDate = Record.CreateDate;
  Entry.StartDate = Record.StartDate;
  Entry.EndDate = Record.EndDate;
  Entry.TapeID = TapeID;
  Entry.ReserveType = Record.ReserveType;
  Entry.DayField = Record.DayField;
  Entry.IsAreaGotten = Record.IsAreaGotten;
  Entry.Status = Record.Status;
  Entry.IsAvailable = Record.IsAvailable;
  // Margins decoded from the file have three digits at most, so they fit into 16 bits.
  Entry.StartMargin = uint16_t(Record.StartMargin);
  Entry.EndMargin = uint16_t(Record.EndMargin);
  Entry.FolderID = FolderID;
  Entry.RecordNumber = Record.Number;
  Entry.VideoCapsuleID = Record.VideoCapsuleID;
  Entry.ChannelID = Record.ChannelID;
  return Entry;
}

ReserveRecord recordFromEntry(const ReserveEntry &Entry) {
  ReserveRecord Record;
  Record.Number = Entry.RecordNumber;
  Record.CreateDate = Entry.CreateDate;
  Record.StartDate = Entry.StartDate;
  Record.EndDate = Entry.EndDate;
  Record.VideoCapsuleID = Entry.VideoCapsuleID;
  Record.ReserveType = Entry.ReserveType;
  Record.DayField = Entry.DayField;
  Record.IsAreaGotten = Entry.IsAreaGotten;
  Record.Status = Entry.Status;
  Record.IsAvailable = Entry.IsAvailable;
  Record.StartMargin = Entry.StartMargin;
  Record.EndMargin = Entry.EndMargin;
  Record.ChannelID = Entry.ChannelID;
  return Record;
}

// A span's number is Slot + 1, the same ID that _KavoFindReserveOfTape reports.
std::vector<ReserveSpan> tableSpans(const ReserveTableImage &Table) {
  std::vector<ReserveSpan> Spans;
  for (uint32_t Slot = 0; Slot < ReserveSlotCount; ++Slot)
    if (Table.SlotUsed[Slot])
      Spans.push_back({Slot + 1, Table.Entries[Slot].StartDate, Table.Entries[Slot].EndDate});
  return Spans;
}

// Changes nothing on disk. Ignore names a record left out of the time and capsule checks; 0 leaves
// out none, as record numbers start at 1.
DWORD prepareReserveRecord(uint32_t FolderID, const ReserveRecord &Record, bool AllowImminent, int64_t Now,
                           uint32_t Ignore, ReserveFilePlace &Place) {
  ReserveFileHeader Header;
  std::vector<ReserveRecord> Records;
  if (DWORD Result = readUsedReserveRecords(FolderID, Header, Records))
    return Result;
  std::vector<ReserveSpan> Spans;
  for (const ReserveRecord &Other : Records)
    if (Other.Number != Ignore)
      Spans.push_back({Other.Number, Other.StartDate, Other.EndDate});
  TimeCheck Check = checkReserveTimes(Record.StartDate, Record.EndDate, 0, Spans, Now);
  if (Check.Result)
    return Check.Result;
  if (DWORD Result = newReserveTimingResult(timingClass(Check.Start, Check.End, Now), AllowImminent))
    return Result;
  if (Header.Count >= ReserveFileRecords)
    return KAVO_E_RESERVE_FULL;
  // Within a folder, a video capsule can have one reservation at most.
  for (const ReserveRecord &Other : Records)
    if (Other.VideoCapsuleID == Record.VideoCapsuleID && Other.Number != Ignore)
      return KAVO_E_RESERVE_TAPE_TAKEN;
  // The search goes once round the index from where the last one ended: from 98 it tries 98, 99,
  // 0, 1 and so on. A start outside the index becomes 0.
  uint32_t From = Header.PrevCreate < ReserveFileRecords ? Header.PrevCreate : 0;
  int Free = -1;
  for (uint32_t Step = 0; Step < ReserveFileRecords && Free < 0; ++Step) {
    uint32_t At = (From + Step) % ReserveFileRecords;
    if (Header.Index[At] == '-')
      Free = int(At);
  }
  // The counter may show room while the index has no '-' left, so both are tested.
  if (Free < 0)
    return KAVO_E_RESERVE_FULL;
  Header.Index[size_t(Free)] = 'U';
  // Index position 4 gives record 5 and a next start of 5; position 99 gives record 100 and wraps
  // to 0.
  Header.PrevCreate = uint32_t(Free + 1) % ReserveFileRecords;
  ++Header.Count;
  Place.Header = Header;
  Place.Number = uint32_t(Free + 1);
  return 0;
}

DWORD commitReserveRecord(uint32_t FolderID, ReserveRecord Record, const ReserveFilePlace &Place) {
  // The place decides the number, whatever the caller's record held.
  Record.Number = Place.Number;
  std::string Line = encodeReserveRecord(Record);
  if (Line.empty())
    return ReserveFileFormat;
  return writeReserveHeaderAndRecord(FolderID, Place.Header, Place.Number, Line);
}

DWORD removeReserveFileRecord(uint32_t FolderID, uint32_t Number) {
  if (Number < 1 || Number > ReserveFileRecords)
    return KAVO_E_RESERVE_BAD_ID;
  ReserveFileHeader Header;
  if (DWORD Result = readReserveHeader(FolderID, Header))
    return Result;
  if (Header.Index[Number - 1] == '-')
    return KAVO_E_RESERVE_NOT_FOUND;
  Header.Index[Number - 1] = '-';
  // Keeps the unsigned counter from wrapping when it already stands at 0.
  if (Header.Count > 0)
    --Header.Count;
  // The cleared mark and the blank record go out in one replacement of the file.
  return writeReserveHeaderAndRecord(FolderID, Header, Number, blankReserveRecord());
}

} // namespace vaultdb

using namespace vaultdb;

DWORD _KavoFindReserveOfTape(HWND Window, DWORD TapeID, DWORD *ReserveID) {
  if (!ReserveID)
    return KAVO_E_MISSING;
  *ReserveID = 0;
  ReserveTapeFacts Tape;
  if (DWORD Result = reserveTapeSide().readTape(Window, TapeID, Tape))
    return Result;
  if (Tape.Status != 3 && Tape.Status != 4)
    return KAVO_E_RESERVE_NOT_FOUND;
  ReserveTableAccess Access(false);
  // A table that cannot be had is reported as no reservation found, whereas the move returns the
  // access error itself.
  if (Access.Result())
    return KAVO_E_RESERVE_NOT_FOUND;
  const ReserveTableImage &Table = Access.table();
  for (uint32_t Slot = 0; Slot < ReserveSlotCount; ++Slot) {
    if (Table.SlotUsed[Slot] && Table.Entries[Slot].TapeID == TapeID) {
      *ReserveID = Slot + 1;
      return 0;
    }
  }
  return KAVO_E_RESERVE_NOT_FOUND;
}

// Rewrites the file records first and the table entry last, so a failure on the way leaves the
// entry as it was.
DWORD _KavoMoveReserveOfTape(HWND Window, DWORD OldTapeID, DWORD NewTapeID) {
  ReserveTapeSide &Tapes = reserveTapeSide();
  ReserveTapeFacts NewTape;
  if (DWORD Result = Tapes.readTape(Window, NewTapeID, NewTape))
    return Result;
  ReserveTableAccess Access(true);
  if (Access.Result())
    return Access.Result();
  ReserveTableImage &Table = Access.table();
  int Slot = -1;
  for (uint32_t S = 0; S < ReserveSlotCount && Slot < 0; ++S)
    if (Table.SlotUsed[S] && Table.Entries[S].TapeID == OldTapeID)
      Slot = int(S);
  // Nothing to move counts as success.
  if (Slot < 0)
    return 0;
  const ReserveEntry Old = Table.Entries[Slot];
  ReserveEntry Moved = Old;
  Moved.TapeID = NewTapeID;
  Moved.FolderID = NewTape.FolderID;
  Moved.VideoCapsuleID = NewTape.VideoCapsuleID;
  // The old number means nothing in the new place; commitReserveRecord takes the number from
  // Place.
  Moved.RecordNumber = 0;

  int64_t Now = reserveNow();
  std::vector<ReserveSpan> Spans = tableSpans(Table);
  TimeCheck Check = checkReserveTimes(Moved.StartDate, Moved.EndDate, Old.YoyakuID, Spans, Now);
  if (Check.Result)
    return Check.Result;
  // Within one folder the old record is still in the file while the new one
  // is placed, and must not count as a conflict with its own copy.
  uint32_t Ignore = Old.FolderID == Moved.FolderID ? Old.RecordNumber : 0;
  ReserveFilePlace Place;
  if (DWORD Result = prepareReserveRecord(Moved.FolderID, recordFromEntry(Moved), true, Now, Ignore, Place))
    return Result;
  // Failing to reserve space does not stop the move. It is noted in IsAreaGotten, which must be
  // set before the record is encoded.
  bool Reserved = Tapes.reserveSpace(Window, NewTapeID, Check.LengthMs) == 0;
  Moved.IsAreaGotten = Reserved ? 1 : 0;
  // The new record first: should anything fail, the old one still stands
  // and the entry still names it.
  if (DWORD Result = commitReserveRecord(Moved.FolderID, recordFromEntry(Moved), Place)) {
    if (Reserved)
      Tapes.releaseSpace(Window, NewTapeID, NewTape.Status);
    return Result;
  }
  // Within one folder this reads the header again and so sees the new record's mark; the count,
  // raised by the commit, drops back. If the removal fails, the new record and its space are given
  // up again.
  if (DWORD Result = removeReserveFileRecord(Old.FolderID, Old.RecordNumber)) {
    removeReserveFileRecord(Moved.FolderID, Place.Number);
    if (Reserved)
      Tapes.releaseSpace(Window, NewTapeID, NewTape.Status);
    return Result;
  }
  // The number is set after both file steps, so the table does not name a record that was not
  // written.
  Moved.RecordNumber = Place.Number;
  Table.Entries[Slot] = Moved;
  return 0;
}
