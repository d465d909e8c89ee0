/*
 * Turns a tape ID into one reply line: the record is read, its state is reduced to a letter, and
 * the form picks the fields. Whether a tape is reserved comes from the connection's map and not
 * from a fresh query, so rebuildReservationMap has to run before a batch of lines or the 'R'
 * letters are stale.
 */
#include "tvserver/catalogue/tape_list.h"

#include "lookup/qualtab/qualtab.h"
#include "tvserver/catalogue/catalogue_state.h"
#include "tvserver/catalogue/catalogue_util.h"

namespace tvserver::catalogue {

char statusLetter(const StatusInputs &In, bool NeverReadRule) {
  // The order of the tests is their ranking. Type 0 with a password, a reservation and Status 2
  // passes through N, P and R and ends as '*'. A Status other than 2, 5 or 9 leaves the letter
  // alone.
  char Letter = In.Type == 0 ? 'N' : In.Type == 1 ? 'L' : '.';
  if (In.HasPassword)
    Letter = 'P';
  if (In.Reserved)
    Letter = 'R';
  if (In.Status == 2)
    Letter = '*';
  else if (In.Status == 5)
    Letter = 'I';
  else if (In.Status == 9)
    Letter = 'E';
  // Comes last so that it sees the final letter: an unread tape with a password stays 'P'.
  if (NeverReadRule && Letter == 'N' && In.IsNeverRead != 0)
    Letter = 'n';
  return Letter;
}

char qualityLetter(int ModelQuality) {
  switch (ModelQuality) {
  case 0:
  case 1:
    return 'L';
  case 2:
    return 'S';
  case 3:
  case 4:
    return 'H';
  default:
    return '?';
  }
}

char qualityLetterOfTape(uint32_t Quality) { return qualityLetter(QualtabTQtoMQ(int(Quality))); }

std::string tapeListLine(Connection &C, uint32_t TapeID, TapeListForm Form, char *Letter) {
  TapeRecord Tape(C.databaseClient());
  if (Tape.readLight(TapeID) != 0) {
    if (Letter)
      *Letter = '\0';
    return formatText("tape-list:%d NotExist", int(TapeID));
  }
  StatusInputs In;
  In.Type = Tape->Type;
  In.HasPassword = Tape->Password && Tape->Password[0];
  In.Reserved = C.catalogue().ReservationOfTape.count(TapeID) != 0;
  In.Status = Tape->Status;
  In.IsNeverRead = Tape->IsNeverRead;
  // The Plain form keeps 'N' for unread tapes, and verbGetTapeList filters by that letter.
  char Status = statusLetter(In, Form != TapeListForm::Plain);
  if (Letter)
    *Letter = Status;
  const KavoDateParts &D = Tape->RecordDate;
  switch (Form) {
  case TapeListForm::Plain:
    return formatText("tape-list:%d %d %c N=%s", int(TapeID), int(Tape->libID), Status, text(Tape->Name));
  case TapeListForm::Dated:
    return formatText("tape-list:%d %d %c %d %d/%d/%d %d:%d:%d N=%s", int(TapeID), int(Tape->libID), Status,
                      int(Tape->WriteProtected), D.Year, D.Month, D.Day, D.Hour, D.Minute, D.Second,
                      text(Tape->Name));
  case TapeListForm::DatedWithQuality:
    return formatText("tape-list:%d %d %c %d %c %d/%d/%d %d:%d:%d N=%s", int(TapeID), int(Tape->libID), Status,
                      int(Tape->WriteProtected), qualityLetterOfTape(Tape->Quality), D.Year, D.Month, D.Day,
                      D.Hour, D.Minute, D.Second, text(Tape->Name));
  }
  return {};
}

void rebuildReservationMap(Connection &C) {
  auto &Map = C.catalogue().ReservationOfTape;
  Map.clear();
  HWND Window = C.databaseClient();
  DWORD ID = 0;
  DWORD Result = KavoFirstReserve(Window, &ID, nullptr);
  while (Result == 0 && ID != 0) {
    ReserveInfo *Info = nullptr;
    if (KavoGetReserveInfo(Window, ID, &Info) == 0 && Info) {
      // When two reservations name one tape, the later one in the walk stays. A reservation whose
      // record cannot be read is passed over, and the walk goes on from its ID.
      Map[Info->TapeID] = ID;
      KavoFreeReserve(Window, Info);
    }
    Result = KavoNextReserve(Window, &ID, ID);
  }
}

} // namespace tvserver::catalogue
