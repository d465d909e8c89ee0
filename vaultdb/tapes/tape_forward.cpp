// Tapes of a server go to the network client's remote tape operations,
// removable-medium tapes and timer recordings to their own code.
#include "vaultdb/tapes/tape_forward.h"

#include "vaultdb/core/kavo_date.h"
#include "vaultdb/extmedia/ext_tapes.h"
#include "vaultdb/network/remote_tapes.h"
#include "vaultdb/reserve/reserve_ops.h"
#include "vaultdb/vaultdb.h"

namespace vaultdb {

DWORD readRemoteTapeInfo(HWND Window, DWORD TapeID, bool Full, TapeInfo **Out) {
  // TapeID is passed on whole, with the server number still in its upper 16 bits. The client's
  // result code goes back unchanged, as in the other forwarders here.
  return net::remoteReadTapeInfo(Window, TapeID, Full, Out);
}
DWORD createRemoteTape(HWND Window, DWORD *TapeID, const char *Name, DWORD CabinetID, DWORD Quality) {
  return net::remoteCreateTape(Window, TapeID, Name, CabinetID, Quality);
}
// The server decides for itself whether an open tape may go.
DWORD deleteRemoteTape(HWND Window, DWORD TapeID, DWORD) { return net::remoteDeleteTape(Window, TapeID); }
DWORD deleteRemoteMovieData(HWND Window, DWORD TapeID) { return net::remoteDeleteMovieData(Window, TapeID); }
DWORD openRemoteTape(HWND Window, DWORD TapeID, DWORD Mode, DWORD Notice, const char *Password, DWORD Internal,
                     TapeInfo **Out) {
  return net::remoteOpenTape(Window, TapeID, Mode, Notice, Password, Internal, Out);
}
DWORD closeRemoteTape(HWND Window, TapeInfo *Tape, DWORD Notice) {
  return net::remoteCloseTape(Window, Tape, Notice);
}
DWORD readRemoteData(HWND Window, RemoteStream Stream, void *Buffer, uint64_t Count, uint64_t *Done,
                     TapeInfo *Tape) {
  // The client takes the stream as a flag: true for the index data, false for the movie data. The
  // write and seek below encode it the same way, so the three must stay in step.
  return net::remoteReadData(Window, Stream == RemoteStream::Index, Buffer, Count, Done, Tape);
}
DWORD writeRemoteData(HWND Window, RemoteStream Stream, const void *Buffer, uint64_t Count, uint64_t *Done,
                      TapeInfo *Tape) {
  return net::remoteWriteData(Window, Stream == RemoteStream::Index, Buffer, Count, Done, Tape);
}
DWORD seekRemoteData(HWND Window, RemoteStream Stream, int64_t Offset, DWORD Origin, TapeInfo *Tape) {
  return net::remoteSeekData(Window, Stream == RemoteStream::Index, Offset, Origin, Tape);
}

DWORD readExternalTapeInfo(HWND Window, DWORD TapeID, TapeInfo **Out) {
  return _KavoReadExtTapeInfo(Window, TapeID, Out);
}
// Readers of a removable medium's tape use the medium's index cache.
DWORD openExternalTape(HWND Window, DWORD TapeID, DWORD Mode, TapeInfo **Out) {
  return _KavoOpenExtTape(Window, TapeID, Mode, 1, Out);
}
DWORD closeExternalTape(HWND Window, TapeInfo *Tape) { return _KavoCloseExtTape(Window, Tape); }
DWORD deleteExternalTape(HWND Window, DWORD TapeID) { return _KavoDeleteExtTape(Window, TapeID); }
DWORD externalMediumFree(HWND Window, char Letter, int64_t &FreeBytes) {
  return _KavoExtMediumFree(Window, Letter, FreeBytes);
}

// Works in two steps: it finds the ID of a reservation for the tape, then loads that reservation
// to get its start date. Both outputs are cleared first, and ReserveID is set only after the date
// has converted, so every error return leaves it 0.
DWORD firstReservationOfTape(HWND Window, DWORD TapeID, DWORD &ReserveID, int64_t &StartSeconds) {
  ReserveID = 0;
  StartSeconds = 0;
  DWORD Found = 0;
  if (DWORD Result = _KavoFindReserveOfTape(Window, TapeID, &Found))
    return Result;
  ReserveInfo *Info = nullptr;
  if (DWORD Result = KavoGetReserveInfo(Window, Found, &Info))
    return Result;
  bool Known = datePartsToTime(Info->StartDate, StartSeconds);
  // Info is freed before the conversion is judged, so both outcomes release it. Nothing may read
  // Info after this.
  KavoFreeReserve(Window, Info);
  // A reservation whose start date does not convert counts as an error: the caller gets 65535 and
  // no ID, even though the reservation exists.
  if (!Known)
    return 65535u;
  ReserveID = Found;
  return 0;
}
// The last argument, 1, is the force flag.
DWORD deleteReservationForced(HWND Window, DWORD ReserveID) { return KavoDeleteReserve(Window, ReserveID, 1); }

} // namespace vaultdb
