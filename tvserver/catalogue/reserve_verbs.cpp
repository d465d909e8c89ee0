// Timer recordings: creating one for a tape, the two reservation lists and
// the channel table.
#include "lookup/chandb/chandb.h"
#include "lookup/qualtab/qualtab.h"
#include "tvserver/catalogue/catalogue_state.h"
#include "tvserver/catalogue/catalogue_util.h"
#include "tvserver/catalogue/reserve_request.h"
#include "tvserver/catalogue/schedmgr_start.h"
#include "tvserver/catalogue/tape_list.h"
#include "tvserver/res/resource_ids.h"
#include "tvserver/verbs.h"

#include <cstring>
#include <string_view>

namespace tvserver {

using namespace catalogue;

namespace {

// True when Name is one of the ","-separated names of List.
bool isOneOfNames(std::string_view List, std::string_view Name) {
  // For "A,B" the first pass compares "A" and drops two characters, the second compares "B" and
  // finds no comma. An empty list yields one empty name, which cannot match here because the
  // caller's caption is never empty.
  while (true) {
    size_t Comma = List.find(',');
    if (List.substr(0, Comma) == Name)
      return true;
    if (Comma == std::string_view::npos)
      return false;
    List.remove_prefix(Comma + 1);
  }
}

// The database channel ID of the channel whose caption, or one of whose
// further names, is Caption; Channel unchanged when the table cannot be
// read, no channel matches or the match cannot be converted.
int channelOfCaption(Connection &C, const std::string &Caption, int Channel) {
  ChandbHandle Table = nullptr;
  if (CHANDB_Open(&Table) != 0)
    return Channel;
  ChandbChannel Entry{};
  Entry.Version = CHANDB_RECORD_VERSION;
  ChandbResult Read = CHANDB_GetFirstChannel(Table, &Entry);
  if (Read != 0)
    C.log(formatText("Error GetChannel.(%d)", Read));
  // The version field is set again before every read, the first one included, because the same
  // Entry is reused as the buffer. A non-zero result ends the walk.
  for (; Read == 0; Entry.Version = CHANDB_RECORD_VERSION, Read = CHANDB_GetNextChannel(Table, &Entry)) {
    // The length is bounded by the array, so a caption that fills its field without a terminating
    // zero is not read past its end.
    std::string_view Own(Entry.Caption, strnlen(Entry.Caption, sizeof Entry.Caption));
    std::string_view More(Entry.Caption2, strnlen(Entry.Caption2, sizeof Entry.Caption2));
    if (Own != Caption && !isOneOfNames(More, Caption))
      continue;
    uint16_t ID = 0;
    if (CHANDB_CHANDBtoKavo(Entry.Channel, Entry.Band, &ID) == 0)
      Channel = ID;
    // The first match ends the search even when its conversion fails; the channel number from the
    // request then stands.
    break;
  }
  CHANDB_Close(Table);
  return Channel;
}

// Undoes what a failed request made. The tape goes only when this
// connection created it for the reservation and it holds no movie data;
// any other tape is left alone, and only the reservation this request made
// (if any) is removed.
void undoReservation(Connection &C, uint32_t TapeID, uint32_t ReserveID) {
  HWND Window = C.databaseClient();
  auto &Fresh = C.catalogue().FreshTapes;
  if (Fresh.count(TapeID)) {
    TapeRecord Tape(Window);
    // A tape that cannot be read counts as not empty and is therefore kept.
    bool Empty = Tape.readLight(TapeID) == 0 && Tape->MovieSize == 0 && Tape->Status != 2;
    Tape.reset();
    if (Empty && KavoDeleteTape(Window, TapeID, 1) == 0) {
      // Once the tape is deleted its ID leaves the set and no separate reservation delete is made.
      // If the tape is kept or its deletion fails, control falls through to the reservation.
      Fresh.erase(TapeID);
      return;
    }
  }
  if (ReserveID != 0)
    KavoDeleteReserve(Window, ReserveID, 1);
}

// Creates the reservation first, then adjusts its quality and reads it back to see whether it got
// its area. A failure reported by one of these steps undoes the work before the error is sent; the
// success reply comes only after all of them.
void createReserve(Connection &C, const char *Args, bool WithRepeat) {
  ReserveRequest R;
  if (!parseReserveRequest(Args, WithRepeat, &R)) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  if (R.Channel < 0)
    return;
  int Channel = R.HasCaption ? channelOfCaption(C, R.Caption, R.Channel) : R.Channel;
  KavoDateParts Start = datePartsOf(R.Start[0], R.Start[1], R.Start[2], R.Start[3], R.Start[4], R.Start[5]);
  KavoDateParts End = datePartsOf(R.End[0], R.End[1], R.End[2], R.End[3], R.End[4], R.End[5]);
  // Only the seven day bits count: RP=62 gives day field 62 and type 2, while RP=128 leaves no day
  // and gives type 0.
  DWORD DayField = DWORD(R.Repeat) & 0x7F;
  DWORD ReserveType = DayField ? 2 : 0;
  uint32_t TapeID = uint32_t(R.TapeID);
  HWND Window = C.databaseClient();

  DWORD ReserveID = 0;
  DWORD Result = KavoCreateReserve(Window, &ReserveID, Start, End, TapeID, ReserveType, DayField, DWORD(Channel),
                                   R.Caption.c_str(), 0);
  if (Result != 0) {
    // No reservation exists yet, so 0 is passed and only a fresh, empty tape can be removed.
    undoReservation(C, TapeID, 0);
    if (Result == KAVO_E_RESERVE_STARTS_SOON)
      sendResource(C, ids::ReservationRefused);
    else if (Result == KAVO_E_RESERVE_OVER || Result == KAVO_E_RESERVE_RUNNING)
      sendResource(C, ids::ReservationTimeInvalid);
    else
      C.databaseError(Result);
    return;
  }

  // The reservation records in the quality this machine records for the
  // tape's grade.
  std::string TapeName;
  {
    TapeRecord Tape(Window);
    // A failed read does not fail the request: the reservation keeps its quality and the log text
    // gets an empty name.
    if (Tape.readLight(TapeID) == 0) {
      TapeName = text(Tape->Name);
      int Quality = int(Tape->Quality);
      // Converting the tape's quality to a grade and back gives the quality used here. A negative
      // answer changes nothing, and an equal one saves the database write.
      int Recorded = QualtabMQtoTQ(QualtabTQtoMQ(Quality));
      if (Recorded >= 0 && Recorded != Quality) {
        Result = KavoSetReserveInfo(Window, ReserveID, Start, End, ReserveType, DayField, DWORD(Recorded), 0);
        if (Result != 0) {
          // The record is freed before the undo, which may delete this very tape.
          Tape.reset();
          undoReservation(C, TapeID, ReserveID);
          C.databaseError(Result);
          return;
        }
      }
    }
  }

  ReserveInfo *Info = nullptr;
  if (KavoGetReserveInfo(Window, ReserveID, &Info) != 0 || !Info)
    return;
  bool AreaGotten = Info->IsAreaGotten != 0;
  KavoFreeReserve(Window, Info);
  if (!AreaGotten) {
    undoReservation(C, TapeID, ReserveID);
    sendResource(C, ids::ReservationNoArea);
    return;
  }
  // The tape now belongs to a reservation. Left in the set, it could be deleted by a later failing
  // request that names it.
  C.catalogue().FreshTapes.erase(TapeID);
  sendFormat(C, "reserveID:%d", int(ReserveID));
  startTimerRecordingManager();
  C.log(resourceWithName(ids::ReservationCreated, TapeName));
}

// Walks the reservations and sends each one's lines through Send(info,
// tape); stops at the first record that cannot be read.
template <class Fn> void forEachReservation(Connection &C, Fn Send) {
  HWND Window = C.databaseClient();
  DWORD ID = 0;
  DWORD Result = KavoFirstReserve(Window, &ID, nullptr);
  // An ID of 0 marks the end of the list, so an empty list sends nothing; Result is looked at only
  // while there is an ID.
  while (ID != 0) {
    if (Result != 0) {
      C.databaseError(Result);
      return;
    }
    ReserveInfo *Info = nullptr;
    if (KavoGetReserveInfo(Window, ID, &Info) != 0 || !Info)
      return;
    TapeRecord Tape(Window);
    if (Tape.readLight(Info->TapeID) != 0) {
      KavoFreeReserve(Window, Info);
      return;
    }
    // Both records are valid only during this call, so Send must not keep pointers into them. Info
    // is freed by hand on each path, the tape by its destructor at the end of the pass.
    Send(*Info, *Tape);
    KavoFreeReserve(Window, Info);
    // Starting from 0 ends the loop if the call stores no further ID.
    DWORD Next = 0;
    Result = KavoNextReserve(Window, &Next, ID);
    ID = Next;
  }
}

} // namespace

void verbCreateReserve(Connection &C, const char *Args) { createReserve(C, Args, false); }
void verbCreateReserve2(Connection &C, const char *Args) { createReserve(C, Args, true); }

void verbGetReserveList(Connection &C, const char *) {
  forEachReservation(C, [&](const ReserveInfo &R, const TapeInfo &T) {
    const KavoDateParts &S = R.StartDate, &E = R.EndDate;
    sendFormat(C, "reserve-list:%d %d S=%d/%02d/%02d,%02d:%02d E=%d/%02d/%02d,%02d:%02d N=%s", int(R.YoyakuID),
               int(R.TapeID), S.Year, S.Month, S.Day, S.Hour, S.Minute, E.Year, E.Month, E.Day, E.Hour, E.Minute,
               text(T.Name));
  });
}

// Sends two lines for each reservation, the name on a line of its own. Unlike verbGetReserveList
// it includes seconds, the repeat days and the tape's quality letter, channel and caption.
void verbGetCReserveList(Connection &C, const char *) {
  forEachReservation(C, [&](const ReserveInfo &R, const TapeInfo &T) {
    const KavoDateParts &S = R.StartDate, &E = R.EndDate;
    sendFormat(C,
               "reserve-list:%d %d S=%d/%02d/%02d,%02d:%02d:%02d E=%d/%02d/%02d,%02d:%02d:%02d RP=%d %c "
               "CH=%d,\"%s\" ",
               int(R.YoyakuID), int(R.TapeID), S.Year, S.Month, S.Day, S.Hour, S.Minute, S.Second, E.Year,
               E.Month, E.Day, E.Hour, E.Minute, E.Second, int(R.DayField & 0x7F), qualityLetterOfTape(T.Quality),
               int(T.Channel), text(T.Caption));
    sendFormat(C, "N=%s", text(T.Name));
  });
}

void verbGetChannel(Connection &C, const char *) {
  ChandbHandle Table = nullptr;
  if (ChandbResult R = CHANDB_Open(&Table)) {
    sendFormat(C, "error open SH-DB (%d)", R);
    return;
  }
  ChandbChannel Entry{};
  Entry.Version = CHANDB_RECORD_VERSION;
  ChandbResult Read = CHANDB_GetFirstChannel(Table, &Entry);
  if (Read != 0)
    sendFormat(C, "Error GetChannel (%d)", Read);
  for (; Read == 0; Entry.Version = CHANDB_RECORD_VERSION, Read = CHANDB_GetNextChannel(Table, &Entry)) {
    // Bands 100, 101 and 102 are sent as -1, -2 and -3 in place of the channel number; entries of
    // other bands send their own number.
    int Number = Entry.Band == 100 ? -1 : Entry.Band == 101 ? -2 : Entry.Band == 102 ? -3 : int(Entry.Channel);
    // The precision limits each text to its array, so a field without a terminating zero is still
    // printed within bounds.
    sendFormat(C, "CH-DB:%d,%.*s,%.*s", Number, int(sizeof Entry.Caption), Entry.Caption,
               int(sizeof Entry.Caption2), Entry.Caption2);
  }
  CHANDB_Close(Table);
}

} // namespace tvserver
