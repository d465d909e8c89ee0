// Tape creation, the tape and cabinet cursors and the tape lists.
#include "lookup/qualtab/qualtab.h"
#include "platform/kernel/kernel.h"
#include "tvserver/catalogue/catalogue_state.h"
#include "tvserver/catalogue/catalogue_util.h"
#include "tvserver/catalogue/tape_list.h"
#include "tvserver/catalogue/tape_sort.h"
#include "tvserver/verbs.h"

#include <cstdio>

namespace tvserver {

using namespace catalogue;

namespace {

constexpr const char *ServerCreator = "Vidmora Server";
constexpr size_t MaxTapeNameArgument = 1023;

// The common end of both create verbs. A quality with a negative model quality is refused before
// the database is called.
void createTape(Connection &C, int Quality, uint32_t Cabinet, bool HasName, const std::string &GivenName) {
  if (QualtabGetModelQuality(Quality) < 0) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  // Without a given name the tape gets one from the clock and the tick count, such as
  // 65f0c2a0-123456; the tick count helps to tell apart tapes created within the same second.
  std::string Name = HasName ? GivenName : formatText("%08x-%d", unixNow(), int(GetTickCount()));
  DWORD TapeID = 0;
  DWORD Result = KavoCreateTapeWithSuffix(C.databaseClient(), &TapeID, Name.c_str(), Cabinet, ServerCreator, 0,
                                          DWORD(Quality));
  if (Result != 0) {
    C.databaseError(Result);
    return;
  }
  // Remembers the tape as created through this connection; verbDeleteTape removes the entry when
  // the whole tape is deleted.
  C.catalogue().FreshTapes.insert(TapeID);
  sendFormat(C, "NewTapeID:%d", int(TapeID));
}

// Calls Visit(ID) for every cabinet in ID order. The result of the walk:
// 0 at its normal end (the database's "no more cabinets" included).
template <class Fn> DWORD forEachCabinet(HWND Window, Fn Visit) {
  DWORD ID = 0;
  DWORD Result = KavoFirstTapelib(Window, &ID);
  while (Result == 0 && ID != 0) {
    Visit(ID);
    Result = KavoNextTapelib(Window, &ID, ID);
  }
  // The end of the walk can show as ID 0 or as the not-found code. Both become 0, so that callers
  // report real failures alone.
  return Result == KAVO_E_TAPELIB_NOT_FOUND ? 0 : Result;
}

// Calls Visit(ID) for every tape of Cabinet (0: every cabinet); the first
// failing call's result, or 0.
template <class Fn> DWORD forEachTape(HWND Window, uint32_t Cabinet, Fn Visit) {
  DWORD ID = 0;
  DWORD Result = KavoFirstTape(Window, &ID, Cabinet);
  // Stops at a failed call or at ID 0. No code is mapped to 0 as in forEachCabinet, so a nonzero
  // result reaches the caller unchanged.
  while (Result == 0 && ID != 0) {
    Visit(ID);
    Result = KavoNextTape(Window, &ID, ID, Cabinet);
  }
  return Result;
}

} // namespace

void verbCreateTape(Connection &C, const char *Args) {
  int Quality = 0, NameAt = -1;
  // The count is 1 with or without "N=", since %n is not counted. A bare number leaves NameAt at
  // -1, and when textArgument reports no name, createTape makes one up.
  if (std::sscanf(Args, "%d N=%n", &Quality, &NameAt) != 1) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  std::string Name;
  bool HasName = textArgument(Args, NameAt, MaxTapeNameArgument, &Name);
  // This verb has no cabinet argument, so the tape goes into cabinet 1.
  createTape(C, Quality, 1, HasName, Name);
}

void verbCreateTape2(Connection &C, const char *Args) {
  int Quality = 0, Cabinet = 0, NameAt = -1;
  if (std::sscanf(Args, "%d %d N=%n", &Quality, &Cabinet, &NameAt) != 2) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  std::string Name;
  bool HasName = textArgument(Args, NameAt, MaxTapeNameArgument, &Name);
  createTape(C, Quality, uint32_t(Cabinet), HasName, Name);
}

void verbFirstTape(Connection &C, const char *) {
  uint32_t &Cursor = C.catalogue().TapeCursor;
  // The cursor itself receives the ID, and verbNextTape goes on from there. Cabinet 0 stands for
  // all cabinets.
  DWORD Result = KavoFirstTape(C.databaseClient(), &Cursor, 0);
  if (Result != 0) {
    C.databaseError(Result);
    return;
  }
  sendFormat(C, "ID:%d", int(Cursor));
}

void verbNextTape(Connection &C, const char *) {
  uint32_t &Cursor = C.catalogue().TapeCursor;
  // The new ID lands in Next first, so a failed call leaves the cursor where it was and a repeated
  // request continues from the same tape.
  DWORD Next = 0;
  DWORD Result = KavoNextTape(C.databaseClient(), &Next, Cursor, 0);
  if (Result != 0) {
    C.databaseError(Result);
    return;
  }
  Cursor = Next;
  sendFormat(C, "ID:%d", int(Cursor));
}

void verbFirstLib(Connection &C, const char *) {
  // Cabinets have a cursor of their own, so a walk over tapes and one over cabinets can be
  // interleaved.
  uint32_t &Cursor = C.catalogue().CabinetCursor;
  DWORD Result = KavoFirstTapelib(C.databaseClient(), &Cursor);
  if (Result != 0) {
    C.databaseError(Result);
    return;
  }
  sendFormat(C, "libID:%d", int(Cursor));
}

void verbNextLib(Connection &C, const char *) {
  uint32_t &Cursor = C.catalogue().CabinetCursor;
  DWORD Next = 0;
  DWORD Result = KavoNextTapelib(C.databaseClient(), &Next, Cursor);
  if (Result != 0) {
    C.databaseError(Result);
    return;
  }
  Cursor = Next;
  sendFormat(C, "libID:%d", int(Cursor));
}

void verbGetLibList(Connection &C, const char *) {
  HWND Window = C.databaseClient();
  DWORD Result = forEachCabinet(Window, [&](DWORD ID) {
    TapelibInfo *Info = nullptr;
    // A cabinet whose record cannot be read is left out of the list.
    if (KavoGetTapelibInfo(Window, ID, &Info) != 0 || !Info)
      return;
    sendFormat(C, "lib-list:%d N=%s", int(ID), text(Info->TapelibName));
    KavoFreeTapelib(Window, Info);
  });
  // Lines go out during the walk, so an error can follow a partly sent list.
  if (Result != 0)
    C.databaseError(Result);
}

void verbGetTapeList(Connection &C, const char *Args) {
  int Flag = 0;
  // The flag is optional: text without a number leaves it 0, which turns the filter off.
  std::sscanf(Args, "%d", &Flag);
  // tapeListLine looks reservations up in this map, so it is refreshed once before the walk
  // instead of once per tape.
  rebuildReservationMap(C);
  HWND Window = C.databaseClient();
  DWORD Result = forEachCabinet(Window, [&](DWORD Cabinet) {
    forEachTape(Window, Cabinet, [&](DWORD Tape) {
      char Letter = '\0';
      std::string Line = tapeListLine(C, Tape, TapeListForm::Plain, &Letter);
      // Flag 1 lists only the plain tapes: no protected, reserved, list,
      // recording, damaged or missing ones.
      if (Flag == 0 || Letter == 'N')
        C.sendLine(Line);
    });
  });
  if (Result != 0)
    C.databaseError(Result);
}

void verbGetTapeList2(Connection &C, const char *Args) {
  int Cabinet = 0;
  // A missing number leaves Cabinet at 0, which walks the tapes of all cabinets.
  std::sscanf(Args, "%d", &Cabinet);
  rebuildReservationMap(C);
  DWORD Result = forEachTape(C.databaseClient(), uint32_t(Cabinet), [&](DWORD Tape) {
    C.sendLine(tapeListLine(C, Tape, TapeListForm::Dated));
  });
  if (Result != 0)
    C.databaseError(Result);
}

void verbGetCTapeList(Connection &C, const char *Args) {
  int Cabinet = 0, Mode = 0, Start = 0, Count = 0;
  if (std::sscanf(Args, "%d %d %d %d", &Cabinet, &Mode, &Start, &Count) != 4 || Start < 0) {
    C.argumentError(ArgumentError::Parameter);
    return;
  }
  CatalogueState &State = C.catalogue();
  HWND Window = C.databaseClient();
  DWORD Failed = 0;
  // The sorted IDs are kept between requests so that the pages of one list fit together; another
  // cabinet or mode rebuilds them. Since the lines themselves are read afresh, a tape deleted
  // between two pages keeps its place and shows as NotExist.
  if (Cabinet != State.SnapshotCabinet || Mode != State.SnapshotMode) {
    State.SnapshotCabinet = Cabinet;
    State.SnapshotMode = Mode;
    State.Snapshot.clear();
    Failed = forEachTape(Window, uint32_t(Cabinet), [&](DWORD Tape) {
      TapeRecord Record(Window);
      if (Record.readLight(Tape) != 0)
        return;
      State.Snapshot.push_back({Tape, wallSeconds(Record->RecordDate), text(Record->Name)});
    });
    // An incomplete walk is left unsorted, yet the requested page is still sent from what was
    // gathered before the error follows.
    if (Failed == 0)
      sortTapeList(State.Snapshot, Mode);
  }
  // Needed for a reused snapshot too, because reservations may have changed since the last page.
  rebuildReservationMap(C);
  for (int I = 0; I < Count; ++I) {
    // Both parts are widened before the addition, so a large Start cannot overflow an int. With 25
    // entries, Start 20 and Count 10 send entries 20 to 24 and then End; Start 0 and Count 25 send
    // no End, which comes with the next page. A Count of 0 or less sends no lines.
    size_t At = size_t(Start) + size_t(I);
    if (At >= State.Snapshot.size()) {
      C.sendLine("tape-list:End");
      break;
    }
    C.sendLine(tapeListLine(C, State.Snapshot[At].TapeID, TapeListForm::DatedWithQuality));
  }
  if (Failed != 0) {
    // An incomplete snapshot is not paged through again: the next request
    // builds the list afresh.
    State.SnapshotCabinet = State.SnapshotMode = -1;
    C.databaseError(Failed);
  }
}

} // namespace tvserver
