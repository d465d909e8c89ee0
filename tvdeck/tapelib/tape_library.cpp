/*
 * Builds the cabinet and tape lists by walking the database from a first ID through next IDs until
 * 0 comes back, and keeps a cursor on each list. GetCabinetKind decides which family of calls
 * walks a cabinet's tapes. Cursors find entries by serial, PageStart plus Offset, and SelectedID
 * records which entry was meant, so RefreshSelection can notice that another one has taken its
 * place. A cursor sent back to the start raises SelectionReset, and GetSelectedTape gives nothing
 * until that is cleared.
 */
#include "tvdeck/tapelib/tape_library.h"

namespace tvdeck {

namespace {
// Goes to both the first and the next network call, so that one walk keeps to one filter.
constexpr DWORD ServerTapeMask = 0x41;
constexpr DWORD TapeUnused = 1009;
} // namespace

// Lists and Db are held by reference and must outlive this object.
CTapeLibrary::CTapeLibrary(TapeLists &Lists, ITapeLibraryDb &Db, HWND Client) : L(Lists), Db(Db), Client(Client) {}

BOOL CTapeLibrary::RebuildCabinetList() {
  if (L.DatabaseReady != 1)
    return FALSE;
  L.Cabinets.clear();
  L.CabinetCount = 0;

  uint16_t Serial = 0;
  auto append = [&](DWORD ID) {
    TapelibInfo *Info = nullptr;
    if (Db.getTapelibInfo(Client, ID, &Info) != 0 || !Info)
      return; // a cabinet that cannot be read is left out
    // The name is copied before the record is freed. Serial advances only for cabinets that are
    // added, so serials run from 0 without gaps.
    L.Cabinets.push_back({Info->TapelibName ? Info->TapelibName : "", ID, Serial++});
    Db.freeTapelib(Client, Info);
  };
  // Local folders, then removable media, then connected servers, one serial
  // across all three. The next-item results are not checked: ID 0 ends a group.
  DWORD ID = 0;
  if (Db.firstTapelib(Client, &ID) != 0)
    return FALSE;
  for (; ID != 0;) {
    append(ID);
    const DWORD Current = ID;
    // Cleared before the unchecked call: if that fails without writing ID, the loop ends instead
    // of repeating the same cabinet forever.
    ID = 0;
    Db.nextTapelib(Client, &ID, Current);
  }
  ID = 0;
  if (Db.firstExtTapelib(Client, &ID) != 0)
    return FALSE;
  for (; ID != 0;) {
    append(ID);
    const DWORD Current = ID;
    ID = 0;
    Db.nextExtTapelib(Client, &ID, Current);
  }
  ID = 0;
  if (Db.firstNetworkTapelib(Client, &ID, 0) != 0)
    return FALSE;
  for (; ID != 0;) {
    append(ID);
    const DWORD Current = ID;
    ID = 0;
    Db.nextNetworkTapelib(Client, &ID, Current, 0);
  }
  L.CabinetCount = DWORD(L.Cabinets.size());
  return TRUE;
}

BOOL CTapeLibrary::RebuildTapeList(DWORD CabinetID) {
  if (L.DatabaseReady != 1)
    return FALSE;
  const int Kind = GetCabinetKind(CabinetID);
  DWORD ID = 0;
  DWORD Result = 0;
  if (Kind == 1)
    Result = Db.firstTape(Client, &ID, CabinetID);
  else if (Kind == 2)
    Result = Db.firstExtTape(Client, &ID, CabinetID);
  else
    Result = Db.firstNetworkTape(Client, &ID, CabinetID, 0, ServerTapeMask);
  // Cleared only after the first call, so an unready database leaves the old list standing while a
  // failed call empties it.
  L.Tapes.clear();
  L.TapeCount = 0;
  if (Result != 0)
    return FALSE;

  uint16_t Serial = 0;
  while (ID != 0) {
    TapeInfo *Info = nullptr;
    // Stricter than the cabinet list: one unreadable tape ends the rebuild, with TapeCount still
    // 0.
    if (Db.getTapeInfoLight(Client, ID, &Info) != 0 || !Info)
      return FALSE;
    // Recorded tapes and the one being written; new, pre-allocated, damaged
    // and movie-less tapes cannot be played and take no serial.
    if (Info->Status == 0 || Info->Status == 2) {
      TapeEntry E;
      E.Name = Info->Name ? Info->Name : "";
      E.ID = ID;
      E.Serial = Serial++;
      E.Quality = Info->Quality;
      E.Length = Info->Length;
      E.RecordDate = Info->RecordDate;
      E.ReadOnly = Info->Status == 2 ? 1 : Info->WriteProtected;
      E.ResumePoint = Info->IsNeverRead ? 0 : Info->LastPlayedPoint;
      L.Tapes.push_back(std::move(E));
    }
    // Freed for skipped tapes as well, and only after the name has been copied.
    Db.freeTape(Client, Info);
    const DWORD Current = ID;
    ID = 0;
    if (Kind == 1)
      Result = Db.nextTape(Client, &ID, Current, CabinetID);
    else if (Kind == 2)
      Result = Db.nextExtTape(Client, &ID, Current, CabinetID);
    else
      Result = Db.nextNetworkTape(Client, &ID, Current, CabinetID, 0, ServerTapeMask);
    if (Result != 0)
      return FALSE;
  }
  L.TapeCount = DWORD(L.Tapes.size());
  return TRUE;
}

int CTapeLibrary::GetCabinetKind(DWORD CabinetID) {
  uint16_t Server = 0;
  if (Db.serverOfTapelib(Client, &Server, CabinetID) == 0 && Server != 0)
    return 3;
  // Starts non-zero so that only a zero written by the call counts as a local folder. If both
  // lookups fail, the answer is 2.
  char Letter = 1;
  if (Db.tapelibDrive(CabinetID, &Letter) == 0 && Letter == 0)
    return 1;
  return 2;
}

const CabinetEntry *CTapeLibrary::cabinetAt(unsigned Serial) const {
  for (const CabinetEntry &E : L.Cabinets)
    if (E.Serial == Serial)
      return &E;
  return nullptr;
}

const TapeEntry *CTapeLibrary::tapeAt(unsigned Serial) const {
  for (const TapeEntry &E : L.Tapes)
    if (E.Serial == Serial)
      return &E;
  return nullptr;
}

void CTapeLibrary::resetCabinetCursor() {
  L.CabinetCursor.PageStart = 0;
  L.CabinetCursor.Offset = 0;
  // Stands when the list is empty, the same ID a new TapeLists starts with.
  L.CabinetCursor.SelectedID = 1;
  if (const CabinetEntry *First = cabinetAt(0))
    L.CabinetCursor.SelectedID = First->ID;
  L.SelectionReset = 1;
}

// Trusts the position and takes over whatever ID is found there, where RefreshSelection demands
// that the ID still match.
void CTapeLibrary::ValidateSelection() {
  const CabinetEntry *Cabinet = cabinetAt(L.CabinetCursor.at());
  if (Cabinet && Cabinet->ID != 0)
    L.CabinetCursor.SelectedID = Cabinet->ID;
  else
    resetCabinetCursor();
  const TapeEntry *Tape = tapeAt(L.TapeCursor.at());
  if (Tape && Tape->ID != 0) {
    L.TapeCursor.SelectedID = Tape->ID;
    return;
  }
  L.SelectionReset = 1;
  L.TapeCursor.PageStart = 0;
  L.TapeCursor.Offset = 0;
}

void CTapeLibrary::RefreshSelection() {
  const CabinetEntry *Cabinet = cabinetAt(L.CabinetCursor.at());
  // With PageStart 7 and Offset 2 the entry of serial 9 is checked; if a rebuild put another
  // cabinet there, the cursor returns to the first one.
  if (!Cabinet || Cabinet->ID == 0 || Cabinet->ID != L.CabinetCursor.SelectedID)
    resetCabinetCursor();
  RebuildTapeList(L.CabinetCursor.SelectedID);
  const TapeEntry *Tape = tapeAt(L.TapeCursor.at());
  if (Tape && Tape->ID != 0 && Tape->ID == L.TapeCursor.SelectedID)
    return;
  L.SelectionReset = 1;
  L.TapeCursor.PageStart = 0;
  L.TapeCursor.Offset = 0;
}

BOOL CTapeLibrary::GetSelectedTape(TapeEntry *Entry) {
  if (L.SelectionReset || L.Tapes.empty())
    return FALSE;
  // Entry is overwritten by each tape passed on the way, so its content counts only when TRUE is
  // returned.
  for (const TapeEntry &E : L.Tapes) {
    *Entry = E;
    if (E.Serial == L.TapeCursor.at())
      return TRUE;
  }
  return FALSE;
}

BOOL CTapeLibrary::IsTapeReachable(DWORD TapeID) {
  uint16_t Server = 0;
  if (Db.serverOfTape(Client, &Server, TapeID) != 0)
    return FALSE;
  if (Server != 0)
    return TRUE; // a server's tapes are taken as reachable unchecked
  char Letter = 0;
  if (Db.tapeDrive(TapeID, &Letter) != 0)
    return FALSE;
  TapeInfo *Tape = nullptr;
  // Opened only as a test and closed at once. Of the failures, TapeUnused alone means unreachable;
  // any other error code still gives TRUE.
  const DWORD Result = Db.openTape(Client, &Tape, TapeID, 0);
  if (Result == 0) {
    Db.closeTape(Client, Tape);
    return TRUE;
  }
  return Result != TapeUnused;
}

} // namespace tvdeck
