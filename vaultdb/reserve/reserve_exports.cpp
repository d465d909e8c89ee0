// The reservation exports: create, delete, walk, read, change and the
// single-value setters. Each holds the table mutex for its whole
// check-and-change, takes a folder's file mutex inside it and the tape lock
// only around its tape reads, and posts its notice after letting them go.
#include "vaultdb/core/kavo_date.h"
#include "vaultdb/core/notices.h"
#include "vaultdb/kavo_codes.h"
#include "vaultdb/reserve/reserve_codes.h"
#include "vaultdb/reserve/reserve_ops.h"
#include "vaultdb/reserve/reserve_remote.h"
#include "vaultdb/reserve/reserve_tape_side.h"
#include "vaultdb/vaultdb.h"

#include <cstdlib>
#include <cstring>
#include <functional>

using namespace vaultdb;

static constexpr uint32_t WeekdayBits = 0x7F;
static constexpr size_t CaptionMax = 256;

static bool isRemote(DWORD ID) { return (ID >> 16) != 0; }

static DWORD checkID(DWORD ReserveID) {
  return ReserveID >= 1 && ReserveID <= ReserveSlotCount ? 0u : DWORD(KAVO_E_RESERVE_BAD_ID);
}

static bool slotUsed(const ReserveTableImage &Table, DWORD ReserveID) {
  return Table.UsedCount != 0 && Table.SlotUsed[ReserveID - 1] != 0;
}

// The refusals of a tape for a new reservation: it must be a plain movie
// tape, writable, new and empty.
static DWORD checkTapeForReserve(const ReserveTapeFacts &Tape) {
  if (Tape.Type != 0)
    return KAVO_E_BAD_TAPE_TYPE;
  if (Tape.WriteProtected)
    return KAVO_E_FOLDER_READ_ONLY;
  switch (Tape.Status) {
  case 3:
    return 0;
  case 0:
  case 2:
    return ReserveTapeRecorded;
  case 4:
    return ReserveTapePreallocated;
  case 5:
    return ReserveTapeDataDeleted;
  case 9:
    return ReserveTapeDamaged;
  }
  return ReserveTapeBadStatus;
}

// Removes a reservation from its file and the table; posts nothing. TapeID,
// when given, receives the reserved tape.
static DWORD deleteReservation(HWND Window, DWORD ReserveID, bool Force, uint32_t *TapeID = nullptr) {
  if (DWORD Result = checkID(ReserveID))
    return Result;
  ReserveTableAccess Access(true);
  if (Access.Result())
    return Access.Result();
  ReserveTableImage &Table = Access.table();
  if (!slotUsed(Table, ReserveID))
    return KAVO_E_RESERVE_NOT_FOUND;
  const ReserveEntry &Entry = Table.Entries[ReserveID - 1];
  if (!Force) {
    ReserveTapeFacts Tape;
    if (DWORD Result = reserveTapeSide().readTape(Window, Entry.TapeID, Tape))
      return Result;
    if (Tape.OpenState == 'W' || Tape.Status == 2)
      return KAVO_E_RESERVE_TAPE_RECORDING;
  }
  if (DWORD Result = removeReserveFileRecord(Entry.FolderID, Entry.RecordNumber))
    return Result;
  if (TapeID)
    *TapeID = Entry.TapeID;
  freeReserveSlot(Table, ReserveID - 1);
  return 0;
}

// Creation runs every check, of the table and of the folder's file, before
// the tape's disk space is reserved, and takes the reservation back (files
// and Status 3 included) when a later step fails: a refused request leaves
// nothing behind, so the same request can be made again.
DWORD KavoCreateReserve(HWND Window, DWORD *ReserveID, KavoDateParts Start, KavoDateParts End, DWORD TapeID,
                        DWORD ReserveType, DWORD DayField, DWORD Channel, const char *Caption,
                        DWORD AllowImminent) {
  if (!ReserveID)
    return KAVO_E_MISSING;
  *ReserveID = 0;
  if (isRemote(TapeID))
    return remoteCreateReserve(Window, ReserveID, Start, End, TapeID, ReserveType, DayField, Channel, Caption,
                               AllowImminent);
  if (ReserveType != 0 && ReserveType != 2)
    return KAVO_E_RESERVE_TYPE;
  // A DayField above 99999 would not fit its five columns in the file.
  if ((ReserveType == 2 && (DayField & WeekdayBits) == 0) || DayField > ReserveDayFieldMax)
    return KAVO_E_RESERVE_DAYFIELD;
  if (Caption && std::strlen(Caption) > CaptionMax)
    return KAVO_E_RESERVE_CAPTION_LONG;

  ReserveTapeSide &Tapes = reserveTapeSide();
  ReserveTapeFacts Tape;
  if (DWORD Result = Tapes.readTape(Window, TapeID, Tape))
    return Result;
  if (DWORD Result = checkTapeForReserve(Tape))
    return Result;

  ReserveEntry Entry{};
  Entry.CreateDate = nowDateParts();
  Entry.StartDate = Start;
  Entry.EndDate = End;
  Entry.TapeID = TapeID;
  Entry.ReserveType = ReserveType;
  Entry.DayField = DayField;
  Entry.IsAvailable = 1;
  Entry.FolderID = Tape.FolderID;
  Entry.VideoCapsuleID = Tape.VideoCapsuleID;

  DWORD NewID = 0;
  {
    ReserveTableAccess Access(true);
    if (Access.Result())
      return Access.Result();
    ReserveTableImage &Table = Access.table();
    int64_t Now = reserveNow();
    std::vector<ReserveSpan> Spans = tableSpans(Table);
    TimeCheck Check = checkReserveTimes(Start, End, 0, Spans, Now);
    if (Check.Result)
      return Check.Result;
    if (DWORD Result = newReserveTimingResult(timingClass(Check.Start, Check.End, Now), AllowImminent != 0))
      return Result;
    if (Table.UsedCount >= ReserveSlotCount)
      return KAVO_E_RESERVE_FULL;
    for (uint32_t Slot = 0; Slot < ReserveSlotCount; ++Slot)
      if (Table.SlotUsed[Slot] && Table.Entries[Slot].TapeID == TapeID)
        return KAVO_E_RESERVE_TAPE_TAKEN;
    int Slot = findFreeReserveSlot(Table);
    if (Slot < 0)
      return KAVO_E_RESERVE_FULL;
    // The new record gets the blank record's Status, IsAvailable and margins.
    ReserveRecord Record = recordFromEntry(Entry);
    ReserveFilePlace Place;
    if (DWORD Result = prepareReserveRecord(Entry.FolderID, Record, AllowImminent != 0, Now, 0, Place))
      return Result;

    bool Reserved = Tapes.reserveSpace(Window, TapeID, Check.LengthMs) == 0;
    Record.IsAreaGotten = Entry.IsAreaGotten = Reserved ? 1 : 0;
    if (DWORD Result = commitReserveRecord(Entry.FolderID, Record, Place)) {
      if (Reserved)
        Tapes.releaseSpace(Window, TapeID, Tape.Status);
      return Result;
    }
    Entry.RecordNumber = Place.Number;
    takeReserveSlot(Table, uint32_t(Slot), Entry);
    NewID = DWORD(Slot) + 1;
  }

  Tapes.setSource(Window, TapeID, Channel, Caption);
  Tapes.setRecordDate(Window, TapeID, Start);
  if (DWORD Result = Tapes.saveRecordFile(Window, TapeID)) {
    // Taken back without a notice: nobody was told of it yet.
    deleteReservation(Window, NewID, true);
    Tapes.releaseSpace(Window, TapeID, Tape.Status);
    return Result;
  }
  *ReserveID = NewID;
  _KavoBroadcast(Window, KAVO_BC_RESERVE_CREATED, NewID);
  return 0;
}

DWORD KavoDeleteReserve(HWND Window, DWORD ReserveID, DWORD Force) {
  uint32_t TapeID = 0;
  if (DWORD Result = deleteReservation(Window, ReserveID, Force != 0, &TapeID))
    return Result;
  // What the reservation set aside goes with it: a tape still waiting for
  // its recording is new again and can be reserved anew. The reservation is
  // gone either way; a tape that cannot be released keeps its space.
  reserveTapeSide().releaseUnusedSpace(Window, TapeID);
  _KavoBroadcast(Window, KAVO_BC_RESERVE_DELETED, ReserveID);
  return 0;
}

DWORD KavoFirstReserve(HWND, DWORD *ReserveID, KavoDateParts *) {
  if (!ReserveID)
    return KAVO_E_MISSING;
  *ReserveID = 0;
  ReserveTableAccess Access(false);
  if (Access.Result())
    return Access.Result();
  const ReserveTableImage &Table = Access.table();
  for (uint32_t Slot = 0; Slot < ReserveSlotCount; ++Slot) {
    if (Table.SlotUsed[Slot]) {
      *ReserveID = Slot + 1;
      break;
    }
  }
  return 0;
}

DWORD KavoNextReserve(HWND, DWORD *ReserveID, DWORD Current) {
  if (!ReserveID)
    return KAVO_E_MISSING;
  *ReserveID = 0;
  if (Current > ReserveSlotCount)
    return KAVO_E_RESERVE_BAD_ID;
  ReserveTableAccess Access(false);
  if (Access.Result())
    return Access.Result();
  const ReserveTableImage &Table = Access.table();
  if (Current == 0 || !Table.SlotUsed[Current - 1])
    return KAVO_E_RESERVE_NOT_FOUND;
  for (uint32_t Slot = Current; Slot < ReserveSlotCount; ++Slot) {
    if (Table.SlotUsed[Slot]) {
      *ReserveID = Slot + 1;
      break;
    }
  }
  return 0;
}

DWORD KavoGetReserveInfo(HWND Window, DWORD ReserveID, ReserveInfo **Info) {
  if (isRemote(ReserveID))
    return remoteReadReserve(Window, ReserveID, Info);
  return readReservation(Window, ReserveID, Info);
}

DWORD KavoFreeReserve(HWND, ReserveInfo *Info) {
  std::free(Info);
  return 0;
}

// Rewrites one file record and its entry under the table mutex: the common
// part of the single-value setters.
// The ID is checked first (4006, 4007), then the value (Refusal, 0 for a
// good one).
static DWORD changeReservation(DWORD ReserveID, DWORD Refusal,
                               const std::function<void(ReserveRecord &, ReserveEntry &)> &Change) {
  if (DWORD Result = checkID(ReserveID))
    return Result;
  ReserveTableAccess Access(true);
  if (Access.Result())
    return Access.Result();
  ReserveTableImage &Table = Access.table();
  if (!slotUsed(Table, ReserveID))
    return KAVO_E_RESERVE_NOT_FOUND;
  if (Refusal)
    return Refusal;
  ReserveEntry &Entry = Table.Entries[ReserveID - 1];
  ReserveRecord Record;
  if (DWORD Result = readReserveRecord(Entry.FolderID, Entry.RecordNumber, Record))
    return Result;
  Record.Number = Entry.RecordNumber;
  ReserveEntry Changed = Entry;
  Change(Record, Changed);
  std::string Line = encodeReserveRecord(Record);
  if (Line.empty())
    return ReserveFileFormat;
  if (DWORD Result = writeReserveRecordLine(Entry.FolderID, Entry.RecordNumber, Line))
    return Result;
  Entry = Changed;
  return 0;
}

DWORD KavoSetReserveIsAvailable(HWND Window, DWORD ReserveID, DWORD Value) {
  DWORD Refusal = Value > 1 ? DWORD(KAVO_E_RESERVE_BAD_AVAILABLE) : 0u;
  DWORD Result = changeReservation(ReserveID, Refusal, [&](ReserveRecord &Record, ReserveEntry &Entry) {
    Record.IsAvailable = Entry.IsAvailable = Value;
  });
  if (Result == 0)
    _KavoBroadcast(Window, KAVO_BC_RESERVE_CHANGED, ReserveID);
  return Result;
}

DWORD KavoSetReserveMargin(HWND Window, DWORD ReserveID, DWORD StartMargin, DWORD EndMargin) {
  uint16_t StartValue = uint16_t(StartMargin), EndValue = uint16_t(EndMargin);
  DWORD Refusal = StartValue >= ReserveMarginLimit || EndValue >= ReserveMarginLimit
                      ? DWORD(KAVO_E_RESERVE_BAD_MARGIN)
                      : 0u;
  DWORD Result = changeReservation(ReserveID, Refusal, [&](ReserveRecord &Record, ReserveEntry &Entry) {
    Record.StartMargin = Entry.StartMargin = StartValue;
    Record.EndMargin = Entry.EndMargin = EndValue;
  });
  if (Result == 0)
    _KavoBroadcast(Window, KAVO_BC_RESERVE_CHANGED, ReserveID);
  return Result;
}

DWORD KavoSetReserveStatus(HWND, DWORD ReserveID, DWORD Status) {
  DWORD Refusal = Status != 0 && Status != 1 && Status != 9 ? DWORD(KAVO_E_RESERVE_BAD_STATUS) : 0u;
  return changeReservation(ReserveID, Refusal, [&](ReserveRecord &Record, ReserveEntry &Entry) {
    Record.Status = Entry.Status = Status;
  });
}

DWORD KavoSetReserveChannelID(HWND Window, DWORD ReserveID, GUID ChannelID) {
  DWORD Result = changeReservation(ReserveID, 0, [&](ReserveRecord &Record, ReserveEntry &Entry) {
    Record.ChannelID = Entry.ChannelID = ChannelID;
  });
  if (Result == 0)
    _KavoBroadcast(Window, KAVO_BC_RESERVE_CHANGED, ReserveID);
  return Result;
}

DWORD KavoGetReserveChannelID(HWND, DWORD ReserveID, GUID *ChannelID) {
  if (isRemote(ReserveID))
    return KAVO_E_MISSING;
  if (DWORD Result = checkID(ReserveID))
    return Result;
  if (!ChannelID)
    return KAVO_E_MISSING;
  ReserveTableAccess Access(false);
  if (Access.Result())
    return Access.Result();
  const ReserveTableImage &Table = Access.table();
  if (!slotUsed(Table, ReserveID))
    return KAVO_E_RESERVE_NOT_FOUND;
  static const GUID Nil{};
  const GUID &Stored = Table.Entries[ReserveID - 1].ChannelID;
  if (std::memcmp(&Stored, &Nil, sizeof Nil) == 0)
    return KAVO_E_RESERVE_NO_CHANNEL;
  *ChannelID = Stored;
  return 0;
}
