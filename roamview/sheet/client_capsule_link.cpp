/*
 * Converts between the client's records and those of the sheet pages, field by field: capsule
 * information on its way in, a reservation on its way out.
 */
#include "roamview/sheet/client_capsule_link.h"

namespace roamview::sheet {

CapsuleDetails ClientCapsuleLink::capsuleInfo() const { return capsuleDetailsOf(Client.capsuleInfo()); }

// Both links convert through here, so a field added to CapsuleDetails stays at its default on both
// until it is copied here.
CapsuleDetails capsuleDetailsOf(const roamview::ServerCapsuleInfo &I) {
  CapsuleDetails D;
  D.Id = I.Id;
  D.Name = I.Name;
  D.Year = I.RecordDate.Year;
  D.Month = I.RecordDate.Month;
  D.Day = I.RecordDate.Day;
  D.Hour = I.RecordDate.Hour;
  D.Minute = I.RecordDate.Minute;
  D.Second = I.RecordDate.Second;
  D.MovieSize = I.MovieSize;
  D.IndexSize = I.IndexSize;
  D.LengthMs = I.Length;
  D.Quality = I.Quality;
  D.ChannelCode = I.SourceNumber;
  D.ChannelText = I.SourceText;
  D.AssignedMovieSize = I.AssignedMovieSize;
  D.AssignedIndexSize = I.AssignedIndexSize;
  D.Memo = I.Memo;
  return D;
}

// The texts are turned from the record's fixed-size fields into strings; times and mode go over
// unchanged.
bool ClientReserveLink::forwardReservation(const ReserveRecord &Record) {
  roamview::ForwardedReservation R;
  R.Start = Record.Start;
  R.Stop = Record.Stop;
  R.Mode = Record.Mode;
  R.Name = fieldText(Record.Name);
  R.Channel = fieldText(Record.Channel);
  R.Memo = fieldText(Record.Memo);
  return Client.ForwardReservation(R) != FALSE;
}

} // namespace roamview::sheet
